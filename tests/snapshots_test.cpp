// A/B snapshots: storing, recalling and clearing the four slots, applying a
// "SNAP" tree (missing and damaged keys, older versions) and the chain-order
// reader shared with the host state.

#include "assistant/ChainIdentity.h"
#include "state/Stored.h"
#include "support/StateKit.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace lt::test;

// Counts the host change gestures and value changes a processor sends.
struct GestureCount : juce::AudioProcessorListener
{
    // Index and value are ignored, so the counts are totals over all parameters. They start at 0
    // with the object and nothing sets them back between two recalls.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    int changes = 0;
    int gestures = 0;
};

// The value comes back in the parameter's own units, not on the host's 0 to 1 scale. The id has to
// be a registered one, as JUCE gives a null pointer for an unknown id and the pointer is read
// straight away.
float raw(LumentraceProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

juce::String playingOrder(LumentraceProcessor& p)
{
    int o[9];
    // The order travels as one packed atomic value and is unpacked into nine module indexes.
    // Reading the pending one shows what a recall asked for without an audio block having to run.
    lt::Engine::unpackOrder(p.engine.pendingOrder.load(), o);
    return lt::stored::orderText(o);
}
} // namespace

TEST(Snapshots, ActionsOnMissingSlotsChangeNothing)
{
    auto p = makeProcessor();
    // A filled and active slot gives the refused calls something they could disturb: the active
    // index, the stored data and the assistant's text.
    p->assistant.storeSnap(1);
    const auto before = assistantText(*p);
    // Taken after the store, since a store that works raises changeGen by one itself.
    const int gen = p->assistant.changeGen.load();
    // Valid slots run from 0 to 3, so 4 and -1 lie just outside. Below, 7 and -3 are outside too,
    // while slots 0 and 2 exist but were never stored, and all of these calls have to be ignored
    // alike.
    p->assistant.storeSnap(4);
    p->assistant.storeSnap(-1);
    p->assistant.clearSnap(0);
    p->assistant.clearSnap(7);
    p->assistant.recallSnap(2);
    p->assistant.recallSnap(-3);
    EXPECT_EQ(p->assistant.changeGen.load(), gen);
    EXPECT_EQ(assistantText(*p), before);
    EXPECT_EQ(p->engine.activeSnap.load(), 1);
}

TEST(Snapshots, StoreOverwritesAndClearDropsTheActiveSlotOnly)
{
    auto p = makeProcessor();
    const int gen = p->assistant.changeGen.load();
    setParam(*p, "sa_drive", 2.0f);
    p->assistant.storeSnap(0);
    EXPECT_EQ(p->assistant.changeGen.load(), gen + 1);
    EXPECT_TRUE(p->engine.snaps[0].stored.load());
    EXPECT_TRUE(p->engine.snaps[0].label.endsWith("  Lumentrace"));
    EXPECT_EQ(p->engine.snaps[0].tree["label"].toString(), p->engine.snaps[0].label);
    // A measured loudness is planted by hand, so that the second store into the same slot has
    // something to invalidate.
    p->engine.snaps[0].loudness = -1.5f;
    p->engine.snaps[0].loudnessKnown = true;

    setParam(*p, "sa_drive", 7.0f);
    p->assistant.storeSnap(0);
    EXPECT_EQ(static_cast<double>(p->engine.snaps[0].tree.getChildWithName("P")["sa_drive"]), 7.0);
    EXPECT_FALSE(p->engine.snaps[0].loudnessKnown.load()) << "the loudness is measured again";
    EXPECT_EQ(p->engine.activeSnap.load(), 0);

    p->assistant.storeSnap(3);
    EXPECT_EQ(p->engine.activeSnap.load(), 3);
    // Slot 3 is active here, so clearing slot 0 empties that slot but must leave the active index
    // alone. Only clearing slot 3 itself turns the index to -1, which means no slot is active.
    p->assistant.clearSnap(0);
    EXPECT_EQ(p->engine.activeSnap.load(), 3) << "another slot was cleared";
    EXPECT_FALSE(p->engine.snaps[0].stored.load());
    EXPECT_FALSE(p->engine.snaps[0].tree.isValid());
    p->assistant.clearSnap(3);
    EXPECT_EQ(p->engine.activeSnap.load(), -1);
}

