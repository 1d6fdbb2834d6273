#pragma once
// The shared look of the panel and the LCD: the palette, the compiled-in
// pictures, the two type families and a few drawing helpers. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lt::ui
{

namespace ink
{
inline const juce::Colour print { 0xFFE9E1C8 };      // faceplate print
inline const juce::Colour accent { 0xFFF2A23C };     // accent print on the faceplate
inline const juce::Colour dark { 0xFF1D201D };       // dark print, key labels
inline const juce::Colour lcd { 0xFFD6DDD5 };        // LCD text
inline const juce::Colour lcdDim { 0xFFB0BAB2 };     // LCD text, dim (4.5 : 1 and more as painted at 9 px)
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

// ------------------------------------------------------------ text in lines
// Every text on the face is broken into lines and shortened by these, so that
// a number stays with its sign and its unit ("-13.0 LUFS", "+2.0 dB", "2.0 : 1")
// and a label with its value where the text glues them with a no-break space
// (U+00A0); lines break at blanks only. A text cut short ends in an ellipsis.

// A piece of text in one font and colour.
struct TextRun
{
    juce::String text;
    juce::Font font;
    juce::Colour colour;
};

// The runs laid out top-left in lines no wider than width (a single word wider
// than that stands alone on its line), at most maxLines lines (0: all). When
// the text needed more, the last line shown ends in an ellipsis and cut, when
// given, is set.
juce::TextLayout layoutRuns(const std::vector<TextRun>& runs, float width, int maxLines = 0, bool* cut = nullptr);

// The text on one line of the width in the font, shortened at a word with an
// ellipsis when it is too wide; the text itself when it fits.
juce::String fitLine(const juce::String& text, const juce::Font& font, float width);

// fitLine in the Graphics' font and colour, drawn into the area. Returns true
// when the whole text was shown.
bool drawFitted(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification);

// Whether the text takes at most maxLines lines of the width in the font.
bool fitsInLines(const juce::String& text, const juce::Font& font, float width, int maxLines);

// Up to maxLines lines of the text in the Graphics' font and colour, placed in
// the area by the justification (the block of lines as a whole). Returns true
// when the whole text was shown.
bool drawLines(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, int maxLines);

} // namespace lt::ui
