/*
 * Holds the factory presets of the nine modules as data. Each make function builds one module's
 * list of Defs: a group, a name, an explanation, a function that writes the settings, and for some
 * the bands or reduction targets that applyDef later turns into thresholds or a ceiling. The
 * setters change just the fields they name, so presets that use different parts of a module add
 * up, while those that share a part replace each other. defs builds all the lists once, and
 * modulePresets copies their texts in the same order, so a position in one is valid in the other.
 */
#include "presets/Catalogue.h"
#include "presets/ModulePresets.h"

#include <array>
#include <mutex>

namespace lt
{

namespace
{
// Module numbers as used in p.on. They have to agree with the order of the lists in defs and with
// the cases in applyDef, or a preset would switch on one module and be fitted as another.
constexpr int kRp = 0, kEq = 1, kSc = 2, kMb = 3, kSa = 4, kSt = 5, kCl = 6, kLi = 7, kDi = 8;

// Common start of each preset. Bands and targets stay at the defaults of Def, so a preset that
// needs fitting adds them to the returned value.
Def preset(const char* group, const char* name, const char* info, std::function<void(AllP&)> apply)
{
    Def d;
    d.group = group;
    d.name = name;
    d.info = info;
    d.apply = std::move(apply);
    return d;
}

// The setter merely switches Repair on. The wanted bands travel in d.bands, because their slots
// depend on what is already in use and their thresholds on the track; placeRepairBands settles
// both. Bands that are already on are kept while free slots last.
Def rpBands(const char* group, const char* name, const char* info, std::vector<RpWant> bands)
{
    Def d = preset(group, name, info, [](AllP& p) { p.on[kRp] = true; });
    d.bands = std::move(bands);
    return d;
}
} // namespace

//==============================================================================
std::vector<Def> makeRp()
{
    std::vector<Def> v;
    // Clears just the on flags, so frequency, width and threshold stay stored in each band.
    // Afterwards all the slots count as free for the presets below.
    v.push_back(preset( "Start", "All bands off (start over)",
                  "Switches every REPAIR band off, including the ones LISTEN set.", [](AllP& p) {
                      p.on[kRp] = false;
                      for (auto& b : p.rp)
                          b.on = false;
                  } ));
    // The four numbers are frequency, Q, depth and channel. No threshold is given: with audio it
    // is searched so that this band cuts 0.35 x 3 = 1.05 dB on average over the capture.
    v.push_back(rpBands("Low end", "Booming bass note (80-120 Hz)",
                        "A dynamic cut up to 3 dB at 100 Hz: it acts only when a kick or bass note booms out, and "
                        "rests otherwise.",
                        { { 100.0f, 3.0f, -3.0f, 0 } }));
    v.push_back(rpBands("Low end", "Mud when it piles up (250 Hz)",
                        "A dynamic cut up to 3 dB at 250 Hz: only when the low mids build up (breakdowns, big pads).",
                        { { 250.0f, 2.0f, -3.0f, 0 } }));
    // The shallower depth also lowers the aim of the threshold search, to 0.35 x 2.5 = 0.875 dB on
    // average.
    v.push_back(rpBands("Middle", "Boxy moments (500 Hz)",
                        "A dynamic cut up to 2.5 dB at 500 Hz, only when the box shows.",
                        { { 500.0f, 2.5f, -2.5f, 0 } }));
    v.push_back(rpBands("Top", "Harsh leads and vocals (2.5-4 kHz)",
                        "A dynamic cut up to 3 dB at 3.2 kHz: only when a lead, clap or vocal gets harsh. Static EQ "
                        "would dull the whole track.",
                        { { 3200.0f, 2.0f, -3.0f, 0 } }));
    // Q 3 against the 2 used for the harsh band at 3.2 kHz makes the cut narrower for its
    // frequency. The aim stays 1.05 dB on average, as for the other 3 dB bands.
    v.push_back(rpBands("Top", "Piercing peaks (5 kHz)",
                        "A dynamic cut up to 3 dB at 5 kHz, a little narrower: for whistling synths and sharp "
                        "percussion.",
                        { { 5000.0f, 3.0f, -3.0f, 0 } }));
    // The deepest Repair preset: 4 dB at most, so the search aims at an average cut of 1.4 dB.
    v.push_back(rpBands("Top", "Sibilance and hats (7-9 kHz)",
                        "A dynamic cut up to 4 dB at 8 kHz: a de-esser for the whole mix (hats, shakers, esses).",
                        { { 8000.0f, 2.0f, -4.0f, 0 } }));
    // Channel 2 is the side; the text returned with the result then marks the band with "(side)".
    v.push_back(rpBands("Top", "Harsh side (wide hats, reverbs)",
                        "A dynamic cut up to 3 dB at 6 kHz on the side only: tames wide, splashy tops without "
                        "touching the centre.",
                        { { 6000.0f, 1.5f, -3.0f, 2 } }));
    // Takes two slots, 0 and 1 when all are free. Each threshold is searched with the other band
    // switched off, so neither search sees what the other band removes.
    v.push_back(rpBands("Combined", "Harsh top, two bands",
                        "Dynamic cuts at 3.2 kHz and 8 kHz: the harsh region and the sibilant region, each only when "
                        "it flares.",
                        { { 3200.0f, 2.0f, -3.0f, 0 }, { 8000.0f, 2.0f, -3.0f, 0 } }));
    // Both bands match the single presets for mud and for harsh leads. Applying this after one of
    // those adds a second band at the same frequency in another slot, since placement does not
    // look for duplicates.
    v.push_back(rpBands("Combined", "Mud and harshness",
                        "Dynamic cuts at 250 Hz and 3.2 kHz: a mix that is both thick and edgy at its loudest.",
                        { { 250.0f, 2.0f, -3.0f, 0 }, { 3200.0f, 2.0f, -3.0f, 0 } }));
    return v;
}

//==============================================================================
std::vector<Def> makeEq()
{
    std::vector<Def> v;
    // Unlike the Start presets of Repair, Sculptor and Multiband, this one leaves its module on,
    // ready for the presets below to add their bands.
    v.push_back(preset( "Start", "Flat (start over)",
                  "Every band back to flat and the filters off. Presets below then add one job each, band by band.",
                  [](AllP& p) {
                      const EqP flat;
                      // The phase mode applies to the whole equaliser and is not part of the
                      // curve, so it is saved before the reset and put back after it.
                      const int phase = p.eq.phase;
                      p.eq = flat;
                      p.eq.phase = phase;
                      p.on[kEq] = true;
                  } ));
    // Occupies HP, LOW and BELL 1. A later preset that uses one of these overwrites that part and
    // leaves the other two in place.
    v.push_back(preset( "Low end", "Clean up the low end",
                  "A 25 Hz subsonic high-pass, the side cut under 150 Hz and a broad 1 dB dip at 250 Hz: a tidier, "
                  "more centred bottom that keeps its weight. Uses HP, LOW and BELL 1.",
                  [](AllP& p) {
                      auto& e = p.eq;
                      p.on[kEq] = true;
                      e.hp_on = true;
                      e.hp_f = 25.0f;
                      // A choice number, not a slope in dB: 2 is the 24 dB/oct setting named in
                      // the next preset's text.
                      e.hp_sl = 2;
                      e.ls_g = -4.0f;
                      e.ls_f = 150.0f;
                      e.ls_q = 0.6f;
                      // 2 puts the shelf on the side alone, so the 4 dB cut leaves the centre of
                      // the bass at its level.
                      e.ls_ms = 2;
                      // The arrays count from 0 while the texts count from 1: index 0 is BELL 1.
                      e.bg[0] = -1.0f;
                      e.bf[0] = 250.0f;
                      e.bq[0] = 0.8f;
                      // Written even though 0 is the plain setting: a bell last used on the side
                      // would otherwise keep that and apply the dip there.
                      e.bm[0] = 0;
                  } ));
    // Touches nothing but the high-pass, so it can be combined with any preset for the shelves or
    // bells. After "Clean up the low end" it just moves the corner from 25 to 22 Hz.
    v.push_back(preset( "Low end", "Subsonic rumble only",
                  "A 22 Hz 24 dB/oct high-pass: removes energy nobody hears that only costs the limiter headroom. "
                  "Uses HP.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.hp_on = true;
                      p.eq.hp_f = 22.0f;
                      p.eq.hp_sl = 2;
                  } ));
    // Shares LOW with "More sub weight" and both tilts, so the last one chosen decides what the
    // shelf does.
    v.push_back(preset( "Low end", "Side out of the low end",
                  "Turns the side down 6 dB under 120 Hz, a softer way to centre the bass than mono below (STEREO). "
                  "Uses LOW.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.ls_g = -6.0f;
                      p.eq.ls_f = 120.0f;
                      p.eq.ls_q = 0.6f;
                      p.eq.ls_ms = 2;
                  } ));
    // A fixed cut, present all the time, where the Repair preset for the same region cuts
    // dynamically. It takes BELL 1, as the mud preset below does, so choosing both leaves just the
    // later one.
    v.push_back(preset( "Low end", "Boomy kick or bass (80-120 Hz)",
                  "A 1.5 dB dip at 100 Hz, fairly narrow: for a low end that booms on a big system. Uses BELL 1.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.bg[0] = -1.5f;
                      p.eq.bf[0] = 100.0f;
                      p.eq.bq[0] = 1.4f;
                      p.eq.bm[0] = 0;
                  } ));
    // Lower Q than the boom preset, 1.0 against 1.4, for a broader dip. It replaces whatever BELL
    // 1 held.
    v.push_back(preset( "Low end", "Clear the mud (200-350 Hz)",
                  "A broad 1.5 dB dip at 280 Hz, where pads, bass harmonics and reverb pile up. Uses BELL 1.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.bg[0] = -1.5f;
                      p.eq.bf[0] = 280.0f;
                      p.eq.bq[0] = 1.0f;
                      p.eq.bm[0] = 0;
                  } ));
    // Sets the high-pass together with the shelf, so the 1 dB lift at 55 Hz does not also raise
    // what lies under 20 Hz.
    v.push_back(preset( "Low end", "More sub weight",
                  "A 1 dB low shelf at 55 Hz with the subsonic high-pass at 20 Hz so the lift stays musical. Uses HP "
                  "and LOW.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.hp_on = true;
                      p.eq.hp_f = 20.0f;
                      p.eq.hp_sl = 2;
                      p.eq.ls_g = 1.0f;
                      p.eq.ls_f = 55.0f;
                      p.eq.ls_q = 0.7f;
                      // Needed after a preset that put LOW on the side: without it the lift would
                      // raise the side's bass and leave the centre alone.
                      p.eq.ls_ms = 0;
                  } ));
    // Moves to BELL 2, so it adds to a BELL 1 preset such as the mud cut instead of replacing it.
    v.push_back(preset( "Middle", "Boxy low mids (400-600 Hz)",
                  "A 1.5 dB dip at 500 Hz: for a cardboard, closed-in sound. Uses BELL 2.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.bg[1] = -1.5f;
                      p.eq.bf[1] = 500.0f;
                      p.eq.bq[1] = 1.2f;
                      p.eq.bm[1] = 0;
                  } ));
    // Also BELL 2: choosing it after the boxy preset moves the dip from 500 Hz to 1 kHz and eases
    // it from 1.5 to 1 dB.
    v.push_back(preset( "Middle", "Honky mids (800 Hz-1.2 kHz)",
                  "A 1 dB dip at 1 kHz: for a nasal, telephone-like middle. Uses BELL 2.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.bg[1] = -1.0f;
                      p.eq.bf[1] = 1000.0f;
                      p.eq.bq[1] = 1.2f;
                      p.eq.bm[1] = 0;
                  } ));
    // BELL 3 belongs to the 3 kHz region in this list, so this cut can stand beside one BELL 1 and
    // one BELL 2 preset.
    v.push_back(preset( "Top", "Tame harshness (2.5-4 kHz)",
                  "A 1.5 dB dip at 3.2 kHz, where leads, claps and vocals get tiring on loud playback. Uses BELL 3.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.bg[2] = -1.5f;
                      p.eq.bf[2] = 3200.0f;
                      p.eq.bq[2] = 1.2f;
                      p.eq.bm[2] = 0;
                  } ));
    // Uses the same bell as the harshness cut, as the two are opposites: the later choice turns a
    // 1.5 dB dip at 3.2 kHz into a 1 dB lift at 3 kHz, rather than having them partly cancel.
    v.push_back(preset( "Top", "Presence lift",
                  "A broad 1 dB lift at 3 kHz: brings the middle of the mix forward. Uses BELL 3.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.bg[2] = 1.0f;
                      p.eq.bf[2] = 3000.0f;
                      p.eq.bq[2] = 0.7f;
                      p.eq.bm[2] = 0;
                  } ));
    // The first of the presets on HIGH. All of them write gain, frequency, Q and channel, so
    // nothing of an earlier shelf shows through.
    v.push_back(preset( "Top", "Air lift",
                  "A 1.5 dB high shelf at 12 kHz: opens the very top without touching the harsh region. Uses HIGH.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.hs_g = 1.5f;
                      p.eq.hs_f = 12000.0f;
                      p.eq.hs_q = 0.6f;
                      p.eq.hs_ms = 0;
                  } ));
    // Channel 2 again means the side, so the centre keeps its level and the difference between the
    // two is what widens the top.
    v.push_back(preset( "Top", "Air on the sides (wider top)",
                  "A 2 dB high shelf at 9 kHz on the side only: a wider, more open top that stays mono-safe. Uses "
                  "HIGH.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.hs_g = 2.0f;
                      p.eq.hs_f = 9000.0f;
                      p.eq.hs_q = 0.6f;
                      p.eq.hs_ms = 2;
                  } ));
    // Replaces an air lift rather than adding to it: after "Air lift" the shelf goes from +1.5 dB
    // at 12 kHz to -1.5 dB at 9 kHz.
    v.push_back(preset( "Top", "Soften the top",
                  "A 1.5 dB high shelf cut at 9 kHz: for a bright, brittle mix, or a darker, vinyl-like sound. Uses "
                  "HIGH.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.hs_g = -1.5f;
                      p.eq.hs_f = 9000.0f;
                      p.eq.hs_q = 0.6f;
                      p.eq.hs_ms = 0;
                  } ));
    // Two opposite shelves of 1 dB make the low end 2 dB stronger against the top, while the range
    // between the corners is left about where it was.
    v.push_back(preset( "Balance", "Warm tilt",
                  "1 dB more under 150 Hz and 1 dB less above 6 kHz: the whole balance leans warm. Uses LOW and HIGH.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.ls_g = 1.0f;
                      p.eq.ls_f = 150.0f;
                      p.eq.ls_q = 0.6f;
                      p.eq.ls_ms = 0;
                      p.eq.hs_g = -1.0f;
                      p.eq.hs_f = 6000.0f;
                      p.eq.hs_q = 0.6f;
                      p.eq.hs_ms = 0;
                  } ));
    // Writes the same eight shelf fields as the warm tilt with the gains reversed, so going from
    // one to the other leaves no trace of the first.
    v.push_back(preset( "Balance", "Bright tilt",
                  "1 dB less under 150 Hz and 1 dB more above 6 kHz: the whole balance leans bright. Uses LOW and "
                  "HIGH.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.ls_g = -1.0f;
                      p.eq.ls_f = 150.0f;
                      p.eq.ls_q = 0.6f;
                      p.eq.ls_ms = 0;
                      p.eq.hs_g = 1.0f;
                      p.eq.hs_f = 6000.0f;
                      p.eq.hs_q = 0.6f;
                      p.eq.hs_ms = 0;
                  } ));
    // Switches both filters on. No preset in this list apart from "Flat" switches them off again,
    // so they stay when, for example, "Soften the top" is chosen next.
    v.push_back(preset( "Delivery", "Clean both ends",
                  "Subsonic high-pass at 25 Hz and an ultrasonic low-pass at 20 kHz: nothing outside hearing reaches "
                  "the limiter. Uses HP and LP.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.hp_on = true;
                      p.eq.hp_f = 25.0f;
                      p.eq.hp_sl = 2;
                      p.eq.lp_on = true;
                      p.eq.lp_f = 20000.0f;
                      p.eq.lp_sl = 1;
                  } ));
    // Sets both filters and both shelves but leaves the three bells alone, so earlier dips in the
    // mids survive the preparation for vinyl.
    v.push_back(preset( "Delivery", "Vinyl prep",
                  "High-pass at 30 Hz, the side cut 6 dB under 150 Hz, the top softened 1 dB and a 16 kHz low-pass: "
                  "easier to cut, less sibilant. Uses HP, LOW, HIGH and LP.",
                  [](AllP& p) {
                      p.on[kEq] = true;
                      p.eq.hp_on = true;
                      p.eq.hp_f = 30.0f;
                      p.eq.hp_sl = 2;
                      p.eq.ls_g = -6.0f;
                      p.eq.ls_f = 150.0f;
                      p.eq.ls_q = 0.6f;
                      p.eq.ls_ms = 2;
                      p.eq.hs_g = -1.0f;
                      p.eq.hs_f = 10000.0f;
                      p.eq.hs_q = 0.6f;
                      p.eq.hs_ms = 0;
                      p.eq.lp_on = true;
                      p.eq.lp_f = 16000.0f;
                      p.eq.lp_sl = 1;
                  } ));
    return v;
}