TEST(Snapshots, TreeHoldsTheWholeMasterInItsOrder)
{
    auto p = makeProcessor();
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        // Two notes and one finding, with the parameter child in front, make the four children
        // expected below: P, NOTE, NOTE, FINDING.
        p->assistant.notes = { { 2, "Sculptor line", false }, { -1, "General", true } };
        p->assistant.findings = { lt::Finding {} };
    }
    const auto t = p->assistant.makeSnapTree();
    juce::StringArray keys;
    for (int i = 0; i < t.getNumProperties(); ++i)
        keys.add(t.getPropertyName(i).toString());
    // Names and order of the keys are both pinned, so a key that is added, renamed or moved in
    // makeSnapTree has to be changed here too.
    EXPECT_EQ(keys.joinIntoString(","), "v,order,amKnown,amMb0,amMb1,amMb2,amClip,genre,style,recipes,useRef,target,"
                                        "headline,amounts,amountsRes,hold,planInLufs");
    ASSERT_EQ(t.getNumChildren(), 4);
    EXPECT_EQ(t.getChild(0).getType().toString(), "P");
    EXPECT_EQ(t.getChild(1).getType().toString(), "NOTE");
    EXPECT_EQ(t.getChild(3).getType().toString(), "FINDING");
    const auto values = t.getChild(0);
    // P carries exactly one property for each row of kSpecs, in table order. The count is asserted
    // first because the loop then reads by position.
    ASSERT_EQ(values.getNumProperties(), lt::kNumParams);
    for (int k = 0; k < lt::kNumParams; ++k)
        EXPECT_EQ(values.getPropertyName(k).toString(), lt::kSpecs[k].id);
    EXPECT_EQ(static_cast<double>(values["tgt_lufs"]), static_cast<double>(raw(*p, "tgt_lufs")));
    EXPECT_FALSE(static_cast<bool>(t["amKnown"])) << "nothing plays";
}

TEST(Snapshots, RecallNamesTheBasisAndMakesTheSlotActive)
{
    auto p = makeProcessor();
    setParam(*p, "eq_b2_g", 3.0f);
    p->assistant.storeSnap(2);
    setParam(*p, "eq_b2_g", -1.0f);
    // Storing slot 0 last leaves it active with the gain at -1, so the recall of slot 2 has to
    // change both the active index and the live value.
    p->assistant.storeSnap(0);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        // A preset name and an armed fit belong to the state before the recall; both are set here
        // so that their clearing can be seen.
        p->assistant.presetName = "Club";
        p->assistant.fitArmed = true;
    }
    p->assistant.recallSnap(2);
    // Taken only after recallSnap has returned, then held to the end, because the basis, the
    // preset name and the plan values are read below.
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_EQ(raw(*p, "eq_b2_g"), 3.0f);
    EXPECT_EQ(p->engine.activeSnap.load(), 2);
    EXPECT_TRUE(p->assistant.presetName.isEmpty());
    EXPECT_TRUE(p->assistant.basis.valid);
    // Slots are counted from 0 but named by letter, so slot 2 is C.
    EXPECT_EQ(p->assistant.basis.name, "snapshot C");
    // Bands are numbered from 1 in the ids and from 0 in the array: eq_b2_g is bg[1].
    EXPECT_EQ(p->assistant.basis.params.eq.bg[1], 3.0f);
    EXPECT_EQ(p->assistant.basis.hash, lt::hashParams(p->assistant.basis.params));
    EXPECT_FALSE(p->assistant.fitArmed);
    EXPECT_EQ(p->assistant.planValues.at("eq_b2_g"), 3.0f) << "the recalled values are the plan";
}

