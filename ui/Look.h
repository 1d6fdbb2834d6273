#pragma once
// The shared look of the panel and the LCD: the palette, the compiled-in
// pictures, the two type families and a few drawing helpers. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace lt::ui
{

namespace ink
{
inline const juce::Colour print { 0xFFE9E1C8 };      // faceplate print
inline const juce::Colour accent { 0xFFF2A23C };     // accent print on the faceplate
inline const juce::Colour dark { 0xFF1D201D };       // dark print, key labels
inline const juce::Colour lcd { 0xFFD6DDD5 };        // LCD text
inline const juce::Colour lcdDim { 0xFF7D8880 };     // LCD text, dim
inline const juce::Colour lcdBack { 0xFF0B0D0C };    // a darker LCD background
inline const juce::Colour lcdAmber { 0xFFFFB24E };   // LCD highlights
inline const juce::Colour screen { 0xFF0E1110 };     // LCD and readout background
inline const juce::Colour grid { 0xFF212826 };       // plot grid
inline const juce::Colour gridStrong { 0xFF313A37 }; // major grid lines, inactive chips
inline const juce::Colour trace { 0xFFE8E2CF };      // main trace
inline const juce::Colour traceDim { 0xFF5F6964 };   // secondary trace
inline const juce::Colour curve { 0xFFFFAE45 };      // processing curves
inline const juce::Colour side { 0xFF74C8CF };       // side channel, reference marks
inline const juce::Colour cut { 0xFFEF6A48 };        // warnings, cuts
inline const juce::Colour good { 0xFF6FCF97 };       // good and fixed states
inline const juce::Colour meterInk { 0xFF1E1B16 };   // needle meter print and needle
inline const juce::Colour meterRed { 0xFFB3301D };   // red zone of the meter scales
} // namespace ink

// The compiled-in picture with that stem ("face", "abkey_up", ...), decoded once
// and shared; an invalid image for a stem that has no picture.
juce::Image asset(const juce::String& stem);
// Whether a compiled-in picture with that stem exists (without decoding it).
bool hasAsset(const juce::String& stem);

// ------------------------------------------------------------ type families
// Which family, style and height factor a font request resolves to. A pure
// function of the system's family list and the fallback flag, so any list can
// be tried.
struct FontPick
{
    juce::String family;
    juce::String style;    // empty: the family's default face
    float heightScale = 1; // applied to the asked height
};
// Whether the value of LUMENTRACE_FONT_FALLBACK forces the fallbacks: any
// non-empty text does (even "0"); missing or empty does not.
bool fallbackForced(const char* flagValue);
FontPick pickProportional(const juce::StringArray& families, bool forceFallback, const char* style);
FontPick pickMono(const juce::StringArray& families, bool forceFallback);

// The family may be used: it is on the system and the fallbacks are not forced.
bool installed(const juce::String& family);
juce::Font helvetica(const char* style, float height);
juce::Font monoFont(float height);

// ------------------------------------------------------------ drawing helpers
void drawTracked(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification, float tracking);
void drawSprite(juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float alpha);
float textWidth(const juce::Font& font, const juce::String& text);

} // namespace lt::ui