//==============================================================================
std::function<void(AllP&)> scPut(ScDef d)
{
    // d is captured by value because the function is stored in a Def and called long after scPut
    // has returned.
    return [d](AllP& p) {
        auto& s = p.sc;
        s.mode = d.mode;
        s.target = d.target;
        s.focus = d.focus;
        s.process = d.process;
        s.ms = d.ms;
        s.amount = d.amount;
        s.speed = d.speed;
        s.tone = d.tone;
        s.smooth = d.smooth;
        s.enhance = d.enhance;
        s.preeq = d.preeq;
        s.lo = d.lo;
        s.hi = d.hi;
        s.max = d.max;
        // Set last but independent of the fields above: each Sculptor preset built through scPut
        // switches the module on, and just "Off" leaves it off.
        p.on[kSc] = true;
    };
}

std::vector<Def> makeSc()
{
    std::vector<Def> v;
    // Resets the values as well as the switch, where Repair's "All bands off" keeps its band
    // settings. Switching the module on by hand afterwards therefore starts from the defaults.
    v.push_back(preset( "Start", "Off", "SCULPTOR off and back to its defaults.", [](AllP& p) {
                     p.sc = ScP {};
                     p.on[kSc] = false;
                 } ));
    // Holds v by reference, which works because add is used only inside this function. The ScDef
    // goes on to scPut, which keeps its own copy for the stored setter.
    const auto add = [&v](const char* group, const char* name, const char* info, ScDef d) {
        v.push_back(preset( group, name, info, scPut(d) ));
    };
    //              mode tgt foc pro ms  amount speed tone smooth enh  preeq lo     hi      max
    add("Balance", "Gentle genre balance",
        "Holds the mix near the genre's typical balance as it moves: anything that leaves the typical zone is eased "
        "back, about 40 %. A safe first move.",
        { 0, 0, 0, 0, 0, 40, 35, 0, 60, 2, 0, 30, 16000, 4 });
    // Target 2 is the track's own average, 0 the genre's balance and 1 the references. Amount 60
    // and a limit of 6 let it work harder than the gentle preset with 40 and 4.
    add("Balance", "Stabilise (follow the track)",
        "Holds the mix to its own average balance: the moments that get boomy, thin, honky or bright are evened out, "
        "the character stays.",
        { 0, 2, 0, 0, 0, 60, 50, 0, 50, 2, 0, 30, 16000, 6 });
    // The two halves in the text are separate columns: preeq 50 is the fixed curve, amount 50 the
    // part that moves with the music.
    add("Balance", "Match the references",
        "Moves the balance toward the reference tracks you added with REFERENCE: half of the long-term difference as a fixed curve, "
        "and the moments in between as they happen.",
        { 0, 1, 0, 0, 0, 50, 30, 0, 60, 2, 50, 30, 16000, 5 });
    // Amount 0 silences the moving part, so preeq 70 is all that is left, and the result behaves
    // like a fixed equaliser.
    add("Balance", "Tone match (static, like a match EQ)",
        "Only the fixed part: 70 % of the track's long-term difference from the genre's balance as one smooth curve. "
        "Nothing moves with the music.",
        { 0, 0, 0, 0, 0, 0, 30, 0, 70, 2, 70, 30, 16000, 4 });
    // Differs from the gentle preset mainly in tone: -50 tilts the target itself darker, so the
    // module steers toward a darker curve rather than cutting the top by a fixed amount.
    add("Balance", "Darker and smoother",
        "The genre's balance tilted darker: the top is held back when it gets bright, the low mids filled when they "
        "thin out.",
        { 0, 0, 0, 0, 0, 40, 30, -50, 60, 2, 0, 30, 16000, 4 });
    // The same settings as the darker preset apart from the tone, here +40, so the two tilts are
    // not of equal strength.
    add("Balance", "Brighter and more open",
        "The genre's balance tilted brighter: the top is lifted when it drops, the low mids eased when they pile up.",
        { 0, 0, 0, 0, 0, 40, 30, 40, 60, 2, 0, 30, 16000, 4 });
    // In the Focus group the third column picks the instrument and enh gives its lift in dB, here
    // 2.5. Amount is held at 20 throughout the group, so general balancing stays in the
    // background.
    add("Focus", "Kick forward (punch)",
        "The kick's fundamental lifted 2.5 dB on each hit and the 150-350 Hz build-up dipped right after it: a kick "
        "that cuts through the bass.",
        { 0, 0, 1, 0, 0, 20, 50, 0, 50, 2.5f, 0, 25, 16000, 4 });
    add("Focus", "Bass forward",
        "The bass notes lifted 2 dB while they play and the low mids that blur them eased: a fuller, clearer bass "
        "line.",
        { 0, 0, 2, 0, 0, 20, 40, 0, 50, 2, 0, 25, 16000, 4 });
    // Focus 3, with the 2.5 dB lift shared by the kick and snare presets; the others in this group
    // use 2 dB.
    add("Focus", "Lead and vocal forward",
        "The centre of the mix lifted in the lead's band while it plays, and the side (pads, reverbs) and low mids "
        "dipped under it: the lead or vocal steps forward.",
        { 0, 0, 3, 0, 0, 20, 40, 0, 50, 2.5f, 0, 25, 16000, 4 });
    add("Focus", "Chords and pads wider",
        "The side lifted where chords and pads live while they sound: wider, more present harmony without touching the "
        "centre's punch.",
        { 0, 0, 4, 0, 0, 20, 35, 0, 50, 2, 0, 25, 16000, 4 });
    // Speed 60 against 40 for the lead and 35 for the pads, since a snare hit is over quickly and
    // its lift has to follow it.
    add("Focus", "Snare and clap crack",
        "The crack and body of the snare or clap lifted on its hits, the reverb under it dipped: more snap without a "
        "brighter mix.",
        { 0, 0, 5, 0, 0, 20, 60, 0, 50, 2.5f, 0, 25, 16000, 4 });
    // The upper limit rises from 16 to 18 kHz, here and in the next preset, so the lift can reach
    // the top of the hats and the air above them.
    add("Focus", "Crisper hats",
        "The hats and shakers lifted on their hits only: a crisper top that does not get brighter in between.",
        { 0, 0, 6, 0, 0, 20, 60, 0, 50, 2, 0, 25, 18000, 4 });
    // The same range as the hats but speed 30 instead of 60, because reverb tails and room change
    // slowly.
    add("Focus", "More air and space",
        "The very top of the side lifted while it sounds (reverb tails, room, shimmer): more space around the mix.",
        { 0, 0, 7, 0, 0, 20, 30, 0, 50, 2, 0, 25, 18000, 4 });
    // Mode 1 cuts and never lifts, and lo and hi confine it to the named range, here 2 to 9 kHz.
    // Target 2 measures against the track's own average, so a track that is bright throughout is
    // not cut for that alone.
    add("Tame", "Tame harsh moments (2-9 kHz)",
        "Cuts only: the moments where 2-9 kHz jumps over its own average or its neighbours (a harsh lead, a clap, a "
        "resonant synth) are taken down, fast.",
        { 1, 2, 0, 0, 0, 70, 70, 0, 50, 2, 0, 2000, 9000, 6 });
    // Process 1 is the setting that ignores drum hits, so a kick or snare passing through 150-600
    // Hz does not trigger the cut. Mode 0 also allows lifts, which is why the text speaks of
    // holding a level and not of cuts only.
    add("Tame", "De-mud the drop (150-600 Hz)",
        "The low mids held at the genre's balance when they pile up (big pads, bass harmonics, reverb), ignoring the "
        "drum hits.",
        { 0, 0, 0, 1, 0, 70, 35, 0, 60, 2, 0, 150, 600, 5 });
    // The fifth column picks the channel: 1 is the centre, 2 the side. Target 2 compares each note
    // with the track's own level, so a single loud note stands out whatever the genre.
    add("Tame", "Even out boomy bass notes",
        "The centre under 160 Hz held to the track's own level: the one bass note that booms comes down, the others "
        "stay.",
        { 0, 2, 0, 1, 1, 70, 45, 0, 40, 2, 0, 30, 160, 6 });
    // Process 2 is the reverse of 1 and acts on hits alone. Speed 85 is the fastest in this list,
    // as an ess or a hat lasts a very short time.
    add("Tame", "Soft de-ess (hats and esses)",
        "Cuts only, on the hits only, 5-14 kHz: sharp hats, shakers and esses are softened, the air between them "
        "stays.",
        { 1, 2, 0, 2, 0, 70, 85, 0, 50, 2, 0, 5000, 14000, 6 });
    // Shares mode and target with the harshness preset, but covers 200 Hz to 8 kHz with less
    // amount, 60 against 70, because it works on the whole middle of the mix.
    add("Tame", "Resonance smoother",
        "Cuts only: any band that sticks out over its neighbours between 200 Hz and 8 kHz is eased, as it happens. For "
        "ringing synths and rooms.",
        { 1, 2, 0, 0, 0, 60, 60, 0, 70, 2, 0, 200, 8000, 5 });
    // Channel 2 limits the cuts to the side, which is why the centre is untouched even where both
    // share the 4-14 kHz range.
    add("Tame", "Harsh side only (wide hats, reverbs)",
        "Cuts only, on the side, 4-14 kHz: splashy wide tops and bright reverbs are tamed, the centre is untouched.",
        { 1, 2, 0, 0, 2, 70, 60, 0, 50, 2, 0, 4000, 14000, 6 });
    // Close to the boomy bass preset, with the range ending at 120 instead of 160 Hz and gentler
    // values: amount 60 and a limit of 4 instead of 70 and 6.
    add("Delivery", "Club low end (steady sub)",
        "The centre under 120 Hz held steady at the track's own level: kick and sub hit the same on every bar of a big "
        "system.",
        { 0, 2, 0, 1, 1, 60, 40, 0, 50, 2, 0, 25, 120, 4 });
    // Cuts only, but measured against the genre (target 0): a top that falls short of the genre's
    // balance is left as it is, not filled.
    add("Delivery", "Headphone-friendly top",
        "Cuts only, 2.5-10 kHz, where earbuds get tiring: whatever rises over the genre's balance is eased.",
        { 1, 0, 0, 0, 0, 50, 60, 0, 40, 2, 0, 2500, 10000, 4 });
    return v;
}

