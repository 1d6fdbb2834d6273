/*
 * Finds the help text for a control from its id. An id that carries a band's number or name is
 * first folded onto a key shared by the bands, then the table is searched for that key, and the
 * text found is converted from single bytes into a Unicode string. The table can also be read
 * directly, in which case neither the folding nor the conversion takes place. The table is
 * constant and no call leaves anything behind, so the functions can be called in any order.
 */
#include "ui/HelpTable.h"

#include <cstring>

namespace lt::ui
{
namespace
{

// clang-format off
constexpr HelpRow kRows[kNumHelpRows] = {
    { "in", "Gain before the whole chain. LISTEN measured the level it heard, so leave this alone after listening unless the mix level changes." },
    { "li_gain", "How hard the mix is pushed into the limiter: the loudness control. LISTEN sets it for the target; TO TARGET corrects it from the integrated reading." },
    { "li_ceil", "The highest true peak the master may reach. -1 dBTP keeps streaming encoders from clipping and is what the loudness targets assume; go lower only for a very loud, dense master." },
    { "genre", "The music the master is judged against: its loudness (GENRE LEVEL), its tonal balance and what counts as a problem in the analysis. Lumentrace suggests the closest genre for a new mix; choosing one by hand masters the track again for it." },
    { "style", "How the master treats the loud parts: Clean keeps the most dynamics, Warm adds gentle colour, Punchy keeps the attack of the hits, Dense allows the most limiting. Changing it masters the track again from the last listen." },
    { "loud", "The loudness the master aims for over the whole track. GENRE LEVEL (the default) is the genre's typical loudness, a little under its median so the ceiling can stay at -1 dBTP. One master serves clubs and streaming: services turn it down (see ON STREAMING). Streaming and Apple Music are for services only: quiet next to club tracks." },
    { "hold", "HOLD QUALITY: the loudness stops where the limiting would pass what the style allows on the loud parts (Clean 2 dB average, Warm and Punchy 2.5, Dense 3.5); FOR YOUR MIX on THE FULL PICTURE then says what in the mix costs the headroom. Off: always lands on the target." },
    { "ab", "A/B: plays the premaster and the master at the same loudness (the master turned down to the premaster's), so you judge the sound, not the level. The big key flips between them. Right-click for a blind test. Never in an export." },
    { "flip", "With A/B armed: flips between the premaster (the mix as it comes in) and the master, at the same loudness, with a 30 ms crossfade so you can compare the same bar." },
    { "match", "Which side of the A/B plays, and how far the master is turned to match the premaster's loudness (~ when the match was measured while playing rather than planned). In a blind test it shows X or Y: click it to reveal which is which." },
    { "tone", "What the master's tonal balance aims at: Genre, the genre's typical balance, or References, the tracks you added with REFERENCE (add one first). The SCULPTOR and the EQ follow the choice." },
    { "listen", "Another way in: press LISTEN, then play the track from the start in your DAW. It hears the whole track (it follows the transport, up to 12 minutes), then masters it exactly as when you open the file. Press again to stop early: under a minute is a partial listen." },
    { "heard", "YOUR MIX: the track Lumentrace masters (the exported mixdown, master-bus effects off). Click to open a file, pick a recent one, or show it in the file manager. Opening it starts everything: measure, master, check." },
    { "snap", "Snapshots: click an empty key to store the master as it is, a lit one to recall it. Right-click to clear. Each plays at the first snapshot's loudness, so you compare sound, not level." },
    { "store", "Press STORE, then a snapshot key, to overwrite that snapshot with the current settings." },
    { "presets", "LOOKS (a style and recipes in one click, re-solved for this track), recipes, the four snapshots and your own whole-master presets (fitted to the track when loaded)." },
    { "ref", "REFERENCE (optional): a released track you like, to compare with. Unlike YOUR MIX it is never processed: only its measurements are kept (up to 8), shown as diamonds on the READOUT and the tonal balance; with TONE on References the master's balance aims at them. Drop files on this key, or click." },
    { "compare", "Compares the premaster with the master at the same loudness. With A/B on, the COMPARE key flips between them and the line beside it says which one plays." },
    { "target", "For a partial listen: corrects GAIN from what LUFS-I has measured since the meters were last reset (play the whole track through, then press). With the whole track heard, Lumentrace checks the loudness itself. Shift-click resets the meters." },
    { "overview", "GUIDE: the five steps and where they stand, every problem found in your mix with what the master did about it and why, what is left for the mix, and why each module is on or off." },
    { "default", "Point at any control to see what it does and how it is set. Open your mix to let Lumentrace measure it, master it and explain each step in the GUIDE." },
    { "mono", "Listen in mono. Monitoring only: never printed and never saved." },
    { "side", "Listen to the side signal only: what disappears in mono." },
    { "small", "A small-speaker check: mono, 170 Hz to 7 kHz with a mid bump, like a cube monitor." },
    { "delta", "Plays only what the limiter takes away. Distortion or pumping you can hear here is what the limiting costs. Never printed." },
    { "solo", "Hear one region of the output: SUB below 60 Hz, LOW 60-250 Hz, MID 250 Hz-2 kHz, HIGH 2-6 kHz, AIR above 6 kHz." },
    { "stream", "Plays the master the way a normalising service would: turned down to -14 LUFS (Spotify, YouTube, Tidal) or -16 LUFS (Apple Music), or up as far as its peaks allow. Hear whether the loudness bought anything." },
    { "meterGR", "Gain reduction of the limiter. Short flicks of 1-3 dB are normal for a loud master; a needle that never comes back means the mix is being squashed." },
    { "meterLU", "Momentary loudness against the target: 0 is on target, the red zone above it is louder. It moves like a VU meter, about 300 ms." },
    { "chainKey", "Switches this module on or off. Off modules still delay by their own latency, so the timing never changes." },
    { "chainStrip", "Click to open the module on the screen and on the controls. Drag the first seven up or down to reorder them; the limiter and dither always come last. Right-click for the module's presets." },
    { "rp_on", "REPAIR: six dynamic cuts for resonances and ringing notes that stick out only while they sound. Each band cuts only while its level passes its threshold, so the rest of the time the mix is untouched. The assistant places the bands on the problems it finds." },
    { "rp_f", "The frequency this band watches and cuts: the ringing note or resonance, 30 Hz to 16 kHz. Click a ring on the screen to pick the band." },
    { "rp_q", "Width of the cut: 8 is a narrow notch for one ringing note, 2 to 4 a broader cut for a build-up." },
    { "rp_d", "Depth: the most this band may cut. -3 dB is gentle; -6 to -9 dB tames a note that really booms. At 0 dB the band cuts nothing." },
    { "rp_thr", "Above this level (the band's own, measured at its frequency) the cut starts: 1 dB of cut for every 2 dB over." },
    { "rp_ms", "Which part of the signal the band watches and cuts: Stereo (both sides alike), Mid (the centre only) or Side (the edges only)." },
    { "rp_on_band", "Switches this band on or off." },
    { "eq_phase", "NATURAL: the minimum-phase EQ, no latency. LINEAR: the same curve with no phase shift, so mid and side moves stay aligned, at about 100 ms of latency. Not automatable." },
    { "eq_hp_on", "Switches the high-pass filter on: it removes the rumble below its frequency, which only eats headroom." },
    { "eq_hp_f", "High-pass frequency. 20 to 30 Hz clears rumble without touching the kick; higher thins the low end." },
    { "eq_hp_sl", "High-pass slope: 6, 12, 24 or 48 dB per octave. Steeper keeps more of the low end just above the frequency." },
    { "eq_lp_on", "Switches the low-pass filter on: it softens the extreme top above its frequency." },
    { "eq_lp_f", "Low-pass frequency. 18 to 20 kHz only takes away hiss and harsh digital top; lower darkens the master audibly." },
    { "eq_lp_sl", "Low-pass slope: 6, 12, 24 or 48 dB per octave. Gentle slopes sound more natural on a master." },
    { "eq_ls_g", "Low shelf: lifts or lowers everything below its frequency. One or two dB is plenty on a master." },
    { "eq_ls_f", "Where the low shelf starts, typically 60 to 150 Hz." },
    { "eq_ls_q", "Shape of the low shelf: low values give a gentle slope, high values a steeper step with a small bump at its corner." },
    { "eq_ls_ms", "Which part of the signal the low shelf changes: Stereo (both sides alike), Mid (the centre only) or Side (the edges only)." },
    { "eq_b_g", "Bell gain. On a master keep it small and broad." },
    { "eq_b_f", "The centre frequency of the bell. Click its node on the screen to pick the bell." },
    { "eq_b_q", "Bell width: 0.7 is broad and musical, above 2 narrow and surgical." },
    { "eq_b_ms", "Which part of the signal the bell changes: Stereo (both sides alike), Mid (the centre only) or Side (the edges only)." },
    { "eq_hs_g", "High shelf: lifts or lowers everything above its frequency. A little air goes a long way on a master." },
    { "eq_hs_f", "Where the high shelf starts, typically 8 to 12 kHz for air." },
    { "eq_hs_q", "Shape of the high shelf: low values give a gentle slope, high values a steeper step with a small bump at its corner." },
    { "eq_hs_ms", "Which part of the signal the high shelf changes: Stereo (both sides alike), Mid (the centre only) or Side (the edges only)." },
    { "mb_x1", "Crossover between the low and mid bands of the compressor, typically 100 to 200 Hz." },
    { "mb_x2", "Crossover between the mid and high bands of the compressor, typically 4 to 8 kHz." },
    { "mb_thr", "Band threshold: above this level the band is compressed by its ratio." },
    { "mb_rat", "Band ratio. 1:1 leaves the band alone." },
    { "mb_att", "Band attack: how soon the compression grabs. Slow attacks let the hits through; fast ones tame them." },
    { "mb_rel", "Band release: how soon the band lets go. Too short pumps, too long holds the band down." },
    { "mb_g", "Band gain after the compression, to bring the band back up or to rebalance it." },
    { "sa_type", "The saturation's character: Tape is soft and rounds the top, Tube is warm, Transformer firms up the low end." },
    { "sa_drive", "How hard the sound is driven into the saturation. 1 to 4 dB adds density; more is audible colour." },
    { "sa_tone", "Tilts the saturation darker (negative) or brighter (positive); 0 is neutral." },
    { "sa_x", "CLEAN BELOW: the band below this frequency bypasses the saturation, so the kick and bass stay clean. At the bottom (Full band) everything is saturated." },
    { "sa_mix", "Blend of saturated and clean sound in the processed band; 100 % is fully saturated." },
    { "sa_trim", "Level after the saturation, so switching it on and off compares at the same level. The clean band below CLEAN BELOW is not trimmed." },
    { "st_mono", "MONO BELOW: everything under this frequency is made mono, for a solid low end on club systems and vinyl. At the bottom (Off) nothing is." },
    { "st_x1", "Crossover between the low and mid width bands." },
    { "st_x2", "Crossover between the mid and high width bands." },
    { "st_wl", "Width of the low band: 100 % leaves it as it is, 0 % makes it mono, 200 % doubles its side signal. Keep the low end narrow." },
    { "st_wm", "Width of the mid band: 100 % leaves it as it is, 0 % makes it mono, 200 % doubles its side signal." },
    { "st_wh", "Width of the high band: 100 % leaves it as it is, 0 % makes it mono, 200 % doubles its side signal. A little extra here opens the top; check it in MONO." },
    { "st_bal", "Balance: positive values turn the left channel down, negative the right. Only for a mix that leans to one side." },
    { "cl_ceil", "Where the clipper cuts, in dB below full scale. Set just above where the limiter works, so it only shaves the sharpest peaks." },
    { "cl_soft", "Softness of the clipping: 0 clips hard at the ceiling, 100 starts rounding at half the ceiling level." },
    { "cl_drive", "Gain into the clipper. Clipping the shortest peaks by 1-2 dB leaves the limiter less to do." },
    { "li_rel", "Limiter release: how fast the gain comes back after a peak. Short is loud but can distort the bass; long is clean but can pump." },
    { "li_adapt", "How much of the release follows the music: quick after short peaks, slower on long loud parts. About 70 % suits most tracks." },
    { "li_look", "Look-ahead: how early the limiter sees a peak coming. Longer is cleaner on transients, shorter keeps more snap." },
    { "li_link", "Stereo link: at 100 % both channels follow the louder one, so the image never shifts; lower lets each side limit on its own." },
    { "tgt_lufs", "The loudness target. Turning it re-solves GAIN from the last listen (the other modules stay as they are) and switches LOUDNESS to CUSTOM." },
    { "sc_on", "SCULPTOR: a dynamic tonal balance over 31 bands. It pulls the mix toward its target as the music moves and can bring one element forward. The assistant switches it on when the analysis finds a tonal problem." },
    { "sc_mode", "SHAPE evens the balance both ways with broad, smooth moves. CUT only cuts bands that stand out over their neighbours." },
    { "sc_target", "What the SCULPTOR aims at: Genre (the genre's typical balance), Reference (your references) or Track (the track's own long-term balance, to even out its moments)." },
    { "sc_amount", "How much of each excursion past the target's zone is corrected. 50 % is natural; 100 % holds the balance tightly." },
    { "sc_speed", "How fast the SCULPTOR follows the music. Slow is transparent; fast reacts to every note." },
    { "sc_tone", "Tilts the target darker (negative) or brighter (positive); 0 takes it as it is." },
    { "sc_smooth", "SHAPE: how far a correction spreads to the neighbouring bands (smooth and broad, or precise). CUT: SENSITIVITY, how far a band has to stand over its neighbours before it is cut (9 dB at 0 %, 2 dB at 100 %)." },
    { "sc_enhance", "How far the bands of the element in FOCUS move while it plays, in dB. Nothing happens while FOCUS is on the whole mix." },
    { "sc_preeq", "The fixed part: how much of the track's long-term difference from the target one steady curve corrects, so the moving part has less to do. No effect with the target on Track." },
    { "sc_lo", "Low edge of the range the SCULPTOR works in: nothing below it changes." },
    { "sc_hi", "High edge of the range the SCULPTOR works in: nothing above it changes." },
    { "sc_max", "RANGE: the most the SCULPTOR may cut any band, in dB. 3 to 6 dB is safe; more can hollow the mix out." },
    { "sc_process", "Which part of the sound the SCULPTOR follows: All, Sustain (held notes and pads) or Transients (the hits)." },
    { "sc_ms", "Which part of the stereo signal the SCULPTOR changes: Stereo (both sides alike), Mid (the centre only) or Side (the edges only)." },
    { "sc_focus", "FOCUS: the element the SCULPTOR brings forward while it plays: kick, bass, lead and vocal, chords and pads, snare and clap, hats and percussion, or air and space. On the whole mix it brings nothing forward." },
    { "analysis", "ANALYSIS: the whole track split into held and hit sound, centre and side, every second, and judged against the genre's figures: mud, booming notes, a buried kick or lead, harshness, squashed parts, stereo. Each problem says when, where, how sure, what to do in the mix, and what SCULPTOR can do." },
    { "di_bits", "Output word length: 16-bit for a CD master, 24-bit for everything else. Dither belongs on the final export only." },
    { "di_shape", "FLAT dither is plain, even noise; SHAPED moves the noise to where the ear hears least, so a 16-bit master sounds quieter." },
};
// clang-format on

bool endsWithAny(const juce::String& k, std::initializer_list<const char*> ends)
{
    // Compares endings with their case and stops at the first that fits, so the order of the list
    // does not change the answer. Callers put the underscore into the ending: "_g" fits "mb_lo_g",
    // while a bare "g" would also accept ids whose last word merely ends in that letter.
    for (auto* e : ends)
        if (k.endsWith(e))
            return true;
    // Also the answer for an empty list, since the loop then has nothing to try.
    return false;
}

// Gives the last word of an id, the part that says which setting it is whatever the band:
// "mb_lo_thr" gives "thr" and "eq_b2_ms" gives "ms". helpKey puts a prefix without the band in
// front of it to form the shared key.
juce::String afterLastUnderscore(const juce::String& k)
{
    // The first false leaves the underscore itself out, which is why the prefixes in helpKey end
    // with their own; with true, "mb_" and "_thr" would join to "mb__thr" and match no row. The
    // second false asks for a case-sensitive search. An id without an underscore comes back whole,
    // but the callers here have already matched a prefix that contains one.
    return k.fromLastOccurrenceOf("_", false, false);
}

// The table's single-byte texts as the panel's Unicode strings.
juce::String fromLatin1(const char* text)
{
    // Built up character by character because juce::String's constructor from a plain char pointer
    // is meant for ASCII, and a byte above 127 has to become the Unicode character of the same
    // number. The text must not be null, since both strlen and the loop read it at once.
    juce::String out;
    // Reserves the room once, so that a text of several hundred characters does not make the
    // string grow again and again. It is a hint and not a limit: in JUCE's usual UTF-8 storage a
    // character from 128 to 255 takes two bytes, and a text with many of them still grows as
    // needed.
    out.preallocateBytes(std::strlen(text) + 8);
    // Reading through unsigned char keeps the values from 0 to 255. Where plain char is signed,
    // the byte 0xE9 would read as -23 and widen to a huge, invalid code; here it becomes 233,
    // which is U+00E9. The loop ends at the terminating zero, so an empty text gives an empty
    // string.
    for (auto* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c)
        out += static_cast<juce::juce_wchar>(*c);
    return out;
}

} // namespace

// Gives access to the whole table, for code that has to walk the rows and not look up one id. The
// pointer refers to constant static data: it stays valid for the whole run, and the caller must
// not free it.
const HelpRow* helpRows() noexcept
{
    // The pointer carries no length and the table has no end marker, so a loop over it has to stop
    // at kNumHelpRows. Texts read this way are still the raw single bytes; the conversion helpFor
    // applies is private to this source, so a reader has to treat bytes above 127 in the same way
    // itself.
    return kRows;
}

// Maps a parameter id to its row's key by removing the band, so that one text serves the same
// setting on every band. The three rules look at different prefixes and each result keeps its
// prefix, so at most one of them applies and their order does not matter. It takes ids, not
// finished keys: "rp_on_band" put in again would come out as "rp_band", which has no row. A new
// banded parameter needs a rule here or a row for each of its full ids.
juce::String helpKey(const juce::String& id)
{
    // A working copy; the rules below replace it and leave the caller's id as it was.
    auto k = id;
    // The list of endings separates the settings that exist once per band from those the bands
    // share. "mb_hi_rat" becomes "mb_rat", while the crossovers "mb_x1" and "mb_x2" have none of
    // these endings and keep their own rows. A further per-band setting of the compressor has to
    // be added to this list, or its ids will find no shared row.
    if (k.startsWith("mb_") && endsWithAny(k, { "_thr", "_rat", "_att", "_rel", "_g" }))
        k = "mb_" + afterLastUnderscore(k);
    // This covers the numbered bells: "eq_b1_g" has exactly 7 characters and becomes "eq_b_g", and
    // "eq_b3_ms" becomes "eq_b_ms". The shelves and the pass filters ("eq_ls_g", "eq_hp_f") do not
    // start with "eq_b", so they reach their own rows unchanged. The length limit leaves "eq_b_g",
    // at 6 characters, alone.
    if (k.startsWith("eq_b") && k.length() >= 7)
        k = "eq_b_" + afterLastUnderscore(k);
    // The shortest banded id, "rp_1_f", has 6 characters, while the module's own switch "rp_on"
    // has 5 and is left alone. The band switch needs its own case: cut like the others, "rp_3_on"
    // would become "rp_on" and show the text of the whole module instead of the band's. The
    // remaining settings fold as usual, so "rp_3_thr" becomes "rp_thr".
    if (k.startsWith("rp_") && k.length() >= 6)
        k = k.endsWith("_on") ? juce::String("rp_on_band") : "rp_" + afterLastUnderscore(k);
    // An id that met no rule comes back as it was, including an empty one and plain keys such as
    // "genre" or "li_rel".
    return k;
}

// Takes the raw id, band included, and does the folding itself, so callers should not run helpKey
// first. An id such as "eq_b2_f" gives the bell's frequency text. The returned string owns its
// characters and does not point into the table.
juce::String helpFor(const juce::String& id)
{
    // Folded once before the loop, since the key is the same for every row it is compared with.
    const auto k = helpKey(id);
    // The rows are tried in order and compared whole and with their case, so the order matters
    // only if two rows share a key: the first would win and the second would never be shown. A new
    // row can therefore go wherever it reads best. The conversion runs for the matching row alone.
    for (const auto& row : kRows)
        if (k == row.key)
            return fromLatin1(row.text);
    // An id without a row gives an empty string and not the text of the "default" row; a caller
    // that wants that text as a fallback has to test for empty and ask for "default" by its key.
    // Empty ids, such as those of unused knob slots, also end here.
    return {};
}

} // namespace lt::ui
