#include "support/Screens.h"

namespace lt::test
{

juce::File screensDir()
{
    const juce::File dir(LT_SCREENS_DIR);
    dir.createDirectory();
    return dir;
}

juce::Image paintToImage(juce::Component& c, float scale)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, scale);
}

juce::File saveScreen(const juce::Image& image, const juce::String& name)
{
    const juce::File file = screensDir().getChildFile(name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

float meanLuminance(const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection(image.getBounds());
    const juce::Image::BitmapData bd(image, juce::Image::BitmapData::readOnly);
    double sum = 0.0, weight = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = bd.getPixelColour(x, y);
            const double a = c.getFloatAlpha();
            sum += a * (0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue());
            weight += a;
        }
    return weight > 0.0 ? static_cast<float>(sum / weight) : 0.0f;
}

float meanAlpha(const juce::Image& image)
{
    const juce::Image::BitmapData bd(image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += bd.getPixelColour(x, y).getFloatAlpha();
    const double n = static_cast<double>(image.getWidth()) * image.getHeight();
    return n > 0.0 ? static_cast<float>(sum / n) : 0.0f;
}

juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                            juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos,
                            now, clicks, pos != downPos);
}

} // namespace lt::test