//==============================================================================
namespace
{
// Crossovers and band settings go into the setter, while the three targets in dB of reduction go
// into the Def. applyDef scales the targets and searches a threshold for each one above zero, so
// the thresholds written here are starting values for those bands.
Def mbPreset(const char* group, const char* name, const char* info, bool on, float x1, float x2, MbBand lo, MbBand mi,
             MbBand hi, float tLo, float tMi, float tHi)
{
    Def d = preset(group, name, info, [=](AllP& p) {
        // A parameter rather than a fixed true because the "Off" preset goes through the same
        // helper.
        p.on[kMb] = on;
        p.mb.x1 = x1;
        p.mb.x2 = x2;
        p.mb.band[0] = lo;
        p.mb.band[1] = mi;
        p.mb.band[2] = hi;
    });
    d.mbTarget[0] = tLo;
    d.mbTarget[1] = tMi;
    d.mbTarget[2] = tHi;
    return d;
}
} // namespace

std::vector<Def> makeMb()
{
    // Fills the bands a preset does not work on. Their target is 0, so no threshold is searched
    // for them either.
    const MbBand f = kFlat;
    std::vector<Def> v;
    // With all three targets at 0 applyDef skips the threshold fit, and the values in the row are
    // used as written.
    v.push_back(mbPreset("Start", "Off (all bands 1:1)", "Every band back to 1:1: the module passes the mix untouched.",
                         false, 120, 6000, { -20, 1, 30, 200, 0 }, { -20, 1, 15, 150, 0 }, { -20, 1, 3, 80, 0 }, 0, 0,
                         0));
    // A band's numbers start with threshold, ratio, attack and release. At 3:1 a steady level 3 dB
    // over the threshold is turned down 2 dB. With neither audio nor analysis the 2 dB target
    // gives -22 - 2 x 2 = -26 dB, before any scaling by the fit.
    v.push_back(mbPreset("Low end", "Control the boom",
                         "Low band under 120 Hz at 3:1 with a slow attack, so the kick's click passes and the boom is "
                         "held: about 2 dB on the loud parts.",
                         true, 120, 6000, { -20, 3, 30, 150, 0 }, f, f, 2, 0, 0));
    // Attack 10 instead of 30 catches the kick itself and not just its tail. Its fixed fallback
    // threshold is -22 - 2 x 2.5 = -27 dB.
    v.push_back(mbPreset("Low end", "Steady sub (kick and bass even)",
                         "Low band under 90 Hz at 4:1, faster: kick and sub sit at one level, about 2.5 dB on the loud "
                         "parts. For club systems.",
                         true, 90, 6000, { -20, 4, 10, 100, 0 }, f, f, 2.5f, 0, 0));
    // The lower 2:1 ratio needs the same 2 dB over the threshold to turn a steady level down 1 dB,
    // so the action stays mild.
    v.push_back(mbPreset("Low end", "Gentle low glue",
                         "Low band under 120 Hz at 2:1, slow: holds kick and bass a little steadier against each "
                         "other, about 1 dB.",
                         true, 120, 6000, { -20, 2, 30, 180, 0 }, f, f, 1, 0, 0));
    // Moves both crossovers, so the middle band covers the low mids. When estimated from the
    // analysis it spans band indices 9 to 17: nine bands add 4.8 dB and the 2 dB target takes off
    // 4, so the threshold lands about 0.8 dB over the loudest band.
    v.push_back(mbPreset("Low end", "Low-mid control (150 Hz-1 kHz)",
                         "The middle band set to 150 Hz-1 kHz at 2.5:1: the low mids are held down only when they "
                         "pile up, about 2 dB. The sub and everything above 1 kHz are left alone.",
                         true, 150, 1000, f, { -20, 2.5f, 15, 120, 0 }, f, 0, 2, 0));
    // The crossovers move again, to 500 Hz and 5 kHz, and the attack drops from 15 to 5 so that
    // short peaks of a lead or vocal are caught.
    v.push_back(mbPreset("Middle", "Smooth the mids (500 Hz-5 kHz)",
                         "The middle band set to 500 Hz-5 kHz at 2.5:1, fast: leads, synths and vocals that jump out "
                         "are evened, about 1.5 dB.",
                         true, 500, 5000, f, { -20, 2.5f, 5, 100, 0 }, f, 0, 1.5f, 0));
    // The first crossover stays at 120 Hz although the two lower bands are idle. The fixed
    // fallback for the high band starts lower, at -32, so a 2 dB target gives -36 dB.
    v.push_back(mbPreset("Top", "Tame harsh highs (hats, cymbals)",
                         "High band above 6 kHz at 3:1 with a fast attack: the hats and cymbal hits are caught, about "
                         "2 dB.",
                         true, 120, 6000, f, f, { -20, 3, 1.5f, 60, 0 }, 0, 0, 2));
    // Lowers the second crossover to 5 kHz, with 4:1 and an attack of 0.5, so brief spikes are
    // held harder than in the preset above but for a smaller target.
    v.push_back(mbPreset("Top", "De-ess the top (above 5 kHz)",
                         "High band above 5 kHz at 4:1, very fast: only the spikes (sibilance, sharp hats) are taken "
                         "down, about 1.5 dB.",
                         true, 120, 5000, f, f, { -20, 4, 0.5f, 40, 0 }, 0, 0, 1.5f));
    // Three targets mean three searches side by side, each on the same signal from ahead of the
    // Multiband. Attack and release get shorter from the low to the high band.
    v.push_back(mbPreset("Whole mix", "Gentle glue (all bands)",
                         "Every band at 1.5:1, slow: about 1 dB each, the mix holds together without sounding "
                         "compressed.",
                         true, 120, 6000, { -20, 1.5f, 30, 200, 0 }, { -20, 1.5f, 20, 150, 0 },
                         { -20, 1.5f, 10, 100, 0 }, 1, 1, 1));
    // Keeps the crossovers of the glue preset but raises the ratio to 2.5:1. The fixed fallbacks
    // are -26, -27 and -35 dB for targets of 2, 1.5 and 1.5.
    v.push_back(mbPreset("Whole mix", "Dense and even (loud masters)",
                         "Every band at 2.5:1: low 2 dB, mid and high 1.5 dB. Denser and more even before the "
                         "limiter; for loud club targets.",
                         true, 120, 6000, { -20, 2.5f, 20, 150, 0 }, { -20, 2.5f, 10, 100, 0 },
                         { -20, 2.5f, 3, 60, 0 }, 2, 1.5f, 1.5f));
    // At 1.3:1 a steady level has to be about 2.2 dB over the threshold for half a dB of
    // reduction, so the action comes on very gradually.
    v.push_back(mbPreset("Whole mix", "Light touch (keep dynamics)",
                         "Every band at 1.3:1 with slow attacks: about half a dB each, only the loudest moments. For "
                         "deep, dynamic music.",
                         true, 120, 6000, { -20, 1.3f, 40, 250, 0 }, { -20, 1.3f, 30, 200, 0 },
                         { -20, 1.3f, 15, 150, 0 }, 0.5f, 0.5f, 0.5f));
    return v;
}

