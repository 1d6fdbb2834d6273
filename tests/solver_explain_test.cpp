// The module explanations: one golden sentence per branch, and two spectral
// measures they share with the stages.

#include "analysis/Genres.h"
#include "solver/SolveStages.h"
#include "support/SolveRig.h"
#include "solver/Texts.h"

#include <gtest/gtest.h>

#include <functional>

namespace lt
{
namespace
{

// Puts the solver's inputs and plan into a known neutral state, so each case changes only the few
// values its branch depends on. No solve runs here: flags, findings and settings are written by
// hand, and explainModules only turns them into sentences.
struct Rig : test::SolveRig
{
    Rig()
    {
        // A peak-to-loudness gap of 12 dB keeps the mix out of the "already dense" branch. The
        // dense saturation case has to lower it itself.
        full.plr = 12.0f;
        for (int i = 0; i < kNumBands; ++i)
        {
            full.bandP50[i] = -40.0f;
            full.bandP98[i] = -37.0f; // spikes 3 dB everywhere: no spike excess
            // With the side this far under the mid in every band, the bass counts as centred until
            // a case raises a band.
            full.sideOverMid[i] = -45.0f;
        }
    }

    // Appends one finding, as the solve would leave it, to the plan. The order of calls matters,
    // since an "On" sentence lists its findings in the order they were added. A dropped finding
    // stays in the list, so the explanation can still say why the move was taken out.
    void add(Kind k, int mod, const char* title, const char* did, bool dropped = false)
    {
        Finding f = c().make(k, mod, title, 0);
        f.did = did;
        f.dropped = dropped;
        plan.findings.push_back(f);
    }
};

// One row of the golden table: setup alters a fresh Rig, then the sentence for the given module
// must equal line exactly.
struct Case
{
    const char* name;
    // Index into plan.moduleWhy, the same number that indexes params.on and is stored in a
    // finding's mod. It is cast to size_t for the lookup, so it must not be negative.
    int module;
    std::function<void(Rig&)> setup;
    const char* line;
};

TEST(Explanations, OneGoldenLinePerBranch)
{
    // Long sentences are split into adjacent string literals that the compiler joins without
    // adding anything, so the space at the end of a piece is part of the expected text. Several
    // cases set two competing reasons on purpose, to pin down which one is told.
    const Case cases[] = {
        // Repair
        { "repair one ring", 0,
          [](Rig& r) {
              r.plan.params.on[0] = true;
              // Only the third slot is on, so the count and the listed frequencies must come from
              // the bands that are switched on, not from the first slots.
              r.plan.params.rp[2].on = true;
              r.plan.params.rp[2].f = 3150.0f;
          },
          "On: 1 narrow ring (3.15 kHz) stands 7 dB or more over its surroundings through the loud parts. Each band "
          "cuts only while its ring sounds." },
        { "repair two rings", 0,
          [](Rig& r) {
              r.plan.params.on[0] = true;
              r.plan.params.rp[0].on = true;
              r.plan.params.rp[0].f = 440.0f;
              r.plan.params.rp[1].on = true;
              // Frequencies show three significant figures, with kHz from 1000 Hz upwards: 440
              // stays "440 Hz", 12000 becomes "12.0 kHz" and the 3150 of the case before becomes
              // "3.15 kHz".
              r.plan.params.rp[1].f = 12000.0f;
          },
          "On: 2 narrow rings (440 Hz, 12.0 kHz) stand 7 dB or more over its surroundings through the loud parts. "
          "Each band cuts only while its ring sounds." },
        { "repair none found", 0, [](Rig&) {},
          "Off: no narrow rings in this mix (a ring has to stand 7 dB over its third-octave in 40 % of the loud parts). "
          "Released tracks usually have none." },
        { "repair too small", 0, [](Rig& r) { r.full.ringCount = 2; },
          "Off: the rings it found were too small to need a cut, or their AMOUNT is at 0 %." },
        { "repair's cuts taken out", 0,
          [](Rig& r) {
              r.full.ringCount = 2;
              // The ring count alone would give the "too small" sentence of the case before. A
              // dropped ring finding takes precedence, because the cut was tried and then removed.
              r.add(Kind::ring, 0, "Ring 3.86 kHz (B7)", "Taken out: on the loudest part no ring stands", true);
          },
          "Off: each ring cut it tried was taken out (see the ring's own line for why); the rings stand as in the "
          "mix." },
        { "repair kept off by the fit", 0,
          [](Rig& r) {
              r.s.fitted = true;
              r.s.basisName = "Soft";
              // Rings were found here too, but a fitted plan whose basis has the module off names
              // the fit instead of the rings.
              r.full.ringCount = 2;
          },
          "Off in Soft, kept off by the fit." },
        // Eq
        { "eq on, skipping what changed nothing", 1,
          [](Rig& r) {
              r.plan.params.on[1] = true;
              r.add(Kind::low, 1, "Low end", "Low shelf -1.5 dB at 90 Hz");
              // This finding and the next are not dropped, yet they must not be listed: their text
              // says that nothing changed. With the dropped presence move also skipped, only the
              // low shelf and the high-pass remain of the five.
              r.add(Kind::lowmid, 1, "Low mids", "No change at this AMOUNT");
              r.add(Kind::mid, 1, "Mids", "Left alone: AMOUNT at 0 %");
              r.add(Kind::presence, 1, "Presence", "Broad bell -2.0 dB at 4.00 kHz, Q 0.8", true);
              r.add(Kind::subsonic, 1, "Subsonic", "High-pass at 22.0 Hz, 24 dB/oct");
          },
          "On: low end: low shelf -1.5 dB at 90 Hz; subsonic: high-pass at 22.0 Hz, 24 dB/oct. Each move brings a "
          "region back toward the House estimate; regions already in the typical zone stay flat." },
        { "eq on, every move taken out or left alone", 1,
          [](Rig& r) {
              r.plan.params.on[1] = true;
              // One move is dropped and the other left alone, so the module is on with nothing to
              // list. The sentence has to say so rather than end after "On:".
              r.add(Kind::presence, 1, "Presence", "Taken out: without it the level already sits inside the range",
                    true);
              r.add(Kind::mid, 1, "Mids", "Left alone: AMOUNT at 0 %");
          },
          "On, flat: none of its moves is in force (each was taken out or left alone: see its line)." },
        { "eq off", 1, [](Rig& r) { r.s.genre = 1; },
          "Off: every region already sits inside the typical zone of the Deep House estimate (its middle half), and "
          "nothing under 30 Hz needs a high-pass." },
        // Stereo
        { "stereo on", 5,
          [](Rig& r) {
              r.plan.params.on[5] = true;
              r.add(Kind::stereobass, 5, "Stereo bass", "Mono below 120 Hz");
              r.add(Kind::width, 5, "Stereo width", "Width mids 85 %");
          },
          "On: stereo bass: mono below 120 Hz; stereo width: width mids 85 %." },
        // In phase on average, as the width is judged: a part that cancels at
        // moments (a line of its own) is not denied.
        { "stereo off", 5,
          [](Rig& r) {
              // Only this band leaves the -45 dB default, and the sentence reports it rounded as
              // -21.3 dB. An equal average over the bass bands would come out far lower and hide
              // one wide band.
              r.full.sideOverMid[5] = -21.26f;
              // Bands 11 to 21 supply the correlation given for the mids and bands 22 to 28 the
              // one for the highs. Each range holds a single value, so its average is that same
              // value.
              for (int b = 11; b <= 21; ++b)
                  r.full.bandCorrelation[b] = 0.41f;
              for (int b = 22; b <= 28; ++b)
                  r.full.bandCorrelation[b] = 0.28f;
          },
          "Off: the bass is already centred (side -21.3 dB against the mid under 250 Hz) and the mids and highs are in "
          "phase on average (correlation 0.41 and 0.28), so neither needs narrowing or widening as a whole. Narrowing "
          "does not mend a part that cancels at moments: that is for the mix." },
        { "stereo on, its one move taken out", 5,
          [](Rig& r) {
              r.plan.params.on[5] = true;
              // Same situation as the flat EQ, but the wording speaks of neutral settings, since
              // "flat" would only suit an equaliser.
              r.add(Kind::stereobass, 5, "Stereo bass", "Mono below 120 Hz", true);
          },
          "On, at its neutral settings: none of its moves is in force (each was taken out or left alone: see its "
          "line)." },
        // Multiband
        { "multiband on", 3,
          [](Rig& r) {
              r.plan.params.on[3] = true;
              r.add(Kind::glue, 3, "Low-end glue", "Low band below 120 Hz at 2.0:1, 30 / 250 ms, about 1.0 dB");
          },
          "On: low-end glue: low band below 120 Hz at 2.0:1, 30 / 250 ms, about 1.0 dB." },
        { "multiband off, keep dynamics", 3, [](Rig& r) { r.s.recipes = Recipe::keepDynamics; },
          "Off: the KEEP DYNAMICS recipe leaves the dynamics to the limiter alone." },
        { "multiband off, clean style", 3, [](Rig&) {},
          "Off: low-end glue is for PUNCHY and DENSE masters (or the cleaner low end and loud and dense recipes); this "
          "one is CLEAN. The top spikes only 0.0 dB over the rest of the "
          "spectrum (a fast high band steps in above 4 "
          "dB)." },
        { "multiband off, clean style, the top's spikes under the rest", 3,
          [](Rig& r) {
              // The top's spikes shrink to 0.5 dB while the median of the rest stays at 3 dB, so
              // the excess is 0.5 - 3 = -2.5 dB. A negative excess gets its own wording, "2.5 dB
              // under", instead of a minus sign.
              for (int i = 25; i <= 28; ++i)
                  r.full.bandP98[i] = r.full.bandP50[i] + 0.5f;
          },
          "Off: low-end glue is for PUNCHY and DENSE masters (or the cleaner low end and loud and dense recipes); this "
          "one is CLEAN. The top's spikes stay 2.5 dB under the rest of the spectrum (a fast high band steps in above "
          "4 dB)." },
        { "multiband off, genre without glue, spiky top", 3,
          [](Rig& r) {
              r.s.genre = 5;
              // The style is DENSE, which would allow glue, so the refusal has to come from the
              // genre.
              r.s.style = 3;
              // Top spikes of 8 dB against a median of 3 dB give an excess of 5.0 dB. That is past
              // the 4 dB threshold, so the sentence goes on to tell how a fast high band can be
              // had.
              for (int i = 25; i <= 28; ++i)
                  r.full.bandP98[i] = r.full.bandP50[i] + 8.0f;
          },
          "Off: Electronica masters get no low-end glue. The top spikes 5.0 dB over the rest of the "
          "spectrum, past the "
          "4 dB where a fast high band could help; Lumentrace does that only in DENSE or with TAME HARSHNESS (or use "
          "PRESETS > Tame harsh highs on the MULTIBAND page)." },
        { "multiband off, glue applies, tame harshness", 3,
          [](Rig& r) {
              r.s.style = 2;
              // This recipe lowers the quoted threshold from 4 dB to 2 dB. The excess is 4.5 - 3 =
              // 1.5 dB, still under it. As PUNCHY allows glue, no glue reason comes first.
              r.s.recipes = Recipe::tameHarshness;
              for (int i = 25; i <= 28; ++i)
                  r.full.bandP98[i] = r.full.bandP50[i] + 4.5f;
          },
          "Off: The top spikes only 1.5 dB over the rest of the "
          "spectrum (a fast high band steps in above 2 dB)." },
        { "multiband kept off by the fit", 3,
          [](Rig& r) {
              r.s.fitted = true;
              r.s.basisName = "Gentle";
              // KEEP DYNAMICS has an "Off" sentence of its own, so this checks that the fit is
              // named ahead of it.
              r.s.recipes = Recipe::keepDynamics;
          },
          "Off in Gentle, kept off by the fit." },
        // Saturation
        { "saturation on", 4,
          [](Rig& r) {
              r.s.style = 1;
              r.plan.params.on[4] = true;
              r.add(Kind::colour, 4, "Colour", "Tape at 2.5 dB drive, level-matched");
          },
          "On: colour: tape at 2.5 dB drive, level-matched. Colour comes from the style (WARM), level-matched so it "
          "never just sounds louder." },
        { "saturation off, dense mix", 4,
          [](Rig& r) {
              r.s.style = 2;
              // Shown rounded to one decimal as 7.0 dB. PUNCHY is a style that does add colour, so
              // the density of the mix is the reason left to give.
              r.full.plr = 6.96f;
          },
          "Off: the mix is already dense (peak to loudness 7.0 dB), so the style's drive came out under 1 dB." },
        { "saturation off, amount", 4, [](Rig& r) { r.s.recipes = Recipe::warmth; },
          "Off: its AMOUNT is at 0 %." },
        { "saturation off, clean", 4, [](Rig&) {}, "Off: the CLEAN style adds no colour." },
        // Clipper
        { "clipper on", 6,
          [](Rig& r) {
              r.plan.params.on[6] = true;
              r.add(Kind::peaks, 6, "Drum peaks", "Clipper takes about 2.0 dB off the loudest peaks");
          },
          "On: drum peaks: clipper takes about 2.0 dB off the loudest peaks. Shaving the loudest drum peaks first "
          "means the limiter works less on them." },
        { "clipper off, quiet target", 6,
          [](Rig& r) {
              r.s.targetLufs = -14.0f;
              // The vinyl recipe is set while vinylTarget is not: the target of -14 LUFS, quieter
              // than -11.5, must still be the reason given.
              r.s.recipes = Recipe::vinylPrep;
          },
          "Off: it is only used for loud targets (-11.5 LUFS and louder); this target is -14.0 LUFS, so the limiter "
          "alone holds the peaks cleanly." },
        { "clipper off, vinyl", 6,
          [](Rig& r) {
              r.s.vinylTarget = true;
              // Both reasons hold, and the vinyl one is told before the recipe.
              r.s.recipes = Recipe::keepDynamics;
          },
          "Off: a vinyl master keeps its transients unclipped." },
        { "clipper off, keep dynamics", 6, [](Rig& r) { r.s.recipes = Recipe::keepDynamics; },
          "Off: the KEEP DYNAMICS recipe keeps the clipper out." },
        { "clipper off, genre", 6,
          [](Rig& r) {
              r.s.genre = 7;
              r.s.style = 3;
          },
          "Off: Ambient masters are not clipped." },
        { "clipper off, amount", 6, [](Rig& r) { r.s.style = 2; }, "Off: its AMOUNT is at 0 %." },
        { "clipper off, clean", 6, [](Rig&) {}, "Off: the CLEAN style leaves every peak to the limiter." },
        // Limiter
        { "limiter on", 7,
          [](Rig& r) {
              r.s.genre = 2;
              r.s.style = 2;
              r.plan.params.on[7] = true;
              // In order: gain, true-peak ceiling, release, adaptive share, look-ahead and channel
              // link, as the sentence reads them out.
              r.plan.params.li = { 6.3f, -1.0f, 70.0f, 55.0f, 1.2f, 85.0f };
              r.plan.landedLufs = -8.96f;
          },
          "Always on: it sets the loudness. GAIN +6.3 dB into it lands the master at -9.0 LUFS with true peaks held at "
          "-1.0 dBTP. Its character comes from Techno / PUNCHY: release 70 ms, adaptive 55 %, look-ahead 1.2 ms, "
          "link 85 %." },
        { "limiter on, held back, nothing landed", 7,
          [](Rig& r) {
              r.s.targetLufs = -7.0f;
              r.plan.params.on[7] = true;
              // A link of 100 % is left out of the sentence, whereas the 85 % of the case before
              // is named.
              r.plan.params.li = { 24.0f, -0.5f, 140.0f, 80.0f, 3.0f, 100.0f };
              r.plan.heldBack = true;
              r.plan.targetLufs = -7.0f;
              r.plan.landedLufs = -100.0f;
          },
          "Always on: it sets the loudness. GAIN +24.0 dB into it lands the master at -7.0 LUFS with true peaks held at "
          "-0.5 dBTP, 93.0 LU under the target because HOLD QUALITY stopped where more limiting would squash this mix. "
          "Its character comes from House / CLEAN: release 140 ms, adaptive 80 %, look-ahead 3.0 ms." },
        { "limiter kept off by the fit", 7,
          [](Rig& r) {
              r.s.fitted = true;
              r.s.basisName = "Vinyl";
          },
          "Off in Vinyl, kept off by the fit." },
        { "limiter off", 7,
          [](Rig& r) {
              // The bare "Off." is for a module the basis had on: "kept off by the fit" would be
              // untrue, and none of the other reasons applies to the limiter.
              r.s.fitted = true;
              r.s.params.on[7] = true; // on in the basis, yet off in the plan
          },
          "Off." },
        // Taken out by the solve for what it did to a figure: said so, not
        // put down to an AMOUNT nobody set.
        { "colour left out for the kick", 4,
          [](Rig& r) {
              r.s.style = 2;
              // Built by hand rather than through add, so the finding has no title. The sentence
              // quotes only its did text, with the first letter lowered after "Off:".
              Finding f;
              f.kind = Kind::colour;
              f.mod = 4;
              f.dropped = true;
              f.did = "Left out: it would push the kick's hits against the held bass further below its typical range";
              r.plan.findings.push_back(f);
          },
          "Off: left out: it would push the kick's hits against the held bass further below its typical range." },
        { "clipper taken out for the kick", 6,
          [](Rig& r) {
              r.s.style = 2;
              r.s.targetLufs = -9.0f;
              Finding f;
              f.kind = Kind::peaks;
              f.mod = 6;
              // Without this flag the PUNCHY style would lead to the sentence about AMOUNT, as in
              // the "clipper off, amount" case.
              f.dropped = true;
              f.did = "Taken out: it would push the kick's hits against the held bass below its typical range";
              r.plan.findings.push_back(f);
          },
          "Off: taken out: it would push the kick's hits against the held bass below its typical range." },
    };
    for (const auto& k : cases)
    {
        // A new Rig for each row keeps findings and settings from leaking into the next case.
        Rig r;
        k.setup(r);
        explainModules(r.c());
        // EXPECT rather than ASSERT lets the loop run on after a mismatch, so one run shows every
        // changed sentence, and the case name tells which row it was.
        EXPECT_EQ(r.plan.moduleWhy[static_cast<size_t>(k.module)], k.line) << k.name;
        // Modules 2 and 8 get no explanation, whatever the case sets up, so their entries must
        // stay empty.
        EXPECT_TRUE(r.plan.moduleWhy[2].isEmpty() && r.plan.moduleWhy[8].isEmpty());
    }
}

TEST(Explanations, StyleSentenceAndToneReference)
{
    Rig r;
    r.s.style = 2;
    EXPECT_EQ(r.c().styleWhy(), "Style: Punchy.");
    // Recipes are bit flags, so several can be combined. They are listed in lower case after the
    // style.
    r.s.recipes = Recipe::morePunch | Recipe::warmth;
    EXPECT_EQ(r.c().styleWhy(), "Style: Punchy; recipes: more punch, warmth.");

    SolveSettings s;
    s.genre = 3;
    s.useRef = true; // asked for, but no reference loaded
    // The genres' tonal figures are estimates: none stands on released tracks.
    EXPECT_EQ(toneRefOf(s), "the Dub Techno estimate");
    s.genre = 0;
    EXPECT_EQ(toneRefOf(s), "the House estimate");
    // The reference is named only now that it is both asked for and loaded. From here the genre no
    // longer matters to the wording.
    s.hasRef = true;
    EXPECT_EQ(toneRefOf(s), "the reference");
    s.genre = 40;
    // useRef is still true, so clearing hasRef alone must bring the genre estimate back.
    s.hasRef = false;
    EXPECT_EQ(toneRefOf(s), "the Breaks / Electro estimate");
    // A style that tilts the target is named with it: the same mix reads
    // against another shape under Punchy than under Clean.
    s.style = 2;
    EXPECT_EQ(toneRefOf(s), "the Breaks / Electro estimate as the Punchy style shapes it");
    s.style = 0;
    // With the style back at Clean, the recipe alone shapes the target and is named in the style's
    // place.
    s.recipes = Recipe::warmth;
    EXPECT_EQ(toneRefOf(s), "the Breaks / Electro estimate as the warmth recipe shapes it");
}

TEST(Explanations, SpikeExcessAndTopDeviation)
{
    Analysis a;
    for (int i = 0; i < kNumBands; ++i)
    {
        // The medians slope down by 1 dB per band while every peak sits 3 dB above its own median.
        // The excess must stay 0, because it compares those gaps and not the levels.
        a.bandP50[i] = -30.0f - static_cast<float>(i);
        a.bandP98[i] = a.bandP50[i] + 3.0f;
    }
    EXPECT_FLOAT_EQ(spikeExcess(a), 0.0f);
    // The top (6.3 to 12.5 kHz) spikes 4 dB more on average; the rest's
    // median is the mean of its 10th and 11th values.
    a.bandP98[25] += 2.0f;
    a.bandP98[26] += 2.0f;
    a.bandP98[27] += 6.0f;
    // The four top gaps are now 5, 5, 9 and 9 dB, 7 dB on average. Less the median of 3 dB, that
    // leaves the expected 4 dB.
    a.bandP98[28] += 6.0f;
    for (int i = 7; i <= 11; ++i)
        a.bandP98[i] += 1.0f; // 5 of 20 values higher: the median stays 3
    EXPECT_NEAR(spikeExcess(a), 4.0f, 1e-5f);
    for (int i = 12; i <= 14; ++i)
        a.bandP98[i] += 1.0f; // 10 values of 3, 8 of 4, 2 of 5: the median is 3.5
    // The top still averages 7 dB, but the 10th and 11th values are now 3 and 4, so 7 - 3.5 = 3.5.
    EXPECT_NEAR(spikeExcess(a), 3.5f, 1e-5f);

    SolveSettings s;
    s.genre = 4;
    s.style = 1;
    float t[kNumBands];
    toneTarget(s, t);
    Analysis b;
    // The mix follows the target's shape exactly, only 12 dB lower. The deviation must be 0, since
    // overall level is taken out before the comparison.
    for (int i = 0; i < kNumBands; ++i)
        b.bandLevel[i] = t[i] - 12.0f;
    EXPECT_NEAR(topDev(b, s), 0.0f, 1e-5f);
    // Raising the 16 kHz band alone gives the full 3 dB, not diluted by its neighbours.
    b.bandLevel[29] += 3.0f;
    EXPECT_NEAR(topDev(b, s), 3.0f, 1e-5f);
    // The range holds 19 bands, so 19 dB in one of them lifts the average by exactly 1 dB. The top
    // is measured against that average and falls from 3 dB to 2 dB without having changed itself.
    b.bandLevel[12] += 19.0f; // 100 Hz to 6.3 kHz rises by 1 dB on average
    EXPECT_NEAR(topDev(b, s), 2.0f, 1e-5f);
}

} // namespace
} // namespace lt
