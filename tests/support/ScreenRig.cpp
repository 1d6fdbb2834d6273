#include "support/ScreenRig.h"

#include "support/ProcessorHarness.h"
#include "support/Screens.h"

#include "explain/Diagnose.h"

#include <cstdlib>

namespace lt::test
{

ScreenRig::ScreenRig(Glass glass) : ScreenRig(nullptr, glass) {}

ScreenRig::ScreenRig(std::unique_ptr<LumentraceProcessor> given, Glass glass)
{
    ensureJuce();
    if (given != nullptr)
        proc = std::move(given);
    else
    {
        proc = makeProcessor();
        proc->prepareToPlay(48000.0, 512);
    }
    screen = std::make_unique<lt::ui::Screen>(*proc);
    screen->setBounds(0, 0, 904, 476);
    if (glass == Glass::off)
        screen->glass = juce::Image();
}

juce::Image ScreenRig::paint()
{
    return paintToImage(*screen);
}

void addMixChecks(LumentraceProcessor& proc)
{
    auto& a = proc.assistant;
    {
        const lt::ResultsLock::ScopedLockType lock(a.resultsLock);
        if (a.analysis.valid)
            a.issues = lt::diagnose(a.analysis, a.insight, a.settings, a.plan);
    }
    a.changeGen.fetch_add(1);
}

int pixelsNear(const juce::Image& img, juce::Colour c, juce::Rectangle<float> area, int tol)
{
    const auto r = area.getSmallestIntegerContainer().getIntersection(img.getBounds());
    const juce::Image::BitmapData d(img, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto p = d.getPixelColour(x, y);
            const int distance = std::abs(p.getRed() - c.getRed()) + std::abs(p.getGreen() - c.getGreen())
                                 + std::abs(p.getBlue() - c.getBlue());
            n += distance <= tol ? 1 : 0;
        }
    return n;
}

int brightPixels(const juce::Image& img, juce::Rectangle<float> area, float luminance)
{
    const auto r = area.getSmallestIntegerContainer().getIntersection(img.getBounds());
    const juce::Image::BitmapData d(img, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += d.getPixelColour(x, y).getPerceivedBrightness() * 255.0f > luminance ? 1 : 0;
    return n;
}

float amberness(const juce::Image& img, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++n)
        {
            const auto c = img.getPixelAt(x, y);
            sum += static_cast<double>(c.getRed()) - static_cast<double>(c.getBlue());
        }
    return n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

} // namespace lt::test