//==============================================================================
namespace
{
// Replaces the whole record, so nothing from an earlier saturation preset is left. The list below
// therefore holds alternatives, not steps that add up.
std::function<void(AllP&)> saPut(SaP s)
{
    return [s](AllP& p) {
        p.sa = s;
        p.on[kSa] = true;
    };
}

// Replaces all the stereo values; on is passed in because the reset writes neutral values and
// leaves the module off.
std::function<void(AllP&)> stPut(StP s, bool on)
{
    return [s, on](AllP& p) {
        p.st = s;
        p.on[kSt] = on;
    };
}

// Leaves the ceiling out, since applyDef works it out from the track. Drive is set to 0 because
// the peak is measured ahead of the clipper: gain added there would push the signal deeper into
// the ceiling than the target says.
std::function<void(AllP&)> clPut(float soft)
{
    return [soft](AllP& p) {
        p.cl.soft = soft;
        p.cl.drive = 0.0f;
        p.on[kCl] = true;
    };
}

// Writes the limiter's timing and link but not its ceiling, so a character can be changed without
// losing the delivery level.
std::function<void(AllP&)> liCharacter(float rel, float adapt, float look, float link)
{
    return [=](AllP& p) {
        p.li.rel = rel;
        p.li.adapt = adapt;
        p.li.look = look;
        p.li.link = link;
        p.on[kLi] = true;
    };
}

// The counterpart of liCharacter: just the ceiling changes, so one preset from each of the two
// limiter groups can be in force together.
std::function<void(AllP&)> liCeiling(float ceil)
{
    return [ceil](AllP& p) {
        p.li.ceil = ceil;
        p.on[kLi] = true;
    };
}
} // namespace

