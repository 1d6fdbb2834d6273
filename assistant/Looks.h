/*
 * Pairs the words shown for each look with the two numbers that describe its effect, a style and a
 * mask of recipe bits. There is no logic here: a look is a row of constants, fixed at compile time
 * and shared by every file that includes the table.
 */
#pragma once
// The eight looks: a style and a set of recipes picked together.

namespace lt
{

struct Look
{
    const char* name;
    const char* description;
    int style;   // 0 Clean, 1 Warm, 2 Punchy, 3 Dense
    // Bits combine with OR: 0x09 is 0x01 and 0x08 together, and 0 asks for no recipe at all.
    int recipes; // recipe bits (Recipe)
};

inline constexpr int kNumLooks = 8;

// kNumLooks sizes the array. A row too many does not compile, but a row too few leaves a zeroed
// look with null texts, so change both together.
inline constexpr Look kLooks[kNumLooks] = {
    { "Transparent",
      "Only the corrections this track needs and the loudness: no colour, nothing added. For streaming, or a mix "
      "that already sounds right.",
      0, 0 },
    { "Warm and glued",
      "Tape colour, a softer top and a longer limiter release: the mix holds together and leans warm.", 1, 0x10 },
    { "Club punch",
      "Mono bass, kick and bass held steady, drum peaks shaved and a limiter that keeps the snap: for big systems.", 2,
      0x09 },
    { "Deep and dynamic",
      "No clipper, no multiband, a slow gentle limiter: loudness from the limiter alone. For deep, dub and ambient "
      "material.",
      0, 0x20 },
    { "Loud and dense",
      "More clipping before the limiter, more low glue, a limiter that holds: louder with less pumping. Watch HOLD "
      "QUALITY.",
      3, 0x40 },
    { "Clear and open",
      "Mono bass, tighter low mids, the highs a touch wider where the stereo allows: more space and definition.", 0,
      0x02 },
    { "Smooth top (headphones)",
      "The 2.5-8 kHz region held tighter, the saturation tilted down, a softer clipper: easy on earbuds and long "
      "listening.",
      1, 0x04 },
    { "Vinyl cut",
      "Mono bass from 150 Hz, a subsonic high-pass, no clipper, a slow release: what a cutting engineer asks for.", 1,
      0x80 },
};

} // namespace lt
