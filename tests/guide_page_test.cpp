// The guide page: the five steps and the status sentence at every stage of
// the assistant, the glance panel, the module lines, the list with its
// groups, items, keys and scrolling, the drop overlays; screenshots of each
// fixture under build/screens/<fixture>/.

#include "ui/screen/GuideSteps.h"
#include "ui/screen/GuideTexts.h"
#include "ui/screen/Screen.h"
#include "ui/screen/ScreenGeometry.h"

#include "ui/Look.h"

#include "assistant/ListenHandover.h"

#include "support/PaintedText.h"
#include "support/PanelFixtures.h"
#include "support/ProcessorHarness.h"
#include "support/ScreenRig.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <memory>

using lt::ui::GuideStage;

namespace
{
// Builds the guide the tests pass in. The headline is part of several expected status texts (the
// verified and restored rows look for it), so rewording it here means rewording those rows too.
lt::Guide guideWith(std::initializer_list<lt::GuideItem> items)
{
    lt::Guide g;
    g.items = items;
    g.headline = "The master sits in the genre's range.";
    return g;
}

// Makes a bare item with the given state and group. The default findingIndex of -1 stands for an
// item with no finding behind it, which the MASTER step does not count as a change even when its
// state is fixed. The title carries state and index to tell items apart in output: itemOf(2, 0, 1)
// is "Item 2.1".
lt::GuideItem itemOf(int state, int group, int findingIndex = -1)
{
    lt::GuideItem i;
    i.state = state;
    i.group = group;
    i.findingIndex = findingIndex;
    i.title = "Item " + juce::String(state) + "." + juce::String(findingIndex);
    return i;
}

// A screen already set to the guide, which is page -1; module pages use the module's own index.
// Tests change the processor, the screen's analysis or its guide directly and then call paint(),
// which fills the hit areas and heights they read.
struct Rig : lt::test::ScreenRig
{
    Rig() : ScreenRig(Glass::on) { screen->page = -1; }
    ~Rig()
    {
        // The screen goes before the processor releases its resources, because it reads the
        // processor while it refreshes and paints.
        screen.reset();
        proc->releaseResources();
    }
    lt::ui::Screen& s() { return *screen; }
    // A measured mix without any of the assistant's work running.
    void measured()
    {
        // Two separate flags: the assistant's atomic one and the screen's own copy of the
        // analysis. Both are set so that the list leaves its introduction and the glance panel has
        // a mix to show. GlanceColumnScale sets them apart on purpose to get the panel without the
        // list.
        proc->assistant.analysisValid.store(true);
        screen->analysis.valid = true;
    }
};

juce::Colour pixel(const juce::Image& im, float x, float y)
{
    // The cast drops the fraction, so a point inside a pixel reads that pixel: x = 584.9 reads
    // column 584.
    return im.getPixelAt(static_cast<int>(x), static_cast<int>(y));
}
} // namespace