std::vector<Def> makeSa()
{
    std::vector<Def> v;
    // Holds the same values as "Tape glue (subtle)" with the module off, so switching saturation
    // on by hand afterwards gives that gentle setting.
    v.push_back(preset( "Start", "Off",
                  "Saturation off. Drive is level-matched, so switching it on never just makes it louder.",
                  [](AllP& p) {
                      p.sa = SaP { 0, 3.0f, 0.0f, 20.0f, 100.0f, 0.0f };
                      p.on[kSa] = false;
                  } ));
    // The numbers are type, drive, tilt, the frequency under which the sound stays clean, and mix.
    // Type 0 is tape, 1 tube and 2 transformer.
    v.push_back(preset( "Glue", "Tape glue (subtle)",
                  "Tape at 3 dB drive over the whole band: rounds the peaks and softens the top a touch.",
                  saPut({ 0, 3, 0, 20, 100, 0 }) ));
    // Differs from the preset above in one number, the clean limit, raised from 20 to 100 Hz.
    v.push_back(preset( "Glue", "Tape, sub kept clean",
                  "The same tape glue with everything under 100 Hz left clean, so the sub keeps its focus.",
                  saPut({ 0, 3, 0, 100, 100, 0 }) ));
    // A negative tilt sends more of the drive to the lows, a positive one more to the highs.
    v.push_back(preset( "Warmth", "Warm tape",
                  "Tape at 5 dB drive tilted to the bottom: thicker low mids, a softer top.",
                  saPut({ 0, 5, -25, 20, 100, 0 }) ));
    v.push_back(preset( "Warmth", "Tube warmth in the low mids",
                  "Tube (second harmonic) at 4 dB drive, tilted down, clean under 80 Hz: warmer body without blurring "
                  "the sub.",
                  saPut({ 1, 4, -30, 80, 100, 0 }) ));
    v.push_back(preset( "Weight", "Transformer weight",
                  "Transformer at 4 dB drive, slightly tilted down: firmer lows and a little grip. Good for techno "
                  "and minimal.",
                  saPut({ 2, 4, -20, 20, 100, 0 }) ));
    // Tilt +50 and the 200 Hz clean limit work together to keep the tube off the bass; mix 70
    // leaves 30 % of the dry signal.
    v.push_back(preset( "Top", "Tube sheen on the top",
                  "Tube at 4 dB drive tilted up, clean under 200 Hz, 70 % mix: a little sparkle and density in the "
                  "highs.",
                  saPut({ 1, 4, 50, 200, 70, 0 }) ));
    // The 12 dB drive would be heavy on its own, but at a mix of 20 four fifths of the result is
    // the untouched signal.
    v.push_back(preset( "Character", "Grit in parallel",
                  "Transformer driven hard (12 dB) above 120 Hz, blended in at 20 %: audible grit while the original "
                  "stays intact.",
                  saPut({ 2, 12, 20, 120, 20, 0 }) ));
    return v;
}