TEST(Snapshots, ApplyReadsMissingAndDamagedKeysLeniently)
{
    auto fresh = makeProcessor();
    struct Case
    {
        const char* what;
        std::function<void(juce::ValueTree&)> edit;
        std::function<void(LumentraceProcessor&)> check;
    };
    auto setP = [](juce::ValueTree& t, const char* id, juce::var v)
    { t.getOrCreateChildWithName("P", nullptr).setProperty(id, v, nullptr); };
    const Case cases[] = {
        { "no P: every parameter at its default", [](juce::ValueTree& t) { t.removeChild(t.getChildWithName("P"), nullptr); },
          [](LumentraceProcessor& p)
          {
              // The tolerance grows with the default: one of 0.5 may be off by 0.0001, one of 1000
              // by 0.1.
              for (const auto& row : lt::kSpecs)
                  EXPECT_NEAR(raw(p, row.id), row.def, 1e-4 * std::max(1.0f, std::abs(row.def))) << row.id;
          } },
        { "P without sc_amount", [](juce::ValueTree& t) { t.getChildWithName("P").removeProperty("sc_amount", nullptr); },
          [](LumentraceProcessor& p)
          {
              EXPECT_EQ(raw(p, "sc_amount"), lt::findSpec("sc_amount")->def);
              // The drive set in the base survives, so one missing key costs only its own
              // parameter and not the rest of P.
              EXPECT_EQ(raw(p, "sa_drive"), 5.0f);
          } },
        { "values that are no numbers",
          [&](juce::ValueTree& t)
          {
              // NaN and the infinities, as number or as text, fall back to the default. 1e38 is
              // finite, so it is clamped to the row's maximum instead.
              setP(t, "in", std::numeric_limits<double>::quiet_NaN());
              setP(t, "eq_b1_f", "inf");
              setP(t, "li_gain", -std::numeric_limits<double>::infinity());
              setP(t, "cl_ceil", 1e38);
          },
          [](LumentraceProcessor& p)
          {
              EXPECT_EQ(raw(p, "in"), lt::findSpec("in")->def);
              EXPECT_NEAR(raw(p, "eq_b1_f"), lt::findSpec("eq_b1_f")->def, 1e-3);
              EXPECT_EQ(raw(p, "li_gain"), lt::findSpec("li_gain")->def);
              EXPECT_EQ(raw(p, "cl_ceil"), lt::findSpec("cl_ceil")->max);
          } },
        { "version 1 notes",
          [](juce::ValueTree& t)
          {
              // A tree without "v" is read as version 1, whose chain had seven modules. Note
              // indexes are moved to today's numbering: 0 becomes 1, 6 becomes 8, and -1, which
              // names no module, stays.
              t.removeProperty("v", nullptr);
              // The first NOTE is looked up afresh after each removal, until none is left and the
              // three added below are the only ones.
              for (auto n = t.getChildWithName("NOTE"); n.isValid(); n = t.getChildWithName("NOTE"))
                  t.removeChild(n, nullptr);
              for (int mod : { 0, 6, -1 })
              {
                  juce::ValueTree n("NOTE");
                  n.setProperty("mod", mod, nullptr);
                  t.appendChild(n, nullptr);
              }
          },
          [](LumentraceProcessor& p)
          {
              ASSERT_EQ(p.assistant.notes.size(), 3u);
              EXPECT_EQ(p.assistant.notes[0].mod, 1);
              EXPECT_EQ(p.assistant.notes[1].mod, 8);
              EXPECT_EQ(p.assistant.notes[2].mod, -1);
          } },
        { "Dither before Limiter", [](juce::ValueTree& t) { t.setProperty("order", "0,1,2,3,4,5,6,8,7", nullptr); },
          [](LumentraceProcessor& p) { EXPECT_EQ(playingOrder(p), "0,1,2,3,4,5,6,7,8"); } },
        { "a repeated index", [](juce::ValueTree& t) { t.setProperty("order", "1,1,2,3,4,5,6,7,8", nullptr); },
          [](LumentraceProcessor& p) { EXPECT_EQ(playingOrder(p), "0,1,2,3,4,5,6,7,8"); } },
        { "a moved chain", [](juce::ValueTree& t) { t.setProperty("order", "5,0,1,2,3,4,6,7,8", nullptr); },
          [](LumentraceProcessor& p) { EXPECT_EQ(playingOrder(p), "5,0,1,2,3,4,6,7,8"); } },
        { "useRef without references", [](juce::ValueTree& t) { t.setProperty("useRef", true, nullptr); },
          [](LumentraceProcessor& p) { EXPECT_FALSE(p.assistant.settings.useRef); } },
        { "choices out of range",
          [](juce::ValueTree& t)
          {
              t.setProperty("genre", 40, nullptr);
              t.setProperty("style", "x", nullptr);
              t.setProperty("target", -5, nullptr);
              // Only the low eight bits are kept, so 0x1F3 becomes 0xF3. The other choices go to
              // the nearest end of their range, 40 to 8 and -5 to 0, while text that is no number
              // reads as 0.
              t.setProperty("recipes", 0x1F3, nullptr);
              t.setProperty("amClip", "nan", nullptr);
          },
          [](LumentraceProcessor& p)
          {
              EXPECT_EQ(p.assistant.settings.genre, 8);
              EXPECT_EQ(p.assistant.settings.style, 0);
              EXPECT_EQ(p.assistant.target, 0);
              EXPECT_EQ(p.assistant.settings.recipes, 0xF3u);
              EXPECT_EQ(p.assistant.basis.amClip, 0.0f);
          } },
    };
    setParam(*fresh, "sa_drive", 5.0f);
    const auto base = fresh->assistant.makeSnapTree();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = makeProcessor();
        // A ValueTree is a handle to shared data, so without a deep copy each case's edit would
        // stay in the base for the cases after it.
        auto t = base.createCopy();
        c.edit(t);
        // The trip through XML turns every property into text, so applySnapTree has to parse
        // strings here, not the typed values the edits wrote.
        p->assistant.applySnapTree(juce::ValueTree::fromXml(t.toXmlString()), "test");
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        c.check(*p);
    }
}