// Every stage of the assistant: the five steps' states and sub-texts and the
// status sentence with its colour.
TEST(GuidePage, StepsAndStatusAtEveryStage)
{
    // One stage of the assistant and what the page must say there. set runs on a default
    // GuideStage, so a row lists just the fields that differ from a fresh instance, and rows
    // cannot influence one another.
    struct Row
    {
        const char* what;
        std::function<void(GuideStage&)> set;
        // As the rows use them: 0 is a step not reached, 1 one under way or waiting its turn, 2
        // done, 3 one that needs the user (open the mix again, play it again), and 4 a check that
        // passed but was held short of the loudness target.
        int states[5];
        const char* subs[5]; // nullptr: not checked
        // -1 means the step has no progress to show, which differs from 0.0, a step that has begun
        // and stands at nought. The rows for very short captures expect 0.0 for that reason.
        float progress[5];
        const char* status;  // its beginning
        juce::Colour colour;
    };
    // A measured House mix from a file, with its audio in memory and no check yet. Rows must call
    // it before their own settings, since it would overwrite them: the restored rows, for example,
    // turn haveCapture off again afterwards.
    auto base = [](GuideStage& s) {
        s.analysisValid = true;
        s.haveCapture = true;
        s.mixFileName = "night drive mix.wav";
        s.genre = 0;
        s.genreNote = "House, from the mix's tempo and balance. Not right? Choose another in GENRE. More words.";
    };
    // The rows that call base capture it by reference, which holds because the lambda outlives the
    // array. Several rows differ from a neighbour in one or two fields, so a failure in one of a
    // pair points at the field that decides between their texts.
    const Row rows[] = {
        { "before any mix", [](GuideStage& s) { s.on[7] = true; }, { 0, 0, 0, 0, 0 },
          { "open it or drop it here", "tone, level, stereo, problems", "builds a chain for the track",
            "the whole track, through it", "listen, compare, adjust" },
          { -1, -1, -1, -1, -1 }, "Nothing has been changed yet: only the limiter is on", lt::ui::ink::lcdDim },
        { "listening, no sound yet", [](GuideStage& s) { s.jobState = 1; }, { 1, 0, 0, 0, 0 },
          { "play it from the start", nullptr, nullptr, nullptr, nullptr }, { -1, -1, -1, -1, -1 },
          "LISTEN is waiting: play the track from the start in your DAW.", lt::ui::ink::lcdAmber },
        { "listening, hearing it",
          [](GuideStage& s) {
              // Once captureStarted is set the sub-text shows the length heard, worked out from
              // the sample count: 44100 * 65 samples at 44100 Hz are 65 s, shown as 1:05. Without
              // it the step still asks the user to press play, as in the row before.
              s.jobState = 1;
              s.captureStarted = true;
              s.captureCount = 44100 * 65;
              s.sampleRate = 44100.0;
          },
          { 1, 0, 0, 0, 0 }, { "hearing 1:05", nullptr, nullptr, nullptr, nullptr }, { -1, -1, -1, -1, -1 },
          "Listening to your DAW's playback. It stops by itself", lt::ui::ink::lcdAmber },
        { "listening for a reference",
          [](GuideStage& s) {
              // The same running job with listenRef set is not about the mix, so the first step
              // stays at 0 and the status is the one from before any mix. Module 7, the limiter,
              // is on because the words "Nothing has been changed yet" belong to a chain with just
              // the limiter running.
              s.jobState = 1;
              s.listenRef = true;
              s.on[7] = true;
          },
          { 0, 0, 0, 0, 0 }, { "open it or drop it here", nullptr, nullptr, nullptr, nullptr },
          { -1, -1, -1, -1, -1 }, "Nothing has been changed yet", lt::ui::ink::lcdDim },
        { "reading 42 %",
          [](GuideStage& s) {
              // workStage is what moves the steps along: 1 reads the file, 2 measures, 3 builds
              // and 4 checks. The progress appears twice, as a rounded percentage in the sub-text
              // and unrounded in the step's progress.
              s.workStage = 1;
              s.progress = 0.42f;
              s.mixFileName = "night drive mix.wav";
          },
          { 1, 0, 0, 0, 0 }, { "reading 42 %", nullptr, nullptr, nullptr, nullptr }, { 0.42f, -1, -1, -1, -1 },
          "Reading night drive mix.wav into memory. Nothing is changed yet.", lt::ui::ink::lcdAmber },
        { "measuring",
          [](GuideStage& s) {
              // Pins the rounding: 0.675 is 67.5 %, shown as 68 %, while the step's progress keeps
              // 0.675.
              s.workStage = 2;
              s.progress = 0.675f;
              s.genre = 2;
          },
          { 0, 1, 0, 0, 0 }, { nullptr, "measuring 68 %", nullptr, nullptr, nullptr }, { -1, 0.675f, -1, -1, -1 },
          "Measuring the whole track: loudness, the balance in 31 bands", lt::ui::ink::lcdAmber },
        { "measuring 8 s LISTEN heard, the mix before it played whole",
          [&](GuideStage& s) {
              // Two lengths are in play. heardSec and heardWhole describe the mix played before
              // (301 s, so "played: 5:01"), while measuringPartSec is the piece being measured now
              // (8.4 s, so "8 s"). As the earlier analysis is still valid, the first and third
              // steps stay done while the second runs again.
              base(s);
              s.mixFileName = {};
              s.heardWhole = true;
              s.heardSec = 301.0f;
              s.workStage = 2;
              s.progress = 0.25f;
              s.measuringPartSec = 8.4f;
          },
          { 2, 1, 2, 1, 0 }, { "played: 5:01", "measuring 25 %", nullptr, nullptr, nullptr },
          { -1, 0.25f, -1, -1, -1 },
          "Measuring the 8 s heard: loudness, the balance in 31 bands, stereo, rings and the kick, then every second "
          "split into held and hit sound, to compare with the House estimate.",
          lt::ui::ink::lcdAmber },
        { "measuring a capture cut at once",
          [](GuideStage& s) {
              // Under a second or so the length needs a decimal: 0.34 s reads "0.3 s", whereas 8.4
              // s above reads "8 s". Whole seconds would have turned this one into "0 s".
              s.workStage = 2;
              s.measuringPartSec = 0.34f;
          },
          { 0, 1, 0, 0, 0 }, { nullptr, "measuring 0 %", nullptr, nullptr, nullptr }, { -1, 0.0f, -1, -1, -1 },
          "Measuring the 0.3 s heard: loudness,", lt::ui::ink::lcdAmber },
        { "measuring a capture of a few samples",
          [](GuideStage& s) {
              // 512 samples at 48 kHz last about 0.011 s, which would read "0.0 s" even with a
              // decimal, so the sentence must drop the figure and say "what LISTEN heard" instead.
              s.workStage = 2;
              s.measuringPartSec = 512.0f / 48000.0f;
          },
          { 0, 1, 0, 0, 0 }, { nullptr, "measuring 0 %", nullptr, nullptr, nullptr }, { -1, 0.0f, -1, -1, -1 },
          "Measuring what LISTEN heard: loudness,", lt::ui::ink::lcdAmber },
        { "building",
          [&](GuideStage& s) {
              // While the chain is being built the check already counts as pending, so the fourth
              // step is in state 1 with "waiting for the master" but has no progress. The expected
              // status stops at "Not right?", so how much of the genre note follows is left open
              // here.
              base(s);
              s.workStage = 3;
          },
          { 2, 2, 1, 1, 0 },
          { "night drive mix.wav", nullptr, "choosing the modules", "waiting for the master", nullptr },
          { -1, -1, -1, -1, -1 },
          "Building the master for House: each module is tried on the loudest part of the track and kept only where "
          "its own measurement gets better. House, from the mix's tempo and balance. Not right?",
          lt::ui::ink::lcdAmber },
        { "checking",
          [&](GuideStage& s) {
              // The time played is progress times heardSec: 0.25 * 240 s is 60 s, shown as 1:00
              // out of 4:00. The same 4:00 is named again in the status.
              base(s);
              s.workStage = 4;
              s.progress = 0.25f;
              s.heardSec = 240.0f;
          },
          { 2, 2, 2, 1, 0 }, { nullptr, nullptr, nullptr, "playing it through 1:00 / 4:00", nullptr },
          { -1, -1, -1, 0.25f, -1 },
          "The master is built and playing now. Checking it on the whole 4:00 track", lt::ui::ink::lcdAmber },
        { "changed after a hand move",
          [&](GuideStage& s) {
              // verified together with verifyPending means that a finished check no longer fits
              // the sound. The pending flag must win: the fourth step falls back to 1 and the last
              // one to 0, instead of offering the old figures and the A/B comparison.
              base(s);
              s.verified = true;
              s.verifyPending = true;
          },
          { 2, 2, 2, 1, 0 }, { nullptr, nullptr, nullptr, "again after your change", "listen, compare, adjust" },
          { -1, -1, -1, -1, -1 }, "You changed something: the master no longer matches the last check.",
          lt::ui::ink::lcdAmber },
        { "restored without the file",
          [&](GuideStage& s) {
              // With no audio in memory and no check done, the fourth step cannot run by itself
              // and turns to 3. The file name is kept, and that decides the advice: a mix from a
              // file is to be opened again, not played.
              base(s);
              s.haveCapture = false;
          },
          { 2, 2, 2, 3, 0 }, { "night drive mix.wav", nullptr, nullptr, "open the mix again to check", nullptr },
          { -1, -1, -1, -1, -1 },
          "Built from the saved measurements (the mix file is not in memory). Open the mix again to check the master "
          "on the whole track. The master sits in the genre's range.",
          lt::ui::ink::lcdDim },
        // A mix LISTEN heard: its audio is not saved with the session.
        { "heard, restored before its check",
          [&](GuideStage& s) {
              // Without a file name the advice changes to playing the track again with LISTEN.
              // heardWhole is left unset, so the length is given as "93 s heard" (93.4 rounded)
              // and not in the "played: 1:33" form used for a track heard whole.
              base(s);
              s.haveCapture = false;
              s.mixFileName = {};
              s.heardSec = 93.4f;
          },
          { 2, 2, 2, 3, 0 }, { "93 s heard", nullptr, nullptr, "play it again with LISTEN", nullptr },
          { -1, -1, -1, -1, -1 },
          "Built from the saved measurements (what LISTEN heard is not saved with the session). Play the track again "
          "with LISTEN to check the master on it. The master sits in the genre's range.",
          lt::ui::ink::lcdDim },
        { "heard, restored with its check",
          [&](GuideStage& s) {
              // A check that was saved stays good without the audio, so the fourth and fifth steps
              // are done. The figures are rounded to one decimal: -8.96 becomes -9.0 LUFS and
              // -1.04 becomes -1.0 dBTP.
              base(s);
              s.haveCapture = false;
              s.mixFileName = {};
              s.heardWhole = true;
              s.heardSec = 301.0f;
              s.verified = true;
              s.verifiedLufs = -8.96f;
              s.verifiedPeak = -1.04f;
          },
          { 2, 2, 2, 2, 2 }, { "played: 5:01", nullptr, nullptr, "-9.0 LUFS, -1.0 dBTP", "compare with A/B" },
          { -1, -1, -1, -1, -1 },
          "The master sits in the genre's range. Everything marked FIXED or STYLE is applied and is what you hear now. "
          "Compare with A/B, then change anything: click a line for its controls. This is the check saved with the "
          "session: to check a change, play the track again with LISTEN.",
          lt::ui::ink::good },
        { "heard, restored, then changed",
          [&](GuideStage& s) {
              // The case of a hand move again, but with no audio to check it on. The fourth step
              // is therefore 3, which asks the user to act, and not 1, which would promise a check
              // that cannot start.
              base(s);
              s.haveCapture = false;
              s.mixFileName = {};
              s.heardWhole = true;
              s.heardSec = 301.0f;
              s.verified = true;
              s.verifyPending = true;
          },
          { 2, 2, 2, 3, 0 }, { nullptr, nullptr, nullptr, "play it again with LISTEN", "listen, compare, adjust" },
          { -1, -1, -1, -1, -1 },
          "You changed something: the master no longer matches the check saved with this session. What LISTEN heard "
          "is not saved with the session: play the track again with LISTEN to check it again.",
          lt::ui::ink::lcdAmber },
        { "verified",
          [&](GuideStage& s) {
              base(s);
              s.verified = true;
              s.verifiedLufs = -8.96f;
              s.verifiedPeak = -1.04f;
          },
          { 2, 2, 2, 2, 2 }, { nullptr, nullptr, nullptr, "-9.0 LUFS, -1.0 dBTP", "compare with A/B" },
          { -1, -1, -1, -1, -1 }, "The master sits in the genre's range. Everything marked FIXED or STYLE is applied",
          lt::ui::ink::good },
        { "verified, held short of its target",
          [&](GuideStage& s) {
              // A master held back still counts as verified and keeps the good colour. Just the
              // fourth step differs: state 4, and the distance to the target in place of the true
              // peak. Here -16.1 LUFS held 6.1 LU under means a target of -10.0 LUFS.
              base(s);
              s.verified = true;
              s.verifiedLufs = -16.1f;
              s.verifiedPeak = -1.0f;
              s.verifiedHeld = true;
              s.heldLu = 6.1f;
          },
          { 2, 2, 2, 4, 2 }, { nullptr, nullptr, nullptr, "-16.1 LUFS, held 6.1 LU under", "compare with A/B" },
          { -1, -1, -1, -1, -1 }, "The master sits in the genre's range.", lt::ui::ink::good },
        { "the self-check halved a move, building again",
          [&](GuideStage& s) {
              // verifyPending is set here too, but a non-empty selfHalved shows that the move was
              // not the user's, so the text must say "again after the halving" and not "again
              // after your change". rebuilding with workStage 3 also puts the third step back to 1
              // although a master exists.
              base(s);
              s.verified = true;
              s.verifyPending = true;
              s.rebuilding = true;
              s.workStage = 3;
              s.selfHalved = { "Low mids" };
              s.selfWorse = { "Muddy low mids" };
          },
          { 2, 2, 1, 1, 0 }, { nullptr, nullptr, "choosing the modules", "again after the halving",
                               "listen, compare, adjust" },
          { -1, -1, -1, -1, -1 },
          "Lumentrace halved its \"Low mids\" correction itself: building the master again with it at 50 % (at 100 % "
          "it made \"Muddy low mids\" worse on the master), then checking it on the whole track.",
          lt::ui::ink::lcdAmber },
        { "the self-check halved two moves, checking again",
          [&](GuideStage& s) {
              // Two names switch the sentence to the plural ("corrections", "they made") and join
              // them with "and". The chain is built already, so this is stage 4: 0.5 * 260 s gives
              // 2:10 of 4:20.
              base(s);
              s.verified = true;
              s.verifyPending = true;
              s.workStage = 4;
              s.progress = 0.5f;
              s.heardSec = 260.0f;
              s.selfHalved = { "Low mids", "Presence" };
              s.selfWorse = { "Muddy low mids", "Harsh hats" };
          },
          { 2, 2, 2, 1, 0 }, { nullptr, nullptr, nullptr, "playing it through 2:10 / 4:20", nullptr },
          { -1, -1, -1, 0.5f, -1 },
          "Lumentrace halved its \"Low mids\" and \"Presence\" corrections itself: checking again on the whole track "
          "(at 100 % they made \"Muddy low mids\" and \"Harsh hats\" worse on the master). The lines below update "
          "when it is done.",
          lt::ui::ink::lcdAmber },
        { "a new mix measured after another",
          [&](GuideStage& s) {
              // The old mix's results are withdrawn while the new one is on its way. mixArriving
              // lets the first step count as done under arrivingName although there is no
              // mixFileName yet, and the steps after the measuring return to 0 with their
              // introductory texts instead of showing the previous master.
              base(s);
              s.analysisValid = false;
              s.haveCapture = false;
              s.mixFileName = {};
              s.mixArriving = true;
              s.arrivingName = "second mix.wav";
              s.workStage = 2;
              s.progress = 0.3f;
          },
          { 2, 1, 0, 0, 0 }, { "second mix.wav", "measuring 30 %", "builds a chain for the track",
                               "the whole track, through it", "listen, compare, adjust" },
          { -1, 0.3f, -1, -1, -1 }, "Measuring the whole track", lt::ui::ink::lcdAmber },
        { "played whole, no file name",
          [&](GuideStage& s) {
              // The name has to be cleared after base, since the first step shows a file name when
              // there is one and falls back on the length played otherwise.
              base(s);
              s.mixFileName = {};
              s.heardWhole = true;
              s.heardSec = 301.0f;
              s.verified = true;
          },
          { 2, 2, 2, 2, 2 }, { "played: 5:01", nullptr, nullptr, nullptr, nullptr }, { -1, -1, -1, -1, -1 },
          "The master sits", lt::ui::ink::good },
    };
    const lt::Guide guide = guideWith({});
    for (const Row& r : rows)
    {
        // Made anew for each row, so that a flag set by one row cannot leak into the next.
        GuideStage s;
        r.set(s);
        const auto steps = lt::ui::guideSteps(s, guide);
        for (int j = 0; j < 5; ++j)
        {
            const auto& st = steps[static_cast<size_t>(j)];
            EXPECT_EQ(st.title, lt::ui::kStepTitles[j]);
            EXPECT_EQ(st.state, r.states[j]) << r.what << " step " << j;
            // A null sub would be an invalid string to compare with, so it doubles as the mark for
            // a text that the row does not care about.
            if (r.subs[j] != nullptr)
            {
                EXPECT_EQ(st.sub, r.subs[j]) << r.what << " step " << j;
            }
            EXPECT_FLOAT_EQ(st.progress, r.progress[j]) << r.what << " step " << j;
        }
        const auto status = lt::ui::guideStatus(s, guide);
        // Compared by its beginning, so a row may stop where the wording no longer depends on the
        // stage. Long rows quote more because the later sentences are what they are about.
        EXPECT_TRUE(status.text.startsWith(r.status)) << r.what << ": " << status.text;
        EXPECT_EQ(status.colour, r.colour) << r.what;
    }
}