std::vector<Def> makeSt()
{
    std::vector<Def> v;
    // The numbers are the mono frequency, the two crossovers, and the low, mid and high widths in
    // percent. A mono frequency of 20 serves as no mono bass.
    v.push_back(preset( "Start", "Reset (100 %, no mono)", "Width back to 100 % everywhere and mono bass off.",
                  stPut({ 20, 250, 3000, 100, 100, 100, 0 }, false) ));
    // Keeps the neutral widths of the reset and raises just the mono frequency, to 120 Hz, with
    // the module on.
    v.push_back(preset( "Low end", "Mono bass for club and vinyl",
                  "Side removed under 120 Hz: the bass hits the same on every system and survives mono.",
                  stPut({ 120, 250, 3000, 100, 100, 100, 0 }, true) ));
    v.push_back(preset( "Low end", "Mono sub only", "Side removed under 70 Hz only: keeps some width in the upper bass.",
                  stPut({ 70, 250, 3000, 100, 100, 100, 0 }, true) ));
    // Moves the first crossover from 250 to 300 Hz, so the 80 % width also covers the range just
    // above the mono part.
    v.push_back(preset( "Low end", "Vinyl safe",
                  "Mono under 150 Hz and the low band narrowed to 80 %: what a cutting engineer asks for.",
                  stPut({ 150, 300, 3000, 80, 100, 100, 0 }, true) ));
    v.push_back(preset( "Image", "Tidy image (focus the centre)",
                  "Mono under 100 Hz, lows 85 %, mids 95 %, highs 105 %: a firmer centre without losing space.",
                  stPut({ 100, 250, 3000, 85, 95, 105, 0 }, true) ));
    // The 75 % width applies between the mono limit at 100 Hz and the crossover, which is why the
    // crossover moves to 300 Hz with it.
    v.push_back(preset( "Image", "Narrow the low mids",
                  "Mono under 100 Hz and 75 % width up to 300 Hz: a cleaner centre when pads and reverbs smear the "
                  "lows.",
                  stPut({ 100, 300, 3000, 75, 100, 100, 0 }, true) ));
    // The second crossover goes up to 4 kHz, so the 120 % width starts above most of the presence
    // range.
    v.push_back(preset( "Width", "Wider top",
                  "Highs above 4 kHz at 120 %, mono under 80 Hz: more open without moving the centre. Watch the "
                  "correlation.",
                  stPut({ 80, 250, 4000, 100, 100, 120, 0 }, true) ));
    v.push_back(preset( "Width", "Wide and spacious (ambient)",
                  "Mids 110 %, highs 125 %, mono under 70 Hz: for ambient and deep material that wants to surround.",
                  stPut({ 70, 250, 3000, 100, 110, 125, 0 }, true) ));
    return v;
}