TEST(Snapshots, UnchangedRecallSendsNoGestureButResetsTheMeters)
{
    auto p = makeProcessor();
    setParam(*p, "tgt_lufs", -11.0f);
    p->assistant.storeSnap(1);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.tgtLufsSeen = -9.0f; // as if the timer had not seen the knob yet
        p->assistant.tgtLufsChangedAt = 1234;
    }
    // Each meter is moved off its reset value and resetMeters is lowered, so that what is found
    // after the recall can only come from the recall.
    p->engine.maxShortTerm = -3.0f;
    p->engine.overCount = 12;
    p->engine.minCorrelation = -0.5f;
    p->engine.outTruePeak.peak = 1.2f;
    p->engine.resetMeters = false;

    GestureCount count;
    // Attached after the set-up and removed right after the recall, so that gestures from setParam
    // or storeSnap are not counted.
    p->juce::AudioProcessor::addListener(&count);
    const int gen = p->assistant.changeGen.load();
    p->assistant.recallSnap(1);
    p->juce::AudioProcessor::removeListener(&count);

    EXPECT_EQ(count.gestures, 0);
    EXPECT_EQ(count.changes, 0);
    // The recall still counts as a change of the assistant's state, even though no parameter
    // moved.
    EXPECT_EQ(p->assistant.changeGen.load(), gen + 1);
    EXPECT_EQ(p->engine.maxShortTerm.load(), -100.0f);
    EXPECT_EQ(p->engine.overCount.load(), 0);
    EXPECT_EQ(p->engine.minCorrelation.load(), 1.0f);
    EXPECT_EQ(p->engine.outTruePeak.peak.load(), 0.0f);
    EXPECT_TRUE(p->engine.resetMeters.load());
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_EQ(p->assistant.tgtLufsSeen, -11.0f) << "the recalled target counts as seen";
    EXPECT_EQ(p->assistant.tgtLufsChangedAt, 0u);

    // A changed value is written as one gesture.
    setParam(*p, "tgt_lufs", -14.0f);
    setParam(*p, "st_bal", 10.0f);
    // The counter still stands at 0 from the first recall, so the 2 expected below is one gesture
    // for each of the two moved parameters.
    p->juce::AudioProcessor::addListener(&count);
    p->assistant.recallSnap(1);
    p->juce::AudioProcessor::removeListener(&count);
    EXPECT_EQ(count.gestures, 2);
    EXPECT_EQ(raw(*p, "tgt_lufs"), -11.0f);
    EXPECT_EQ(p->assistant.tgtLufsSeen, -11.0f);
}

TEST(Snapshots, ChainOrderReaderTable)
{
    struct Case
    {
        const char* text;
        const char* expected; // nullptr: refused
    };
    // Shorter lists come from older chains and are renumbered. With eight entries, indexes from 2
    // up move by one and the new 2 goes right after 1: "3,0,1,2,..." gives "4,0,1,2,3,...". With
    // seven, old 0 becomes 1, old 1 to 6 become 3 to 8, new 0 goes in front and new 2 after 1.
    // Lists that repeat an index, leave the range, have another length or do not end in 7,8 are
    // refused.
    const Case cases[] = {
        { "0,1,2,3,4,5,6,7,8", "0,1,2,3,4,5,6,7,8" },
        { " 6, 5,4,3,2,1,0 ,7,8", "6,5,4,3,2,1,0,7,8" },
        { "0,1,2,3,4,5,6,7", "0,1,2,3,4,5,6,7,8" },
        { "3,0,1,2,4,5,6,7", "4,0,1,2,3,5,6,7,8" },
        { "2,3,0,4,5,1,6,7", "3,4,0,5,6,1,2,7,8" },
        { "0,1,2,3,4,5,6", "0,1,2,3,4,5,6,7,8" },
        { "4,3,2,1,0,5,6", "0,6,5,4,3,1,2,7,8" },
        { "0,1,2,3,4,5,6,8,7", nullptr },
        { "0,0,2,3,4,5,6,7,8", nullptr },
        { "0,1,2,3,4,5,6,7,9", nullptr },
        { "0,1,2,3,4,5,6,7,8,9", nullptr },
        { "0,1,2,3,4,5", nullptr },
        { "", nullptr },
        { "0,1,2,3,4,5,6,99999999999", nullptr },
        { "-1,1,2,3,4,5,6,7", nullptr },
        { "x,1,2,3,4,5,6,7,8", "0,1,2,3,4,5,6,7,8" }, // a piece that is no number reads as 0
        { "x,0,2,3,4,5,6,7,8", nullptr },
    };
    for (const auto& c : cases)
    {
        int o[9] = {};
        const bool ok = lt::stored::parseOrder(c.text, o);
        // For a refused text only the return value counts; what is left in the array is not looked
        // at.
        if (c.expected == nullptr)
            EXPECT_FALSE(ok) << c.text;
        else
        {
            ASSERT_TRUE(ok) << c.text;
            EXPECT_EQ(lt::stored::orderText(o), c.expected) << c.text;
        }
    }
}