// Before any mix, the status sentence tells the chain in force as it plays:
// a host that restores its own parameter values without the session's state
// (one that dropped a damaged chunk) leaves modules on that Lumentrace never
// set, and the sentence names them with the LIMITER's GAIN instead of saying
// only the limiter is on. Screenshot: build/screens/no-mix/guide-host-chain.png.
TEST(GuidePage, BeforeAnyMixTheStatusNamesTheChainInForce)
{
    // Here the whole sentence is compared, unlike the prefixes in the test above: the wrong claim
    // could sit anywhere in it.
    struct Row
    {
        const char* what;
        std::vector<int> on;
        float gain;
        const char* status;
    };
    // The first two rows differ in the gain alone. With the limiter at 0 dB the chain is the fresh
    // one; at +4.9 dB somebody has set it, so the sentence has to name it and its gain. Modules
    // are listed in chain order with "and" before the last: 1, 2, 5, 7 reads EQ, SCULPTOR, STEREO
    // and LIMITER.
    const Row rows[] = {
        { "the fresh chain", { 7 }, 0.0f,
          "Nothing has been changed yet: only the limiter is on, holding the peaks under the ceiling. Open your mix "
          "(or drop it here) and Lumentrace does the rest, explaining every step." },
        { "the limiter raised", { 7 }, 4.9f,
          "Lumentrace has changed nothing yet. On now, as set by you or your DAW: LIMITER (GAIN +4.9 dB). Open your "
          "mix (or drop it here) and Lumentrace does the rest, explaining every step." },
        { "a chain the host restored", { 1, 2, 5, 7 }, 4.9f,
          "Lumentrace has changed nothing yet. On now, as set by you or your DAW: EQ, SCULPTOR, STEREO and LIMITER "
          "(GAIN +4.9 dB). Open your mix (or drop it here) and Lumentrace does the rest, explaining every step." },
        { "everything off", {}, 0.0f,
          "Lumentrace has changed nothing yet. Every module is off (set by you or your DAW): the track plays through "
          "unchanged. Open your mix (or drop it here) and Lumentrace does the rest, explaining every step." },
    };
    for (const Row& r : rows)
    {
        // A default stage has its modules off, which the last row relies on by switching nothing
        // on.
        GuideStage s;
        for (int m : r.on)
            s.on[m] = true;
        s.limiterGain = r.gain;
        EXPECT_EQ(lt::ui::guideStatus(s, guideWith({})).text, r.status) << r.what;
    }

    // The host sets its values on a fresh instance, as after a chunk it dropped.
    lt::test::PanelFixture fx(lt::test::PanelState::noMix);
    // The parameters are set directly, without the assistant taking part, just as a host does when
    // it restores its own values. The limiter's switch is not in the list because a fresh instance
    // already has it on; the checks below expect module 7 on as well.
    for (const char* id : { "eq_on", "sc_on", "st_on" })
        lt::test::setParam(*fx.proc, id, 1.0f);
    lt::test::setParam(*fx.proc, "li_gain", 4.9f);
    fx.tick(15); // the guide is built again within 400 ms
    // The module lines are of the chain in force too.
    for (int m : { 1, 2, 5, 7 })
    {
        EXPECT_TRUE(fx.panel->screen.guide.modules[m].on) << m;
        EXPECT_TRUE(fx.panel->screen.guide.modules[m].line.startsWith("On")) << m;
    }
    auto& s = fx.panel->screen;
    s.page = -1;
    const auto image = lt::test::paintToImage(s);
    lt::test::saveScreen(image, "no-mix/guide-host-chain");
    // The sentence is worked out from the stage and guide the screen holds, so this checks that
    // the parameters reached shownStage. The painted text is checked separately below, since a
    // right sentence that never gets drawn would pass here.
    const juce::String status = lt::ui::guideStatus(s.shownStage, s.guide).text;
    EXPECT_FALSE(status.contains("only the limiter is on")) << status.toStdString();
    EXPECT_TRUE(status.contains("EQ, SCULPTOR, STEREO and LIMITER (GAIN +4.9 dB)")) << status.toStdString();
    EXPECT_TRUE(lt::test::paintedText(lt::test::paintedLines(s)).contains("Lumentrace has changed nothing yet"));
}

// While a mix is measured, the status names what it is compared with by
// where the genre's figures come from: released tracks only when they are.
TEST(GuidePage, MeasuringNamesTheGenresFiguresByTheirSource)
{
    // Counts the genres that took the estimate branch. Without the check after the loop, a table
    // in which each genre counted as released would skip that branch and the test would pass
    // having shown nothing about estimates.
    int estimates = 0;
    for (int g = 0; g < lt::kNumGenres; ++g)
    {
        GuideStage s;
        s.workStage = 2;
        s.genre = g;
        const juce::String text = lt::ui::guideStatus(s, guideWith({})).text;
        const lt::FigureSource source = lt::matchSource(g);
        const juce::String name = lt::kGenreNames[g];
        // The expected wording comes from the figure source itself, so the test follows the table
        // when a genre gains tracks. The checks for estimates below are written out by hand, so
        // that a mistake in words() is not simply compared with itself.
        EXPECT_TRUE(text.endsWith("to compare with " + source.words() + ".")) << text;
        if (!source.released)
        {
            ++estimates;
            EXPECT_FALSE(text.contains("released " + name)) << text;
            EXPECT_TRUE(text.contains("estimate")) << text;
        }
    }
    EXPECT_GE(estimates, 1) << "House, for one, is an estimate";
}