std::vector<Def> makeCl()
{
    std::vector<Def> v;
    // Sets no target, so applyDef does not search a ceiling and the -1 dB written here stays.
    v.push_back(preset( "Start", "Off", "Clipper off: the limiter does all the peak work.", [](AllP& p) {
                     p.cl = ClP { -1.0f, 40.0f, 0.0f };
                     p.on[kCl] = false;
                 } ));
    // Knee and target take separate ways: soft goes into the setter, target into the Def. The
    // ceiling becomes the peak ahead of the clipper minus the target, so a peak of -0.3 dB with a
    // 3 dB target gives -3.3 dB.
    const auto add = [&v](const char* group, const char* name, const char* info, float soft, float target) {
        Def d = preset(group, name, info, clPut(soft));
        d.clipTarget = target;
        v.push_back(std::move(d));
    };
    // With neither audio nor analysis a peak of -1.5 dB is assumed, which puts this ceiling at
    // -2.0 dB.
    add("Gentle", "Peaks only (0.5 dB)",
        "Soft clipping of only the very loudest peaks, about 0.5 dB: practically inaudible, a little easier for the "
        "limiter.",
        60, 0.5f);
    add("Gentle", "Shave the drum peaks (1 dB)",
        "About 1 dB off the loudest kick and snare peaks before the limiter: louder with less pumping.", 40, 1.0f);
    // Soft 90 is the widest knee in the list, so the rounding starts well ahead of the ceiling.
    add("Gentle", "Soft and round (1.5 dB)", "About 1.5 dB with a very soft knee: the peaks are rounded rather than cut.",
        90, 1.5f);
    add("Loud", "Loud club (2 dB)",
        "About 2 dB off the drum peaks: for loud club masters. Check the DELTA key for crackle.", 30, 2.0f);
    // Soft 10 is the hardest knee here and 3 dB the largest target, so the most signal is cut and
    // the most abruptly.
    add("Loud", "Hard and punchy (3 dB)",
        "About 3 dB with a hard knee: the most loudness, audible on transients. Use with care.", 10, 3.0f);
    return v;
}

