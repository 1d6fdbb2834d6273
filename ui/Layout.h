#pragma once
// Where everything sits on the 1280 x 920 face, in panel pixels. The picture
// generator (tools/gen) draws the face's windows, wells and seats from these
// same tables and the panel places its widgets by them, so a window printed on
// the metal can never drift away from the widget drawn into it.
//
// Plain constants only: no framework types, so the generator can use them
// without the plug-in.

namespace lt::layout
{

struct Rect
{
    int x, y, w, h;
    constexpr int right() const { return x + w; }
    constexpr int bottom() const { return y + h; }
    constexpr bool operator==(const Rect&) const = default;
};

inline constexpr int kPanelW = 1280;
inline constexpr int kPanelH = 920;

// ------------------------------------------------------------ zones of the face
struct Section
{
    const char* caption;
    int x, y, w, h;
};

inline constexpr Section kSections[] = {
    { "METERS", 972, 180, 288, 136 },  { "CHAIN", 972, 326, 288, 366 },     { "LISTEN", 20, 708, 320, 200 },
    { "CONTROLS", 350, 708, 650, 200 }, { "LEVEL", 1010, 708, 250, 200 },
};
inline constexpr int kSectionCount = 5;

// Captions printed on the faceplate beside their controls (left edge, top).
struct PrintCaption
{
    const char* text;
    int x, y;
};
inline constexpr PrintCaption kPrintCaptions[] = {
    { "GENRE", 35, 722 },  { "STYLE", 35, 764 },     { "LOUDNESS", 35, 806 },  { "TONE", 35, 848 },
    { "YOUR MIX", 227, 794 }, { "MONITOR", 985, 614 }, { "SNAPSHOTS", 1035, 15 }, { "BAND", 363, 839 },
};

// ------------------------------------------------------------ knobs
// kind 0 is the large knob, 1 the small one; x and y are the knob's centre.
struct KnobRow
{
    const char* id;
    int kind;
    int x, y;
    const char* paramId;
    const char* label;
    const char* legend; // minimum and maximum printed beside the scale, split at '|'
    bool printLegend;
};

inline constexpr KnobRow kWidgets[] = {
    { "a0", 1, 392, 758, "", "", "", false },
    { "a1", 1, 472, 758, "", "", "", false },
    { "a2", 1, 552, 758, "", "", "", false },
    { "a3", 1, 632, 758, "", "", "", false },
    { "a4", 1, 712, 758, "", "", "", false },
    { "a5", 1, 792, 758, "", "", "", false },
    { "a6", 1, 872, 758, "", "", "", false },
    { "a7", 1, 952, 758, "", "", "", false },
    { "in", 1, 1046, 762, "in", "INPUT", "-24|+24", true },
    { "gain", 0, 1122, 762, "li_gain", "GAIN", "-12|+24", true },
    { "ceil", 1, 1198, 762, "li_ceil", "CEILING", "-6|0", true },
};
inline constexpr int kKnobCount = 11;

// Drawn diameter of a knob of a kind, and the film strip it is drawn from.
constexpr int knobSize(int kind) { return kind == 0 ? 60 : 46; }
constexpr const char* knobFilm(int kind) { return kind == 0 ? "knobM" : "knobS"; }
// The knob's component: a square of the drawn size + 4 centred on the knob.
constexpr Rect knobBounds(const KnobRow& row)
{
    const int side = knobSize(row.kind) + 4;
    return { row.x - side / 2, row.y - side / 2, side, side };
}

// ------------------------------------------------------------ choice windows
// `title` is the window's display name; the assignable windows winA and winB
// take theirs from the bound parameter.
struct ChoiceRow
{
    const char* member;
    const char* id;
    const char* title;
    Rect bounds;
};

inline constexpr ChoiceRow kChoices[] = {
    { "genreWindow", "genre", "GENRE", { 34, 736, 168, 22 } },
    { "styleWindow", "style", "STYLE", { 34, 778, 168, 22 } },
    { "loudWindow", "loud", "LOUDNESS", { 34, 820, 124, 22 } },
    { "toneWindow", "tone", "TONE", { 34, 862, 168, 22 } },
    { "soloWindow", "solo", "BAND SOLO", { 984, 662, 112, 22 } },
    { "streamWindow", "stream", "STREAMING PREVIEW", { 1104, 662, 142, 22 } },
    { "winA", "winA", "", { 780, 856, 100, 22 } },
    { "winB", "winB", "", { 890, 856, 100, 22 } },
};
inline constexpr int kChoiceCount = 8;

// ------------------------------------------------------------ keys
// `printLabel`: the label is printed in the faceplate's cream instead of the
// dark key ink (the TO TARGET key, whose cap is dark).
struct KeyRow
{
    const char* member;
    const char* family;
    const char* label;
    Rect bounds;
    float fontSize;
    const char* helpId;
    const char* title;
    bool printLabel;
};

inline constexpr KeyRow kKeys[] = {
    { "listenKey", "bigkey", "LISTEN", { 218, 734, 116, 58 }, 11.5f, "listen", "LISTEN", false },
    { "referenceKey", "refkey", "REFERENCE", { 218, 846, 116, 42 }, 9.4f, "ref", "REFERENCE", false },
    { "compareKey", "cmpkey", "COMPARE", { 1016, 838, 120, 58 }, 10.0f, "flip", "PREMASTER / MASTER", false },
    { "abKey", "abkey", "A/B", { 1132, 820, 122, 38 }, 9.6f, "ab", "A/B", false },
    { "holdKey", "holdkey", "HOLD", { 156, 812, 66, 38 }, 8.6f, "hold", "HOLD QUALITY", false },
    { "toTargetKey", "trimkey", "TO TARGET", { 1132, 872, 122, 38 }, 9.4f, "target", "TO TARGET", true },
    { "guideKey", "widekey", "GUIDE", { 976, 574, 98, 40 }, 9.4f, "overview", "GUIDE", false },
    { "analysisKey", "widekey", "ANALYSIS", { 1067, 574, 98, 40 }, 9.4f, "analysis", "ANALYSIS", false },
    { "presetsKey", "widekey", "PRESETS", { 1158, 574, 98, 40 }, 9.4f, "presets", "PRESETS", false },
    { "storeKey", "storekey", "STORE", { 1148, 22, 62, 38 }, 8.6f, "store", "STORE", false },
    { "monoKey", "monkey", "MONO", { 976, 622, 74, 40 }, 9.4f, "mono", "MONO", false },
    { "sideKey", "monkey", "SIDE", { 1042, 622, 74, 40 }, 9.4f, "side", "SIDE", false },
    { "smallKey", "monkey", "SMALL", { 1108, 622, 74, 40 }, 9.4f, "small", "SMALL", false },
    { "deltaKey", "monkey", "DELTA", { 1174, 622, 74, 40 }, 9.4f, "delta", "DELTA", false },
};
inline constexpr int kKeyCount = 14;

// Snapshot keys A..D: the program's rectangles (1034 + 30 i, 30, 26, 22) grown
// by 8 pixels on every side.
inline constexpr int kSnapKeyCount = 4;
inline constexpr float kSnapKeyFontSize = 10.0f;
constexpr Rect snapKey(int i) { return { 1026 + 30 * i, 22, 42, 38 }; }

// Band keys under the knobs (labels set when the knobs are bound).
inline constexpr int kBandKeyCount = 7;
inline constexpr float kBandKeyFontSize = 9.0f;
constexpr Rect bandKey(int i) { return { 354 + 58 * i, 848, 68, 40 }; }

// Module on/off keys, one per chain position, and the chain rows beside them.
inline constexpr int kChainRows = 9;
inline constexpr int kChainPitch = 26;
constexpr Rect moduleKey(int i) { return { 976, 339 + kChainPitch * i, 46, 34 }; }
constexpr Rect chainStrip(int i) { return { 1022, 344 + kChainPitch * i, 226, 24 }; }

// ------------------------------------------------------------ other widgets
inline constexpr Rect kHelp { 350, 12, 670, 44 };
inline constexpr Rect kMixWindow { 226, 808, 100, 22 };
inline constexpr Rect kCompareText { 1140, 854, 106, 22 };
inline constexpr int kScribbleCount = 8;
constexpr Rect scribble(int i) { return { 356 + 80 * i, 794, 72, 34 }; }
inline constexpr Rect kReadout { 30, 79, 1220, 85 };
inline constexpr Rect kScreen { 38, 198, 904, 476 };
inline constexpr Rect kGrMeter { 984, 198, 128, 104 };
inline constexpr Rect kLuMeter { 1120, 198, 128, 104 };
// The needle pivots: the meter's centre column, 13 pixels above its bottom.
constexpr int meterPivotX(const Rect& m) { return m.x + m.w / 2; }
constexpr int meterPivotY(const Rect& m) { return m.y + m.h - 13; }

// Lamps are centred on a point; their box is half the lamp picture's pixel
// height plus 1 (36 for the 70-pixel pictures).
struct Point
{
    int x, y;
};
inline constexpr Point kPowerLamp { 1244, 34 };
inline constexpr Point kListenLamp { 276, 727 };
inline constexpr Point kCompareLamp { 1076, 834 };
inline constexpr Point kLamps[] = { kPowerLamp, kListenLamp, kCompareLamp };
inline constexpr int kLampPicture = 70;
constexpr Rect lampBounds(Point c, int picturePixels = kLampPicture)
{
    const int side = picturePixels > 0 ? picturePixels / 2 + 1 : 1;
    return { c.x - side / 2, c.y - side / 2, side, side };
}

// The tape label above the assignable knobs, cut into the CONTROLS outline.
constexpr Rect tapeRect()
{
    const auto& s = kSections[3];
    return { s.x + 520, s.y - 7, 118, 15 };
}

} // namespace lt::layout