// YOUR EARS and the accent bar follow what is left for the user; MASTER
// counts the changes the master made.
TEST(GuidePage, WhatIsLeftAndWhatChanged)
{
    // A verified master with two modules on, the state in which the last step can speak of what is
    // left. The two counts add up in its sub-text (1 + 1 gives "2 for you"), while the colour
    // depends on which of them is set.
    GuideStage s;
    s.analysisValid = s.haveCapture = s.verified = true;
    s.on[7] = s.on[1] = true;
    lt::Guide g = guideWith({});
    g.counts[lt::GuideCount::yourMix] = 1;
    g.counts[lt::GuideCount::fromMaster] = 1;
    auto steps = lt::ui::guideSteps(s, g);
    EXPECT_EQ(steps[4].state, 3);
    EXPECT_EQ(steps[4].sub, "2 for you, then A/B");
    EXPECT_EQ(lt::ui::guideStatus(s, g).colour, lt::ui::ink::cut);
    // With nothing left that comes from the master, the colour softens from cut to amber, though
    // one point in the user's own mix remains. A problem the master causes outranks one that was
    // in the mix already.
    g.counts[lt::GuideCount::fromMaster] = 0;
    EXPECT_EQ(lt::ui::guideStatus(s, g).colour, lt::ui::ink::lcdAmber);
    EXPECT_EQ(lt::ui::guideSteps(s, g)[4].sub, "1 for you, then A/B");

    // This item has no finding (index -1) but carries fixAuto, and that alone makes it count as a
    // change. The plain fixed item with index -1 in the rows below does not count.
    lt::GuideItem autoFix = itemOf(lt::GuideState::style, 1);
    autoFix.fixAuto = true;
    struct Row
    {
        lt::Guide guide;
        const char* sub;
    };
    // What counts as a change is an item in state fixed, partly, checking or style that has a
    // finding or is marked fixAuto. In the third row six items give one change: yourMix,
    // available, fromMaster and note are not changes, and the last fixed item has no finding.
    const Row rows[] = {
        { guideWith({}), "0 changes, 2 modules on" },
        { guideWith({ itemOf(lt::GuideState::fixed, 0, 0) }), "1 change, 2 modules on" },
        { guideWith({ itemOf(lt::GuideState::fixed, 0, 0), itemOf(lt::GuideState::yourMix, 2, 1),
                      itemOf(lt::GuideState::available, 3, 2), itemOf(lt::GuideState::fromMaster, 2, 3),
                      itemOf(lt::GuideState::note, 4, 4), itemOf(lt::GuideState::fixed, 0, -1) }),
          "1 change, 2 modules on" },
        { guideWith({ itemOf(lt::GuideState::partly, 0, 0), autoFix }), "2 changes, 2 modules on" },
        { guideWith({ itemOf(lt::GuideState::checking, 0, 0), itemOf(lt::GuideState::style, 1, 1),
                      itemOf(lt::GuideState::fixed, 0, 2) }),
          "3 changes, 2 modules on" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(lt::ui::guideSteps(s, r.guide)[2].sub, r.sub);

    // The modules on, in the singular for one.
    struct On
    {
        int count;
        const char* sub;
    };
    for (const On& o : { On { 0, "0 changes, 0 modules on" }, On { 1, "0 changes, 1 module on" },
                         On { 9, "0 changes, 9 modules on" } })
    {
        // Writes each switch, on or off, so the modules left on by the earlier part of the test do
        // not add to the count.
        for (int m = 0; m < lt::kNumModules; ++m)
            s.on[m] = m < o.count;
        EXPECT_EQ(lt::ui::guideSteps(s, guideWith({}))[2].sub, o.sub);
    }
}

// A genre with few tracks behind it is an estimate; the typical boxes fade
// only when the tonal balance has few tracks too.
TEST(GuidePage, GenreEstimateAndTypicalBoxes)
{
    // A copy of the built-in table that the test may edit. Its address is handed to guideSteps and
    // later to the screen, so the vector must not grow or go away while they use it.
    std::vector<lt::StandardRow> stats(lt::kStandards, lt::kStandards + lt::kNumGenres);
    GuideStage s;
    s.analysisValid = true;
    s.genre = 4;
    // Both counts have to be high enough before the text may claim released tracks. With 112 and
    // 112 it does; lowering either one, tracks to 24 or tonalTracks to 0, turns it into an
    // estimate.
    stats[4].tracks = 112;
    stats[4].tonalTracks = 112;
    EXPECT_EQ(lt::ui::guideSteps(s, {}, stats.data())[1].sub, "vs 112 released Minimal");
    stats[4].tracks = 24;
    EXPECT_EQ(lt::ui::guideSteps(s, {}, stats.data())[1].sub, "vs Minimal (estimate)");
    // Published loudness over an estimated tonal balance claims no tracks
    // either: the mix is measured against both.
    stats[4].tracks = 112;
    stats[4].tonalTracks = 0;
    EXPECT_EQ(lt::ui::guideSteps(s, {}, stats.data())[1].sub, "vs Minimal (estimate)");
    s.genre = 7;
    // Called without the third argument, so this reads the default figures and not the edited
    // copy.
    EXPECT_EQ(lt::ui::guideSteps(s, {})[1].sub, "vs Ambient (estimate)");
    s.genre = 4;

    // Declared after stats and so destroyed before it, which keeps the guideStats pointer valid
    // for the whole life of the screen.
    Rig rig;
    rig.s().guideStats = stats.data();
    // Paints the glance panel for a given number of tonal tracks and returns how bright the
    // typical box of the first column is. The number of tracks is left as it stands, so the caller
    // can vary the two counts one at a time.
    auto box = [&](int tonal) {
        stats[4].tonalTracks = tonal;
        for (auto& r : stats)
            for (auto& region : r.region)
            {
                // The same five levels go into each region of each genre, so the boxes stand in
                // the same place in each picture and a difference in brightness can come from
                // fading alone.
                const float p[5] = { -30.0f, -25.0f, -20.0f, -15.0f, -10.0f };
                std::copy(p, p + 5, region);
            }
        {
            // The genre is shared with the assistant's own work, so it is written under the
            // results lock. The inner block ends the lock before painting starts.
            const lt::ResultsLock::ScopedLockType lock(rig.proc->assistant.resultsLock);
            rig.proc->assistant.settings.genre = 4;
        }
        const auto im = rig.paint();
        // The panel's 284 px are split into six columns of about 47.3 px, so a twelfth, about 23.7
        // px, leads to the middle of the first: 629.7. The patch runs from x = 625 to 633 and y =
        // 170 to 182, around y = 176, where the middle level of the five is drawn.
        const float cx = 606.0f + (904.0f - 620.0f) / 12.0f;
        return lt::test::meanLuminance(im, { static_cast<int>(cx) - 4, 170, 8, 12 });
    };
    // The initialisers run from left to right, so 25 and 24 tonal tracks are painted with 112
    // tracks behind the genre, and the last with 200. The limit lies between 24 and 25, and
    // raising tracks alone must not bring the box back to full strength.
    const float lit = box(25), faint = box(24), tracksOnly = [&] {
        stats[4].tracks = 200;
        return box(24);
    }();
    EXPECT_GT(lit, faint + 5.0f);
    EXPECT_NEAR(tracksOnly, faint, 0.5f);
}

// Levels outside the genre's range are drawn at the ends of the column.
TEST(GuidePage, GlanceColumnScale)
{
    const float p[5] = { -30.0f, -26.0f, -22.0f, -18.0f, -14.0f }; // spread 16: 11 dB each way
    struct Row
    {
        float level, y;
    };
    // The middle level sits at y = 176, and the column reaches 28 px each way. With 11 dB each
    // way, -11 dB is 11 dB above the middle and lands on the top end, 148; -16.5 dB is half of
    // that, so 14 px up at 162. Levels far outside, 40 and -200, stop at the ends.
    const Row rows[] = { { -22.0f, 176.0f }, { -11.0f, 148.0f }, { -33.0f, 204.0f }, { 40.0f, 148.0f },
                         { -200.0f, 204.0f }, { -16.5f, 162.0f } };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(lt::ui::glanceY(p, r.level), r.y) << r.level;
    // A spread of 2 dB would blow small differences up to the full column, so the scale stops at 6
    // dB each way: -17 is 3 dB over the middle, half of 6, and so 14 px up at 162.
    const float narrow[5] = { -21.0f, -20.5f, -20.0f, -19.5f, -19.0f }; // at least 6 dB each way
    EXPECT_FLOAT_EQ(lt::ui::glanceY(narrow, -17.0f), 162.0f);

    // Painted: the mix's marker top edge at 146 far above, 202 far below.
    Rig rig;
    rig.s().analysis.valid = true;
    // Five regions go far above the range and the last far below it, which lets one picture cover
    // both ends. Columns 0 and 5 are the ones looked at.
    for (auto& v : rig.s().analysis.regionLevel)
        v = 60.0f;
    rig.s().analysis.regionLevel[5] = -150.0f;
    rig.proc->assistant.analysisValid.store(false); // the list stays on its introduction
    const auto im = rig.paint();
    const float c = (904.0f - 620.0f) / 6.0f;
    for (int j : { 0, 5 })
    {
        // Column centres come from c = 47.3 px: about 629.7 for column 0 and 866.3 for column 5.
        // The marker's top edge lies 2 px above the clamped level, so 148 gives 146 and 204 gives
        // 202.
        const float cx = 606.0f + c * static_cast<float>(j) + c / 2.0f;
        const float top = j == 0 ? 146.0f : 202.0f;
        // A patch one pixel high on the edge must be bright and the one directly above it dark.
        // Together they fix the edge to the exact pixel, which a taller patch would not.
        EXPECT_GT(lt::test::meanLuminance(im, { static_cast<int>(cx) - 10, static_cast<int>(top), 3, 1 }), 150.0f)
            << j;
        EXPECT_LT(lt::test::meanLuminance(im, { static_cast<int>(cx) - 10, static_cast<int>(top) - 1, 3, 1 }), 60.0f)
            << j;
    }
}

TEST(GuidePage, ModuleLinesAndTexts)
{
    // The label up to the first ": " is dropped, since the module's name already stands beside the
    // line. Just the first one goes ("A: b: c" keeps "b: c"), and a line with nothing after its
    // label is left whole so that it does not turn out empty.
    EXPECT_EQ(lt::ui::moduleLineText("EQ: two broad moves, 1.5 dB at most."), "two broad moves, 1.5 dB at most.");
    EXPECT_EQ(lt::ui::moduleLineText("Off because nothing rings"), "Off because nothing rings");
    EXPECT_EQ(lt::ui::moduleLineText("LIMITER: "), "LIMITER: ");
    EXPECT_EQ(lt::ui::moduleLineText("A: b: c"), "b: c");

    // The module's name is cut from the front of the parameter's name because the entry already
    // stands under it. It must be a whole word with something after it: "Equaliser" is not
    // shortened by "EQ", and a parameter named just "EQ" keeps its name. The arrow is not ASCII,
    // so the expected text goes through CharPointer_UTF8.
    EXPECT_EQ(lt::ui::handChangeEntry("EQ Band 1 Gain", "+1.0 dB", "+3.0 dB", "EQ"),
              juce::String(juce::CharPointer_UTF8("Band 1 Gain +1.0 dB \xe2\x86\x92 +3.0 dB")));
    EXPECT_EQ(lt::ui::handChangeEntry("Ring 3 Depth", "-3.0 dB", "-6.0 dB", "REPAIR"),
              juce::String(juce::CharPointer_UTF8("Ring 3 Depth -3.0 dB \xe2\x86\x92 -6.0 dB")));
    EXPECT_EQ(lt::ui::handChangeEntry("Equaliser", "on", "off", "EQ"),
              juce::String(juce::CharPointer_UTF8("Equaliser on \xe2\x86\x92 off")));
    EXPECT_EQ(lt::ui::handChangeEntry("EQ", "on", "off", "EQ"), juce::String(juce::CharPointer_UTF8("EQ on \xe2\x86\x92 off")));

    // Entries as YOUR CHANGES prints them, from the parameters' own names and
    // value texts: a switch says its value once ("On -> Off", not "On On -> Off").
    {
        struct Row
        {
            const char* id;
            float planned, now;
            const char* entry;
        };
        // planned is what the assistant set and now is what the parameter holds; they differ in
        // each row, so each row must give one change. The entries start from the parameters' own
        // names, so this also catches a renamed parameter.
        const Row rows[] = {
            { "eq_on", 1.0f, 0.0f, "On \xe2\x86\x92 Off" },
            { "li_on", 0.0f, 1.0f, "Off \xe2\x86\x92 On" },
            { "eq_hp_on", 0.0f, 1.0f, "HP Off \xe2\x86\x92 On" },
            { "rp_3_on", 1.0f, 0.0f, "3 On \xe2\x86\x92 Off" },
            { "rp_3_d", -3.0f, -6.0f, "3 Depth -3.0 dB \xe2\x86\x92 -6.0 dB" },
        };
        lt::ParamMap plan;
        std::map<juce::String, float> raw;
        for (const Row& r : rows)
        {
            plan[r.id] = r.planned;
            raw[r.id] = r.now;
        }
        // raw holds just the planned ids, and at() throws for any other, so the test also fails if
        // the comparison asks for a parameter that the plan does not contain.
        const auto changes = lt::ui::handChangesFrom(plan, [&](const char* id) { return raw.at(id); });
        // Stops here on a wrong count, because the loops below look at the changes that came back
        // and would not notice a missing one.
        ASSERT_EQ(changes.size(), std::size(rows));
        for (const auto& c : changes)
            for (const Row& r : rows)
            {
                // Matched by id, so the order in which the changes are returned does not matter.
                if (c.id == r.id)
                {
                    EXPECT_EQ(lt::ui::handChangeEntry(c.name, c.planned, c.now, lt::kModName[c.module]),
                              juce::String(juce::CharPointer_UTF8(r.entry)))
                        << r.id;
                }
            }
    }

    // Modes 2 and 7 both give the reference text, 1 gives the mix text, and 0, with nothing being
    // dragged, gives no lines at all.
    EXPECT_EQ(lt::ui::guideDropTexts(2)[0], "DROP A REFERENCE TRACK");
    EXPECT_EQ(lt::ui::guideDropTexts(7)[0], "DROP A REFERENCE TRACK");
    EXPECT_EQ(lt::ui::guideDropTexts(1)[0], "DROP YOUR MIX");
    EXPECT_TRUE(lt::ui::guideDropTexts(0).isEmpty());

    GuideStage s;
    s.genre = 3;
    s.style = 2;
    // -8.26 is rounded to one decimal in the header, -8.3. The note that the genre came from the
    // mix appears just when it was not chosen by hand, so the first check compares the whole
    // header with genreHand set.
    s.tgtLufs = -8.26f;
    s.genreHand = true;
    EXPECT_EQ(lt::ui::guideHeader(s), "DUB TECHNO / PUNCHY / -8.3 LUFS");
    s.genreHand = false;
    EXPECT_TRUE(lt::ui::guideHeader(s).endsWith("GENRE FROM THE MIX"));

    // HELD for a loudness finding held back, the state's name otherwise.
    std::vector<lt::Finding> findings(2);
    // HELD takes both conditions: state partly and a finding of kind loudness. The last two cases
    // guard the lookups: finding 5 does not exist among two, so the plain state name is used, and
    // the unknown state 42 falls back on NOTE.
    findings[0].kind = lt::Kind::loudness;
    findings[1].kind = lt::Kind::low;
    EXPECT_EQ(lt::ui::stateChipText(itemOf(lt::GuideState::partly, 1, 0), findings), "HELD");
    EXPECT_EQ(lt::ui::stateChipText(itemOf(lt::GuideState::partly, 0, 1), findings), "PARTLY");
    EXPECT_EQ(lt::ui::stateChipText(itemOf(lt::GuideState::fixed, 1, 0), findings), "FIXED");
    EXPECT_EQ(lt::ui::stateChipText(itemOf(lt::GuideState::partly, 0, 5), findings), "PARTLY");
    EXPECT_EQ(lt::ui::stateChipText(itemOf(42, 0, 5), findings), "NOTE");
}

// Before any mix the list explains; its two keys only while the assistant is idle.
TEST(GuidePage, IntroductionKeys)
{
    Rig rig;
    // The key areas and the content height are filled in while painting, so each change of state
    // below is followed by another paint before anything is read.
    rig.paint();
    EXPECT_EQ(rig.s().openMixArea.getWidth(), 210.0f);
    EXPECT_EQ(rig.s().addReferenceArea.getWidth(), 230.0f);
    // The second key starts 222 px after the first: its 210 px of width and a gap of 12.
    EXPECT_EQ(rig.s().addReferenceArea.getX(), rig.s().openMixArea.getX() + 222.0f);
    EXPECT_TRUE(rig.s().guideHits.empty());
    const float idleHeight = rig.s().guideContentHeight;

    rig.proc->engine.jobState.store(1);
    rig.paint();
    EXPECT_TRUE(rig.s().openMixArea.isEmpty());
    EXPECT_TRUE(rig.s().addReferenceArea.isEmpty());
    // The row of keys takes its 40 px with it when it goes, so the list leaves no empty strip
    // where the keys were.
    EXPECT_FLOAT_EQ(rig.s().guideContentHeight, idleHeight - 40.0f);
    // The job is ended before the work stage is raised, so the keys can be missing because of
    // workStage alone.
    rig.proc->engine.jobState.store(0);
    rig.proc->assistant.workStage.store(1);
    rig.paint();
    EXPECT_TRUE(rig.s().openMixArea.isEmpty());
}

// Item heights: a bare item is its top line and the gap; a key row adds 20.
TEST(GuidePage, ItemHeightsAndKeys)
{
    Rig rig;
    rig.measured();
    auto& s = rig.s();
    // A picture of the page's size to draw into, so that drawGuideItem can be called by itself and
    // its returned height compared without the headings and notes around it.
    juce::Image im(juce::Image::ARGB, 904, 476, true);
    juce::Graphics g(im);
    lt::GuideItem bare = itemOf(lt::GuideState::note, 4);
    EXPECT_FLOAT_EQ(s.drawGuideItem(g, bare, 0, 20.0f, 140.0f, 550.0f, false), 19.0f + 4.0f);
    bare.canApply = true;
    EXPECT_FLOAT_EQ(s.drawGuideItem(g, bare, 0, 20.0f, 140.0f, 550.0f, false), 19.0f + 4.0f + 20.0f);
    EXPECT_TRUE(s.guideHits.empty()); // measuring stores nothing
    // The last argument says whether to store the hit areas. The list needs the height before it
    // places an item, and both kinds of call must return the same value (19 + 4 + 20 = 43), or
    // items would overlap or drift apart.
    EXPECT_FLOAT_EQ(s.drawGuideItem(g, bare, 0, 20.0f, 140.0f, 550.0f, true), 43.0f);
    ASSERT_EQ(s.guideHits.size(), 1u);
    EXPECT_FALSE(s.guideHits[0].apply.isEmpty());
    // The row reaches a little beyond the text so that its highlight has a margin: 4 px to the
    // left and 3 px up from (20, 140), and 6 px wider than 550.
    EXPECT_EQ(s.guideHits[0].row, juce::Rectangle<float>(16.0f, 137.0f, 556.0f, 43.0f));

    // Only the apply key shows on an item that is not selected; the rest on the selected one.
    lt::Finding f;
    f.kind = lt::Kind::presence;
    // The item points to finding 0, and the amount and the hand-set mark are read from there, so
    // the finding has to exist before the guide is painted.
    s.findings = { f };
    lt::GuideItem full = itemOf(lt::GuideState::fixed, 0, 0);
    full.found = "Presence 2.1 dB over the genre's range.";
    full.hasAmount = full.canTakeOut = full.canApply = true;
    full.hz = 2800.0f;
    full.hzHi = 7000.0f;
    full.module = 1;
    s.guide = guideWith({ full, bare });
    rig.paint();
    ASSERT_EQ(s.guideHits.size(), 2u);
    // Writes out the keys that have an area, in a fixed order, so that one comparison shows both
    // missing and surplus keys. A key that is not shown has an empty rectangle.
    auto keys = [](const lt::ui::Screen::GuideHit& h) {
        return juce::String(h.amount.isEmpty() ? "" : "amount ") + (h.takeOut.isEmpty() ? "" : "takeOut ")
               + (h.setByHand.isEmpty() ? "" : "setByHand ") + (h.apply.isEmpty() ? "" : "apply ")
               + (h.hear.isEmpty() ? "" : "hear ") + (h.open.isEmpty() ? "" : "open ")
               + (h.undoSculptor.isEmpty() ? "" : "undoSculptor ");
    };
    EXPECT_EQ(keys(s.guideHits[0]), "apply ");
    s.selectGuideItem(0);
    rig.paint();
    EXPECT_EQ(keys(s.guideHits[0]), "amount takeOut apply hear open ");
    EXPECT_EQ(s.guideHits[0].amount.getWidth(), 94.0f);
    EXPECT_EQ(s.guideHits[0].takeOut.getX(), s.guideHits[0].amount.getX() + 2.0f + 136.0f);

    // A finding changed by hand: only PUT BACK WHAT IT SET.
    s.findings[0].handSet = true;
    rig.paint();
    EXPECT_EQ(keys(s.guideHits[0]), "setByHand apply hear open ");

    // The fill: pale at exactly 100 %, amber at 99 %.
    s.findings[0].handSet = false;
    // Changes the amount, paints, and only then reads the hit area, because painting fills
    // guideHits anew. The point 12 px in and 8 px down lies on the filled part at both amounts
    // tried.
    auto fill = [&](float a) {
        s.findings[0].amount = a;
        const auto image = rig.paint();
        const auto r = s.guideHits[0].amount;
        return pixel(image, r.getX() + 12.0f, r.getY() + 8.0f);
    };
    // The two amounts differ by 1 % so that the colour cannot depend on a rounded figure. Blue
    // tells the two apart, high in the pale fill and low in the amber, and the red check makes
    // sure that the second is amber and not just dark.
    const auto full100 = fill(1.0f), amber = fill(0.99f);
    EXPECT_GT(full100.getBlue(), 150);
    EXPECT_LT(amber.getBlue(), 120);
    EXPECT_GT(amber.getRed(), 200);
}

// A group without an explanation shows its heading only.
TEST(GuidePage, GroupHeadings)
{
    Rig rig;
    rig.measured();
    auto& s = rig.s();
    // Both guides hold one bare item of the same height, so the difference between their content
    // heights is the group's explanation and nothing else.
    s.guide = guideWith({ itemOf(lt::GuideState::note, lt::GuideGroup::notes) });
    rig.paint();
    const float notesOnly = s.guideContentHeight;
    s.guide = guideWith({ itemOf(lt::GuideState::fixed, lt::GuideGroup::foundFixed) });
    rig.paint();
    const float withInfo = s.guideContentHeight;
    // The sentence, font, colour and width must match what the page lays out, because its wrapped
    // height is the expected value; rewording the explanation on the page means changing it here.
    // The further 7 px are the space around it.
    const float info = lt::ui::layoutText("Already applied: this is what you hear. Each line says what was measured, "
                                          "what changed, and what the finished master measures now.",
                                          lt::ui::helvetica("Medium", 9.4f), lt::ui::ink::lcdDim, 562.0f)
                           .getHeight();
    EXPECT_NEAR(withInfo - notesOnly, info + 7.0f, 0.01f);
    // Heading 15, item 23 and 2, then the genre line after 2 and with 6 below.
    const float genre = lt::ui::Screen::labelled("GENRE", rig.proc->assistant.genreNote(), lt::ui::ink::lcdDim, 562.0f).getHeight();
    EXPECT_NEAR(notesOnly, 15.0f + 23.0f + 2.0f + 2.0f + genre + 6.0f, 0.01f);
}

// Forty items: a scroll bar, and one record per item in item order, the ones
// out of view with empty rectangles.
TEST(GuidePage, LongListScrolls)
{
    Rig rig;
    rig.measured();
    auto& s = rig.s();
    lt::Guide g;
    for (int i = 0; i < 40; ++i)
    {
        // Three runs of items in different groups: 0 to 9, 10 to 19 and 20 to 39. The last twenty
        // also carry an apply key, so the heights are not uniform and the scrolling has to add up
        // real heights.
        lt::GuideItem item = itemOf(i < 10 ? 0 : (i < 20 ? 2 : 3), i < 10 ? 0 : (i < 20 ? 2 : 3), -1);
        item.found = "Something measured in the mix, item " + juce::String(i) + ".";
        item.canApply = i >= 20;
        g.items.push_back(item);
    }
    s.guide = g;
    auto check = [&](const juce::Image& im) {
        // An ASSERT inside a lambda leaves the lambda and not the test, so the lines after a
        // failed check still run.
        ASSERT_EQ(s.guideHits.size(), 40u);
        int empty = 0;
        for (int i = 0; i < 40; ++i)
        {
            EXPECT_EQ(s.guideHits[static_cast<size_t>(i)].item, i);
            empty += s.guideHits[static_cast<size_t>(i)].row.isEmpty() ? 1 : 0;
        }
        EXPECT_GT(empty, 10);
        EXPECT_GT(s.guideContentHeight, s.guideListArea.getHeight());
        // The bar at the list's right edge.
        const float top = 128.0f + s.guideListArea.getHeight() * s.guideScroll / s.guideContentHeight;
        EXPECT_EQ(pixel(im, 14.0f + 572.0f - 2.0f, top + 3.0f), lt::ui::ink::gridStrong);
    };
    check(rig.paint());
    EXPECT_FALSE(s.guideHits[0].row.isEmpty());
    EXPECT_TRUE(s.guideHits[39].row.isEmpty());

    // Scrolled to the end: the first items go out of view, the last come in.
    s.mouseWheelMove(lt::test::mouseEvent(s, { 100.0f, 300.0f }, { 100.0f, 300.0f }), lt::test::wheel(-100.0f));
    EXPECT_FLOAT_EQ(s.guideScroll, s.guideContentHeight - s.guideListArea.getHeight());
    check(rig.paint());
    EXPECT_TRUE(s.guideHits[0].row.isEmpty());
    EXPECT_FALSE(s.guideHits[39].row.isEmpty());
    // A click selects the item under the pointer, whatever the scroll.
    const auto row = s.guideHits[39].row;
    s.mouseDown(lt::test::mouseEvent(s, row.getCentre(), row.getCentre()));
    EXPECT_TRUE(s.isSelected(s.guide.items[39]));
}

// A new mix opens its guide at the top: scrolled to the end of a long guide,
// the list starts from the top as soon as the next mix is handed over (or a
// listen starts), and a guide shorter than the scroll never shows the empty
// space past its end.
TEST(GuidePage, ANewMixOpensAtTheTop)
{
    Rig rig;
    rig.measured();
    auto& s = rig.s();
    lt::Guide g;
    for (int i = 0; i < 40; ++i)
    {
        lt::GuideItem item = itemOf(0, 0, -1);
        item.found = "Something measured in the mix, item " + juce::String(i) + ".";
        g.items.push_back(item);
    }
    auto toTheEnd = [&] {
        s.guide = g;
        rig.paint();
        s.mouseWheelMove(lt::test::mouseEvent(s, { 100.0f, 300.0f }, { 100.0f, 300.0f }), lt::test::wheel(-100.0f));
        // Makes sure that the list really was scrolled, so the later check for 0 proves a return
        // to the top and not a scroll that never took place.
        ASSERT_GT(s.guideScroll, 200.0f);
    };
    struct Start
    {
        const char* what;
        std::function<void(bool)> set;
    };
    // The two ways a new mix begins. set(true) imitates the request and set(false) takes it back,
    // so that the second start is not affected by the first.
    const Start starts[] = {
        { "a mix file handed over", [&](bool on) { rig.proc->assistant.reqOpenMix.store(on); } },
        { "a listen", [&](bool on) { rig.proc->engine.jobState.store(on ? 1 : 0); } },
    };
    for (const Start& start : starts)
    {
        SCOPED_TRACE(start.what);
        toTheEnd();
        // The flag must still be up during the paint, since that is where the screen notices the
        // start. It is lowered before the check, which shows that the top position lasts after the
        // request has gone.
        start.set(true);
        rig.paint();
        start.set(false);
        EXPECT_EQ(s.guideScroll, 0.0f);
    }

    // Five items after forty, the scroll left at the end: held to the new end.
    toTheEnd();
    // Shortened after the last toTheEnd(), which puts the shared g back into the screen; doing it
    // earlier would leave nothing to scroll.
    g.items.resize(5);
    s.guide = g;
    rig.paint();
    // The second paint works with the content height that the first one measured for the shorter
    // guide. The limit falls to 0 when the five items fit into the list, hence the max below.
    rig.paint();
    EXPECT_LE(s.guideScroll, std::max(s.guideContentHeight - s.guideListArea.getHeight(), 0.0f));
    EXPECT_FALSE(s.guideHits.front().row.isEmpty()) << "the first item is in view";
}

// NOT CHECKED and CHECKED AND ALREADY FINE read as sentences: no full stop
// doubled or followed by a comma, whatever the entries end in.
TEST(GuidePage, CheckListsArePunctuatedOnce)
{
    // Each entry loses its own full stops, however many, before the separator goes in, and one is
    // added at the end. Stops inside an entry's text are not the matter here: "Low end: none."
    // becomes "Low end: none". An empty list gives an empty text and not a lone full stop.
    EXPECT_EQ(lt::ui::listSentence({ "Low end: none.", "Muddy kick", "Kick: not judged.." }, "; "),
              "Low end: none; Muddy kick; Kick: not judged.");
    EXPECT_EQ(lt::ui::listSentence({ "Tone", "Width." }, ", "), "Tone, Width.");
    EXPECT_EQ(lt::ui::listSentence({}, ", "), "");

    Rig rig;
    rig.measured();
    auto& s = rig.s();
    s.guide = guideWith({ itemOf(lt::GuideState::fixed, lt::GuideGroup::foundFixed) });
    s.guide.notJudged = { "Low end: none.", "Muddy kick: too short to judge.", "Stereo: not judged.." };
    s.guide.fine = { "Loudness.", "Peaks" };
    rig.paint();
    juce::StringArray painted;
    for (const auto& line : lt::test::paintedLines(s))
        painted.add(line.text);
    // Joined with spaces, because a sentence that wraps is painted as several lines and would
    // otherwise not be found in one piece.
    const juce::String all = painted.joinIntoString(" ");
    EXPECT_TRUE(all.contains("NOT CHECKED Low end: none; Muddy kick: too short to judge; Stereo: not judged.")) << all;
    EXPECT_TRUE(all.contains("CHECKED AND ALREADY FINE Loudness, Peaks.")) << all;
    EXPECT_FALSE(all.contains(".,") || all.contains("..")) << all;
}

// On the fixtures: what the steps say, and screenshots.
TEST(GuidePage, Fixtures)
{
    for (auto state : lt::test::kPanelStates)
    {
        lt::test::PanelFixture fx(state);
        // Lets the panel run its timer before the picture is taken, so that the screen has taken
        // over the fixture's state.
        fx.tick(2);
        auto& s = fx.panel->screen;
        s.page = -1;
        const juce::String name = lt::test::fixtureName(state);
        const auto image = lt::test::paintToImage(s);
        lt::test::saveScreen(image, name + "/guide");
        const auto& st = s.shownSteps;
        if (state == lt::test::PanelState::noMix)
        {
            for (const auto& step : st)
                EXPECT_EQ(step.state, 0) << step.title;
            EXPECT_FALSE(s.openMixArea.isEmpty());
            // No markers and no figures line in the glance panel.
            EXPECT_LT(lt::test::meanLuminance(image, { 606, 233, 284, 13 }), 40.0f);
        }
        else
        {
            EXPECT_EQ(st[0].state, 2) << name;
            EXPECT_EQ(st[1].state, 2) << name;
            EXPECT_EQ(st[2].state, 2) << name;
            EXPECT_GE(static_cast<int>(s.guideHits.size()), 1) << name;
            // One record for each item, also for those scrolled out of view; clicks are matched by
            // index, so the two lists must have the same length.
            EXPECT_EQ(s.guideHits.size(), s.guide.items.size());
        }
        if (state == lt::test::PanelState::longGuide)
        {
            // The long guide scrolled to its middle with an item selected.
            ASSERT_GT(s.guide.items.size(), 10u);
            // Puts the middle of the content in the middle of the list: with 1000 px of content
            // and a list of 300 px the scroll would be 500 - 150 = 350. A guide shorter than the
            // list stays at 0.
            s.guideScroll = std::max(s.guideContentHeight / 2.0f - s.guideListArea.getHeight() / 2.0f, 0.0f);
            // Painted again so that the rows match the new scroll; the ones from before still
            // describe the top of the list.
            lt::test::paintToImage(s);
            int pick = -1;
            // Takes the first item in view whose row starts below y = 200, so the opened item
            // stands well inside the picture. The pick < 0 in the loop's condition ends the search
            // there.
            for (size_t i = 0; i < s.guideHits.size() && pick < 0; ++i)
                if (!s.guideHits[i].row.isEmpty() && s.guideHits[i].row.getY() > 200.0f)
                    pick = static_cast<int>(i);
            ASSERT_GE(pick, 0);
            s.selectGuideItem(pick);
            lt::test::saveScreen(lt::test::paintToImage(s), name + "/guide-middle-selected");
            // Back to the top with nothing selected, so that the drop pictures of this fixture
            // start from the same view as those of the others.
            s.guideScroll = 0.0f;
            s.selectGuideItem(-1);
        }
        for (int mode : { 1, 2 })
        {
            s.dropMode = mode;
            lt::test::saveScreen(lt::test::paintToImage(s), name + (mode == 1 ? "/guide-drop-mix" : "/guide-drop-reference"));
        }
        s.dropMode = 0;
    }
}

// A project reopened without its audio: measured and built, the check waits
// for the mix; a reference drag covers the page.
TEST(GuidePage, RestoredWithoutAudio)
{
    auto proc = lt::test::fixtureProcessor(lt::test::PanelState::measuredMix);
    // The measurements stay and the audio goes, as after a project is loaded again. verifyPending
    // is lowered as well, so that the step reads as a check waiting for the mix and not as one
    // made stale by a change.
    proc->assistant.haveCapture.store(false);
    proc->assistant.verifyPending.store(false);
    lt::ui::Screen s(*proc);
    s.setBounds(0, 0, 904, 476);
    s.page = -1;
    // The screen stands alone here, without a panel to drive it, so it has to be told to take over
    // the processor's state before it is painted.
    s.refresh();
    lt::test::paintToImage(s);
    EXPECT_EQ(s.shownSteps[1].state, 2);
    EXPECT_EQ(s.shownSteps[2].state, 2);
    EXPECT_EQ(s.shownSteps[3].state, 3);
    EXPECT_EQ(s.shownSteps[3].sub, "open the mix again to check");
    EXPECT_TRUE(lt::ui::guideStatus(s.shownStage, s.guide).text.startsWith("Built from the saved measurements"));
    lt::test::saveScreen(lt::test::paintToImage(s), "measured-mix/guide-restored");
    proc->releaseResources();
}

// The guide's small texts as painted, on the verified fixture played back as
// a LISTEN cut by a locate, with every module but the Limiter switched off by
// hand: the MASTER step counts one module in the singular, YOUR CHANGES says
// each switch's value once, and the status line says the transport jumped
// away from where the capture was cut. Screenshots:
// build/screens/small-texts/guide.png and guide-end.png.
TEST(GuidePage, SmallTextsAsPainted)
{
    lt::test::PanelFixture fx(lt::test::PanelState::verifiedMaster);
    auto& p = *fx.proc;
    {
        // The file and the note are read by the screen as shared results, so they are changed
        // under the lock. The two values after the block are atomics and need none.
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.mixFile = {};
        // The stretch from 20 to 30 gives the 10 s heard, and its end is the point that the page
        // must name: "Cut at 0:30". Clearing mixFile turns the fixture's opened mix into one that
        // was heard.
        p.assistant.mixReadNote = lt::listenStopSentence(2, 10.0f, 10.0, { 20.0, 30.0 });
    }
    p.assistant.heardWhole.store(false);
    p.assistant.heardSec.store(10.0f);
    juce::StringArray switched;
    // Switches off whatever the fixture's master uses besides the limiter and notes the names,
    // because each of these must appear later under YOUR CHANGES. Modules that were off already
    // are left out, since they give no entry.
    for (int m = 0; m < lt::kNumModules; ++m)
        if (m != 7 && p.assistant.onRaw[m]->load() > 0.5f)
        {
            switched.add(lt::kModName[m]);
            p.setOn(m, false);
        }
    // With an empty list the loop over the entries would check nothing, so the test stops here.
    ASSERT_FALSE(switched.isEmpty()) << "the fixture's master uses modules besides the Limiter";
    fx.tick(20);
    auto& s = fx.panel->screen;
    s.page = -1;
    // The top of the guide, then its end (YOUR CHANGES) scrolled into view.
    lt::test::saveScreen(lt::test::paintToImage(s), "small-texts/guide");
    juce::StringArray painted;
    for (const auto& line : lt::test::paintedLines(s))
        painted.add(line.text);
    // Scrolls to the very end and paints a second time. Both sets of lines are collected into the
    // same array, because YOUR CHANGES is out of view at the top and the status and steps are what
    // the first picture is for.
    s.guideScroll = std::max(s.guideContentHeight - s.guideListArea.getHeight(), 0.0f);
    lt::test::saveScreen(lt::test::paintToImage(s), "small-texts/guide-end");
    for (const auto& line : lt::test::paintedLines(s))
        painted.add(line.text);
    // Joined with line breaks, so the phrases looked for below must each stand on one painted
    // line. A layout that wraps them in the middle would fail here even with the right words.
    const juce::String all = painted.joinIntoString("\n");

    EXPECT_TRUE(s.shownSteps[2].sub.endsWith(", 1 module on")) << s.shownSteps[2].sub;
    const juce::String arrow(juce::CharPointer_UTF8(" \xe2\x86\x92 "));
    for (const auto& name : switched)
    {
        // The module's entry: its name as the label (then the preset it wears,
        // if any), then its switch's value once.
        bool found = false;
        // Only the two ends of the line are compared, which leaves room for a preset's name
        // between them. The space after the module's name keeps one name from matching the start
        // of a longer one.
        for (const auto& line : painted)
            found = found || (line.startsWith(name + " ") && line.endsWith(" On" + arrow + "Off"));
        EXPECT_TRUE(found) << name.toStdString() << " in\n" << all;
    }
    EXPECT_FALSE(all.contains("On On")) << all;
    EXPECT_FALSE(all.contains("Off Off")) << all;
    EXPECT_TRUE(all.contains("Cut at 0:30: the transport jumped away from there")) << all;
    EXPECT_FALSE(all.contains("jumped there")) << all;
}

// Long guide lines read whole: unselected, an item keeps FOUND to two lines,
// DID and COULD to one, its figures to two and its title to its row, each cut
// with an ellipsis; a click opens it whole (a long title wraps, its where
// takes a row of its own) and brings it into view. The lines are the kinds a
// producer met cut: the loudness line at its GAIN, a ring's check, the
// DC-offset sentence and a problem the master still shows. Screenshots:
// build/screens/long-lines/.
TEST(GuidePage, AClickOpensALongLineWhole)
{
    const juce::String ellipsis(juce::CharPointer_UTF8("\xe2\x80\xa6"));
    // Takes out the white space so that a text can be compared with its painted form wherever the
    // lines were broken. The no-break and thin spaces are named one by one, so the comparison does
    // not depend on isWhitespace counting them.
    const auto solid = [](const juce::String& t) {
        juce::String out;
        for (auto p = t.getCharPointer(); !p.isEmpty(); ++p)
            if (!juce::CharacterFunctions::isWhitespace(*p) && *p != 0x00a0 && *p != 0x202f && *p != 0x2009)
                out += juce::String::charToString(*p);
        return out;
    };

    lt::GuideItem loudness = itemOf(lt::GuideState::style, lt::GuideGroup::styleAndLoudness);
    loudness.title = "Loudness";
    loudness.where = "-13.0 LUFS";
    loudness.did = "LIMITER: GAIN +5.7 dB into it lands the master at -13.0 LUFS with true peaks held at -1.0 dBTP; "
                   "the loudest part at -8.5 LUFS, +0.5 LU over the target, with 2.5 dB of limiting on average";
    lt::GuideItem ring = itemOf(lt::GuideState::partly, lt::GuideGroup::foundFixed);
    ring.title = "Ring 3.15 kHz (G7)";
    ring.where = "3.15 kHz";
    ring.found = "Stands 47.8 dB above its surroundings in 100 % of the loud parts.";
    ring.did = "REPAIR: Dynamic cut up to -4.0 dB at 3.15 kHz, Q 18.0: about -2.5 dB on average";
    // Gives the item its line of figures, the value 47.8 against a range of 0 to 7, besides the
    // long texts, so this one item has each kind of line that can be cut.
    ring.hasRange = true;
    ring.mixValue = 47.8f;
    ring.rangeLo = 0.0f;
    ring.rangeHi = 7.0f;
    ring.compare = "Checked again on the whole track: the ring is still there, though the master's check no longer "
                   "picks it out: a cut of at most 4.0 dB takes its +47.8 dB on the mix no lower than +46.1 dB over "
                   "its surroundings (a ring starts at 7 dB).";
    lt::GuideItem dc = itemOf(lt::GuideState::fixed, lt::GuideGroup::foundFixed);
    dc.title = "DC offset";
    dc.found = "Energy under 28 Hz takes 2.1 dB of peak level on the loudest part, and most systems cannot play it. "
               "The mix carries a DC offset at -28.0 dBFS, a large one: it costs about 0.3 dB of headroom, and where "
               "the track is cut or starts from silence it steps by that level, a click or thump you can hear. The "
               "high-pass takes it out.";
    dc.did = "EQ: High-pass at 20 Hz";
    lt::GuideItem phase = itemOf(lt::GuideState::yourMix, lt::GuideGroup::needsYou);
    phase.title = "Out of phase (2.00-5.00 kHz) in the intro, the first drop, the breakdown, the last drop and the "
                  "outro";
    phase.where = "2.00-5.00 kHz";
    phase.found = "The left and right channels cancel at 2.00-5.00 kHz when played in mono.";
    phase.compare = "Held sound at 2.00-5.00 kHz loses 4.2 dB in mono against the mix's 100 Hz - 6.3 kHz average, "
                    "worst around 3.15 kHz at -13.0 LUFS; its figure sits inside the range, but the master still "
                    "flags it at times, less often or less strongly, and most in the breakdown, where the pads and the "
                    "lead sit wide.";
    // A title too long for its row.
    lt::GuideItem boom = itemOf(lt::GuideState::yourMix, lt::GuideGroup::needsYou);
    boom.title = "Bass note booms (55.0 Hz, around A1) in the intro, the first drop, the breakdown, the second drop, "
                 "the last drop and the outro";
    boom.where = "55.0 Hz";
    boom.found = "One bass note stands out.";
    // The order must be the one in which they are added to the list below, after four short items,
    // because an item's index is worked out as 4 + j: the loudness item is j = 2 and stands at 6.
    const std::vector<lt::GuideItem> longOnes = { ring, dc, loudness, phase, boom };

    Rig rig;
    rig.measured();
    auto& s = rig.s();
    // Short lines first, so the long ones lie low in the list.
    std::vector<lt::GuideItem> items;
    for (int k = 0; k < 4; ++k)
    {
        lt::GuideItem filler = itemOf(lt::GuideState::fixed, lt::GuideGroup::foundFixed);
        filler.title = "Fixed " + juce::String(k);
        filler.found = "A short line.";
        items.push_back(filler);
    }
    items.push_back(ring);
    items.push_back(dc);
    items.push_back(loudness);
    items.push_back(phase);
    items.push_back(boom);
    // The guide is made empty first and then given its items, since guideWith takes a list written
    // in place and not a vector; this keeps the usual headline.
    s.guide = guideWith({});
    s.guide.items = items;

    // The texts of an item as read on the screen: the painted lines that
    // start inside its row.
    const auto readOf = [&](int index, std::vector<lt::test::PaintedLine>& mine) {
        mine.clear();
        const auto lines = lt::test::paintedLines(s);
        const auto& row = s.guideHits[static_cast<size_t>(index)].row;
        for (const auto& l : lines)
            if (row.contains(l.start.translated(0.0f, -1.0f)))
                mine.push_back(l);
        return solid(lt::test::paintedText(mine));
    };

    lt::test::saveScreen(lt::test::paintToImage(s), "long-lines/unselected");
    for (size_t j = 0; j < longOnes.size(); ++j)
    {
        const lt::GuideItem& item = longOnes[j];
        const int index = static_cast<int>(4 + j);
        SCOPED_TRACE(item.title.toStdString());
        // Undoes what the previous round left behind. An item still open would be taller, shift
        // the ones below it, and have no cut lines.
        s.guideScroll = 0.0f;
        s.guideSelection = {};
        s.selectGuideItem(-1);
        lt::test::paintToImage(s);

        // Unselected and scrolled to it, at least one of its texts is cut
        // short, and ends in an ellipsis where it is.
        float top = -1.0f;
        for (float scroll = 0.0f; top < 0.0f && scroll <= s.guideContentHeight; scroll += 100.0f)
        {
            s.guideScroll = scroll;
            lt::test::paintToImage(s);
            const auto& r = s.guideHits[static_cast<size_t>(index)].row;
            if (!r.isEmpty())
                top = r.getY() + s.guideScroll;
        }
        ASSERT_GE(top, 0.0f);
        // Brings the item to 4 px below the top of the list, so that its lines are in view when
        // they are read.
        s.guideScroll = std::max(top - s.guideListArea.getY() - 4.0f, 0.0f);
        lt::test::paintToImage(s);
        std::vector<lt::test::PaintedLine> mine;
        const juce::String before = readOf(index, mine);
        bool cut = false;
        for (const auto& l : mine)
            cut = cut || l.text.trimEnd().endsWith(ellipsis);
        EXPECT_TRUE(cut) << "the fixture's line is long enough to be cut:\n" << lt::test::paintedText(mine);

        // A click on its first row, shown at the foot of the list: it opens
        // whole, brought into view.
        s.guideScroll = std::max(top - (s.guideListArea.getBottom() - 24.0f), 0.0f);
        lt::test::paintToImage(s);
        const auto row = s.guideHits[static_cast<size_t>(index)].row;
        const juce::Point<float> at(row.getX() + 40.0f, row.getY() + 8.0f);
        ASSERT_LT(at.y, s.guideListArea.getBottom());
        s.mouseDown(lt::test::mouseEvent(s, at, at, {}, 1));
        ASSERT_TRUE(s.isSelected(item));
        lt::test::paintToImage(s); // scrolls it into view
        // The second paint shows the page after the scroll that the first one made; the rows read
        // next belong to this picture.
        lt::test::saveScreen(lt::test::paintToImage(s), "long-lines/selected-" + juce::String(static_cast<int>(j)));
        const auto opened = s.guideHits[static_cast<size_t>(index)].row;
        const auto list = s.guideListArea;
        // A row starts 3 px above its text, as ItemHeightsAndKeys shows (137 for an item at 140),
        // so that margin may lie outside the list. The half pixel allows for rounding.
        EXPECT_GE(opened.getY() + 3.0f, list.getY() - 0.5f) << "its top stays in view";
        // An item taller than the list cannot be shown whole, and then only its top has to be in
        // view.
        if (opened.getHeight() <= list.getHeight())
            EXPECT_LE(opened.getBottom(), list.getBottom() + 0.5f) << "opened whole in view";
        const juce::String read = readOf(index, mine);
        // Compared without white space, as wrapping is expected. This proves that the words are
        // there, and the loop below that no line is still cut; either one alone could pass on a
        // page that is half open.
        for (const juce::String& text : { item.title, item.where, item.found, item.did, item.compare })
            EXPECT_TRUE(read.contains(solid(text))) << text << "\nread:\n" << lt::test::paintedText(mine);
        for (const auto& l : mine)
            EXPECT_FALSE(l.text.trimEnd().endsWith(ellipsis)) << l.text;
        EXPECT_NE(read, before);
    }

    // A module line keeps to two rows beside the list; a click on it opens
    // the module's page, whose WHY line reads it whole.
    struct ModuleLine
    {
        int module;
        const char* line;
    };
    // Lines too long for the two rows beside the list. They cover the limiter, which is always on,
    // and two modules whose own switches decide how the WHY line begins.
    const ModuleLine moduleLines[] = {
        { 7, "Always on: it sets the loudness. GAIN +5.7 dB into it lands the master at -13.0 LUFS with true peaks "
             "held at -1.0 dBTP, 1.4 LU under the target because HOLD QUALITY stopped where more limiting would "
             "squash this mix. Its character comes from House / Clean: transparent, 2.5 dB of limiting at most." },
        { 0, "On: 1 narrow ring (3.15 kHz) stands 7 dB or more over its surroundings through the loud parts. Each "
             "band cuts only while the ring sounds, so the rest of the time the mix is untouched." },
        { 1, "On: the mix carries a DC offset at -28.0 dBFS, a large one: it costs about 0.3 dB of headroom. The "
             "high-pass takes it out." },
    };
    for (const ModuleLine& ml : moduleLines)
    {
        SCOPED_TRACE(lt::kModName[ml.module]);
        s.page = -1;
        // Written straight into the guide's module entry, so the page shows this text without a
        // master having been built. The paint that follows also fills the module areas to click
        // on.
        s.guide.modules[ml.module].line = ml.line;
        lt::test::paintToImage(s);
        int shown = -1;
        // The callback holds a reference to the local shown, so it is removed right after the
        // click, before the variable goes out of scope. It only records the page; the test then
        // sets it itself, as the screen's owner would.
        s.onShowPage = [&shown](int page) { shown = page; };
        const auto at = s.guideModuleAreas[ml.module].getCentre();
        s.mouseDown(lt::test::mouseEvent(s, at, at, {}, 1));
        s.onShowPage = nullptr;
        ASSERT_EQ(shown, ml.module);
        s.page = shown;
        lt::test::saveScreen(lt::test::paintToImage(s), "long-lines/module-" + juce::String(ml.module));
        const auto lines = lt::test::paintedLines(s);
        // The WHY line depends on whether the module is on, so the expected text is built from the
        // switch's real value and not from the words "On:" in the line above.
        const bool on = rig.proc->assistant.onRaw[ml.module]->load() > 0.5f;
        EXPECT_TRUE(solid(lt::test::paintedText(lines)).contains(solid(lt::ui::whyLine(ml.line, on))))
            << lt::test::paintedText(lines);
    }
}