std::vector<Def> makeLi()
{
    std::vector<Def> v;
    // The numbers are release in ms, adaptation, look-ahead in ms and link in percent.
    v.push_back(preset( "Character", "Transparent (streaming, clean)",
                  "Slow 200 ms release, very adaptive, 3 ms look-ahead: the cleanest limiting; for gentle loudness.",
                  liCharacter(200, 80, 3, 100) ));
    v.push_back(preset( "Character", "Club punch", "70 ms release, 1.5 ms look-ahead: loud and still punchy on a big system.",
                  liCharacter(70, 60, 1.5f, 100) ));
    // The 85 % link lets the two channels be limited partly on their own, so a hit on one side
    // pulls the other down less.
    v.push_back(preset( "Character", "Keep the transients",
                  "Short 0.8 ms look-ahead and 85 % link: drums keep their snap, at the cost of a little loudness.",
                  liCharacter(100, 55, 0.8f, 85) ));
    v.push_back(preset( "Character", "Dense and loud",
                  "Fast 40 ms release, adaptive, 90 % link: the loudest and densest; listen for pumping with DELTA.",
                  liCharacter(40, 75, 1.5f, 90) ));
    // Together with the slow preset below it has the longest releases of the group; a release
    // longer than a bass cycle keeps the gain from following the waveform.
    v.push_back(preset( "Character", "Bass-heavy, no pumping",
                  "Long 250 ms release, very adaptive: heavy sub and bass lines do not make the mix breathe.",
                  liCharacter(250, 85, 3, 100) ));
    v.push_back(preset( "Character", "Smooth and slow (ambient, deep)",
                  "400 ms release, 4 ms look-ahead: almost no movement; for ambient, deep and dub material.",
                  liCharacter(400, 90, 4, 100) ));
    // The ceiling presets leave release and look-ahead as they are, so they can be chosen before
    // or after a character.
    v.push_back(preset( "Ceiling", "-1 dBTP (streaming, most uses)",
                  "The usual delivery ceiling: safe after MP3 and AAC encoding.", liCeiling(-1.0f) ));
    v.push_back(preset( "Ceiling", "-2 dBTP (loud masters on Spotify)",
                  "Spotify asks for -2 on masters louder than -14 LUFS: their encoder overshoots more on loud "
                  "material.",
                  liCeiling(-2.0f) ));
    v.push_back(preset( "Ceiling", "-0.3 dBTP (DJ / club files only)",
                  "The most level for WAVs that are played as they are. Not for streaming: encoding will clip.",
                  liCeiling(-0.3f) ));
    return v;
}

std::vector<Def> makeDi()
{
    std::vector<Def> v;
    // bits and shape are choice numbers: bits 0 is 16-bit and 1 is 24-bit, shape 1 is noise-shaped
    // and 0 flat.
    v.push_back(preset( "Export", "16-bit WAV (CD, DJ, Bandcamp 16-bit)",
                  "Dither on, 16-bit, noise-shaped: export the file at 16 bits.", [](AllP& p) {
                      p.on[kDi] = true;
                      p.di.bits = 0;
                      p.di.shape = 1;
                  } ));
    v.push_back(preset( "Export", "24-bit WAV (streaming, distribution)",
                  "Dither on, 24-bit, flat: export the file at 24 bits.", [](AllP& p) {
                      p.on[kDi] = true;
                      p.di.bits = 1;
                      p.di.shape = 0;
                  } ));
    // Leaves bits and shape alone, so switching dither on again restores the last chosen format.
    v.push_back(preset( "Export", "32-bit float export (no dither)",
                  "Dither off: only for a 32-bit float file that will be mastered or converted again later.",
                  [](AllP& p) { p.on[kDi] = false; } ));
    return v;
}

//==============================================================================
const std::vector<Def>& defs(int module)
{
    // Function-local statics: built once, later callers wait for the first.
    static const std::array<std::vector<Def>, kNumModules> lists { makeRp(), makeEq(), makeSc(), makeMb(), makeSa(),
                                                                    makeSt(), makeCl(), makeLi(), makeDi() };
    // Returned by reference, so it has to outlive the call; a plain local would leave the caller
    // with a dangling reference.
    static const std::vector<Def> none;
    // The conversion to unsigned turns a negative number into a very large one, so a single
    // comparison rejects both -1 and kNumModules.
    return static_cast<unsigned>(module) < static_cast<unsigned>(kNumModules) ? lists[static_cast<size_t>(module)]
                                                                              : none;
}

// The texts alone, without setters or targets, for showing the choices. An unknown module gives an
// empty list, as in defs.
const std::vector<ModulePreset>& modulePresets(int module)
{
    static std::array<std::vector<ModulePreset>, kNumModules> lists;
    static const std::vector<ModulePreset> none;
    // Filling the lists takes several steps, so call_once lets one thread do it while other first
    // callers wait. After that the lists are only read and need no lock.
    static std::once_flag built;
    std::call_once(built, [] {
        // Keeps the order of defs, because applyModulePreset takes a position and looks it up
        // there; sorting or leaving out entries here would apply a different preset from the one
        // shown.
        for (int m = 0; m < kNumModules; ++m)
            for (const auto& d : defs(m))
                lists[static_cast<size_t>(m)].push_back({ d.group, d.name, d.info });
    });
    return static_cast<unsigned>(module) < static_cast<unsigned>(kNumModules) ? lists[static_cast<size_t>(module)]
                                                                              : none;
}

} // namespace lt
