/*
 * Supplies the fixed wording of the reference help page and tells which paragraphs are secondary.
 * The table is built once and handed out by reference; the dimming test looks only at a
 * paragraph's opening word, so wording and appearance are tied together.
 */
#include "ui/screen/LearnRefHelp.h"

namespace lt::ui
{

// The table is a function-local static, built on the first call and kept until the program ends,
// so callers may hold on to the reference. The paragraphs are split over several literals that the
// compiler joins: a comma lost between two of them would merge them and leave the last slot null.
// The initialisers must fill all of kParagraphs.
const LearnRefHelp& learnRefHelp()
{
    // The steps are written for Linux: PipeWire and PulseAudio give every
    // output device a monitor source, so no loopback driver is needed.
    static const LearnRefHelp help {
        "PLAYING SPOTIFY OR YOUTUBE INTO YOUR DAW",
        "for REFERENCE only, never your own mix",
        {
            "Lumentrace can only hear what reaches it inside your DAW. A monitor source routes the computer's sound "
            "into a DAW track. Nothing here is automated: do these once.",
            "1   No driver to install: PipeWire and PulseAudio give every output device a monitor source.",
            "2   In pavucontrol (Recording tab) or with pw-link, connect the monitor of the output the stream plays "
            "on to your DAW's input. Run it at your DAW's sample rate.",
            "3   In your DAW, add an audio track whose input is that monitor source (left and right), monitoring on, "
            "output to the master bus that Lumentrace sits on. Mute the project's own tracks while learning.",
            "4   Spotify: Settings > Normalize volume OFF, the volume slider at maximum, audio quality at the highest "
            "setting. YouTube: switch Stable volume off; its loudness normalisation cannot be switched off.",
            "5   The player and the output device at 100 % volume. Press REFERENCE, choose Play one through your "
            "DAW and the source, and play the track from the start.",
            "What is kept: a stream is lossy, so its true peak and the top above 12.5 kHz are never used. From "
            "YouTube or an unknown stream the level is not trusted either (YouTube turns loud uploads down): only "
            "tone, dynamics and stereo. From Spotify the level is used, unless it reads like Spotify's own "
            "normalisation (-14, -11 or -19 LUFS), which usually means the setting is still on.",
            "While a reference plays, the chain is bypassed for monitoring: you hear it clean, and the master's meters "
            "and checks are not touched.",
        },
    };
    return help;
}

bool isDimParagraph(const juce::String& paragraph)
{
    // The match is on the whole first word and its case: "What is kept" is dim, "Whatever" is not.
    // Rewording the opening of a closing paragraph changes how it is drawn, and a step that began
    // with "What" would turn dim.
    const juce::String first = paragraph.upToFirstOccurrenceOf(" ", false, false);
    return first == "What" || first == "While";
}

} // namespace lt::ui
