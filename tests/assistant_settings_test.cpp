// The assistant's settings record, loudness-target matching, chain identity,
// the fit basis and the message-thread requests that need no measured mix.

#include "assistant/ChainIdentity.h"
#include "assistant/Targets.h"
#include "support/ProcessorHarness.h"
#include "support/WorkerWait.h"

#include <gtest/gtest.h>

#include <set>
#include <type_traits>

using lt::test::setParam;

namespace
{
// Every parameter id the host was told about since the listener was added.
struct ChangeLog : juce::AudioProcessorListener
{
    // The log is registered for exactly its own lifetime. The processor must outlive it, because
    // the destructor still calls into proc.
    explicit ChangeLog(LumentraceProcessor& p) : proc(p) { proc.juce::AudioProcessor::addListener(this); }
    ~ChangeLog() override { proc.juce::AudioProcessor::removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        // The callback gives an index, so the id is looked up through a cast, and a parameter
        // without an id is skipped. Being a set, ids keeps one entry however often a knob is
        // written.
        if (auto* param = dynamic_cast<juce::AudioProcessorParameterWithID*>(proc.getParameters()[index]))
            ids.insert(param->paramID);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    LumentraceProcessor& proc;
    std::set<juce::String> ids;
};

// Reads the live knobs into a new record, so two calls can be compared as before and after.
lt::AllP current(const LumentraceProcessor& p)
{
    lt::AllP a;
    p.readParams(a);
    return a;
}
} // namespace

//==============================================================================
TEST(TargetChoice, KnobMatchesTheChoiceWithinFiveHundredths)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    struct Case
    {
        int choice;
        float knob;
        int shown;
    };
    // Here 7 is the index shown when the stored choice does not hold. Choice 3 sits at -9.0: -9.04
    // and -8.96 are 0.04 away and match, while -9.05 is 0.05 away and reads 7. The last two rows
    // store a choice outside the list, which also reads 7 instead of indexing past the levels.
    const Case cases[] = {
        { 3, -9.04f, 3 },  { 3, -9.05f, 7 },   { 3, -9.2f, 7 },  { 3, -8.96f, 3 },   { 0, -14.0f, 0 },
        { 5, -12.04f, 5 }, { 5, -12.05f, 7 },  { 5, -11.95f, 7 }, { 1, -16.0f, 1 },  { 7, -14.0f, 7 },
        { -3, -14.0f, 7 }, { 42, -14.0f, 7 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "choice " << c.choice << " knob " << c.knob);
        setParam(p, "tgt_lufs", c.knob);
        p.assistant.target = c.choice;
        EXPECT_EQ(p.assistant.targetIndex(), c.shown);
        // The vinyl flag follows the choice shown, not the one stored: choice 5 with the knob at
        // -12.05 reads 7, so the flag is false.
        EXPECT_EQ(p.assistant.currentSettings().vinylTarget, c.shown == 5);
    }
}

// A stored choice is a claim that is checked again against the knob. Genre and References have no
// fixed level of their own, so what they match moves with the chosen genre and with the reference
// list.
TEST(TargetChoice, GenreAndReferenceLevels)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;

    // The genre standard: House is -8.5 LUFS, Deep House -13.5.
    p.assistant.target = lt::kTargetGenre;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.settings.genre = 1;
    }
    // Genre 1 stands at -13.5, so this matches. The -8.5 below is another genre's level and reads
    // Custom, as only the chosen genre counts.
    setParam(p, "tgt_lufs", -13.5f);
    EXPECT_EQ(p.assistant.targetIndex(), lt::kTargetGenre);
    EXPECT_TRUE(p.assistant.currentSettings().genreTarget);
    setParam(p, "tgt_lufs", -8.5f);
    EXPECT_EQ(p.assistant.targetIndex(), lt::kTargetCustom);
    EXPECT_FALSE(p.assistant.currentSettings().genreTarget);

    // The references: their mean loudness taken to one decimal (-10.26 reads -10.3).
    p.assistant.target = lt::kTargetReferences;
    // The knob already stands where the reference added below will put the level, so the Custom
    // result comes from the empty list and not from a distance.
    setParam(p, "tgt_lufs", -10.3f);
    EXPECT_EQ(p.assistant.targetIndex(), lt::kTargetCustom) << "no references yet";
    lt::Reference r;
    r.name = "a";
    r.values[0] = -10.26f;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.references.push_back(r);
    }
    // The refresh takes in the changed list, so it comes after the push and before the index is
    // asked for. One reference at -10.26 gives a mean of -10.26, which becomes -10.3.
    p.assistant.refreshReferenceTarget();
    EXPECT_EQ(p.assistant.targetIndex(), lt::kTargetReferences);
    EXPECT_FALSE(p.assistant.currentSettings().genreTarget) << "a stored choice other than the genre";

    // References louder than -5 or quieter than -24 LUFS: the level the choice
    // writes is held to that range, and the knob there still reads References.
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.references.back().values[0] = -3.0f;
    }
    p.assistant.refreshReferenceTarget();
    // A mean of -3.0 is held to -5.0, so the knob at -5.0 matches exactly and -5.1 is already 0.1
    // away.
    setParam(p, "tgt_lufs", -5.0f);
    EXPECT_EQ(p.assistant.targetIndex(), lt::kTargetReferences);
    setParam(p, "tgt_lufs", -5.1f);
    EXPECT_EQ(p.assistant.targetIndex(), lt::kTargetCustom);
    // The same rule without a processor, the last argument being the references' mean. A knob
    // equal to the raw mean of -3.0 still reads Custom, since the level is -5.0 and lies 2 away; a
    // mean of -30.0 is held to -24.0 and -8.26 is rounded to -8.3.
    EXPECT_EQ(lt::matchTarget(lt::kTargetReferences, -3.0f, 0, true, -3.0f), lt::kTargetCustom);
    EXPECT_EQ(lt::matchTarget(lt::kTargetReferences, -24.0f, 0, true, -30.0f), lt::kTargetReferences);
    EXPECT_EQ(lt::matchTarget(lt::kTargetReferences, -8.3f, 0, true, -8.26f), lt::kTargetReferences);
}

//==============================================================================
TEST(SolveSettingsRecord, KnobsAreReadAsTheyAreNow)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    setParam(p, "tgt_lufs", -11.0f);
    setParam(p, "li_ceil", -2.0f);
    setParam(p, "li_gain", 4.5f);
    setParam(p, "sc_on", 1.0f);
    setParam(p, "sc_amount", 70.0f);
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.settings.genre = 4;
        p.assistant.settings.recipes = 0x21;
        p.assistant.settings.holdQuality = false;
        p.assistant.settings.amounts[3] = 0.5f;
    }
    // The record joins two sources: the parameters set above, and the stored choices that were
    // written under the results lock.
    const lt::SolveSettings s = p.assistant.currentSettings();
    // Values that pass through a parameter's normalised range can pick up a rounding error, hence
    // the tolerance. The stored amount further down does not take that way.
    EXPECT_NEAR(s.targetLufs, -11.0f, 1e-4f);
    EXPECT_NEAR(s.ceiling, -2.0f, 1e-4f);
    EXPECT_NEAR(s.gain, 4.5f, 1e-4f);
    EXPECT_TRUE(s.sculptorOn);
    EXPECT_NEAR(s.sculptor.amount, 70.0f, 1e-3f);
    EXPECT_EQ(s.genre, 4);
    EXPECT_EQ(s.recipes, 0x21u);
    EXPECT_FALSE(s.holdQuality);
    EXPECT_FLOAT_EQ(s.amounts[3], 0.5f);
    EXPECT_FLOAT_EQ(s.playingLufs, -100.0f) << "nothing has played";
    EXPECT_FALSE(s.fitted);
}

TEST(SolveSettingsRecord, ArmedFitCarriesTheBasis)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    setParam(p, "eq_on", 1.0f);
    setParam(p, "li_rel", 300.0f);
    // Taken before arming, this is what the fit has to remember: li_rel at 300 here, although the
    // knob goes to 80 below.
    const lt::AllP armed = current(p);
    p.assistant.armFit();

    setParam(p, "li_rel", 80.0f); // a knob moved after arming
    setParam(p, "tgt_lufs", -12.0f);
    const lt::SolveSettings s = p.assistant.currentSettings();
    EXPECT_TRUE(s.fitted);
    EXPECT_EQ(lt::hashParams(s.params), lt::hashParams(armed)) << "the basis, not the knobs now";
    EXPECT_EQ(s.basisName, "the current settings");
    EXPECT_NEAR(s.targetLufs, -12.0f, 1e-4f) << "the target is still read from the knob";

    // Opening a LISTEN without fit clears it.
    ASSERT_TRUE(p.assistant.startListen(false, false, 0));
    EXPECT_FALSE(p.assistant.currentSettings().fitted);
}

//==============================================================================
TEST(ChainIdentity, EverySingleChangeGivesAnotherHash)
{
    lt::AllP base;
    const juce::uint64 h0 = lt::hashParams(base);
    // A second default record must hash the same, so the hash depends on the values and not on the
    // object holding them.
    EXPECT_EQ(lt::hashParams(lt::AllP {}), h0);

    // The unchanged hash goes in first, which is why the final size is expected to be kNumParams +
    // 1.
    std::set<juce::uint64> seen { h0 };
    int visited = 0;
    for (int k = 0; k < lt::kNumParams; ++k)
    {
        lt::AllP changed;
        int at = 0;
        lt::visitParams(changed,
                        [&](const char*, auto& field)
                        {
                            // The counter advances on every visited field, including those left
                            // alone, so only the field at position k is changed and the record
                            // differs from the default in one place.
                            if (at++ != k)
                                return;
                            using T = std::remove_reference_t<decltype(field)>;
                            // Fields differ in type, so the branch is chosen at compile time. A
                            // float moves by a single representable step, from 1.0 to about
                            // 1.00000012 for example, so a hash that rounded its values would fail
                            // here.
                            if constexpr (std::is_same_v<T, bool>)
                                field = !field;
                            else if constexpr (std::is_same_v<T, int>)
                                field += 1;
                            else
                                field = std::nextafter(field, 1e9f); // the smallest step
                        });
        const juce::uint64 h = lt::hashParams(changed);
        // This also fails if visitParams reaches fewer than kNumParams fields, because the last
        // rounds would then change nothing and give the default hash.
        EXPECT_NE(h, h0) << "parameter " << k;
        seen.insert(h);
        ++visited;
    }
    EXPECT_EQ(visited, lt::kNumParams);
    EXPECT_EQ(static_cast<int>(seen.size()), lt::kNumParams + 1) << "no two changes collide";

    // The Sculptor target block is no parameter.
    lt::AllP curve;
    curve.scCurve.genre[3] = 5.0f;
    EXPECT_EQ(lt::hashParams(curve), h0);
}

// The module order is not part of AllP, so hashParams cannot see it. A comparison that must notice
// reordering has to use chainHash, which covers both order and values.
TEST(ChainIdentity, ReorderingChangesOnlyTheChainHash)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    const juce::uint64 params0 = lt::hashParams(current(p));
    const juce::uint64 chain0 = p.assistant.chainHash();
    EXPECT_EQ(p.assistant.chainHash(), chain0) << "stable";

    // A full permutation with the first two modules exchanged; no parameter is touched.
    const int swapped[lt::kNumModules] = { 1, 0, 2, 3, 4, 5, 6, 7, 8 };
    ASSERT_TRUE(p.engine.setOrder(swapped));
    EXPECT_EQ(lt::hashParams(current(p)), params0);
    EXPECT_NE(p.assistant.chainHash(), chain0);

    ASSERT_TRUE(p.engine.setOrder(lt::kDefaultOrder));
    EXPECT_EQ(p.assistant.chainHash(), chain0) << "the same order and values give the same identity";
    setParam(p, "eq_on", 1.0f);
    EXPECT_NE(p.assistant.chainHash(), chain0);
}

// Arming a fit takes the amounts from the stored basis while the knobs still equal it, and from
// the meters once they do not. The two sources are given different numbers, so each check shows
// which one was used.
TEST(FitBasis, StoredBasisOrMeasuredMeters)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    EXPECT_EQ(p.assistant.basisName(), "the current settings") << "no basis stored";

    // Both modules are switched on before the basis is stored. Doing it later would change the
    // parameter hash, and with a module off its metered amount is taken as 0.
    setParam(p, "mb_on", 1.0f);
    setParam(p, "cl_on", 1.0f);
    const int order[lt::kNumModules] = { 2, 1, 0, 3, 4, 5, 6, 7, 8 };
    ASSERT_TRUE(p.engine.setOrder(order));

    // A basis recalled a moment ago, parameters untouched since.
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.basis.valid = true;
        p.assistant.basis.params = current(p);
        // The stored basis holds while this hash equals that of the live knobs, so parameters and
        // hash must be taken from the same state.
        p.assistant.basis.hash = lt::hashParams(p.assistant.basis.params);
        p.assistant.basis.amKnown = true;
        p.assistant.basis.amMb[0] = 2.0f;
        p.assistant.basis.amMb[1] = 3.0f;
        p.assistant.basis.amMb[2] = 4.0f;
        p.assistant.basis.amClip = 1.5f;
        p.assistant.basis.name = "Snapshot B";
    }
    // Meters that say something else: the basis wins while nothing moved.
    p.engine.multiband.grAvg[0] = 7.0f;
    p.engine.multiband.grAvg[1] = 0.5f;
    p.engine.multiband.grAvg[2] = 1.25f;
    // Of the three depths pushed, amClip later comes out as 2.5: the largest, not the last (1.0)
    // or the mean (about 1.42).
    p.engine.clipper.depthRing.push(0.75f);
    p.engine.clipper.depthRing.push(2.5f);
    p.engine.clipper.depthRing.push(1.0f);

    EXPECT_EQ(p.assistant.basisName(), "Snapshot B");
    p.assistant.armFit();
    EXPECT_TRUE(p.assistant.fitArmed);
    EXPECT_TRUE(p.assistant.fitSettings.fitted);
    EXPECT_EQ(p.assistant.fitSettings.basisName, "Snapshot B");
    EXPECT_TRUE(p.assistant.fitSettings.amKnown);
    EXPECT_FLOAT_EQ(p.assistant.fitSettings.amMb[0], 2.0f);
    EXPECT_FLOAT_EQ(p.assistant.fitSettings.amMb[2], 4.0f);
    EXPECT_FLOAT_EQ(p.assistant.fitSettings.amClip, 1.5f);
    // The module order is taken from the engine at arming, beside the parameters, as AllP does not
    // hold it.
    for (int k = 0; k < lt::kNumModules; ++k)
        EXPECT_EQ(p.assistant.fitOrder[k], order[k]) << k;

    // A knob moved: the meters are measured and the basis is the current settings.
    setParam(p, "li_rel", 250.0f);
    // One moved knob is enough: the live hash no longer equals the stored one, so the name and the
    // amounts of Snapshot B are both given up.
    EXPECT_EQ(p.assistant.basisName(), "the current settings");
    p.assistant.armFit();
    EXPECT_EQ(p.assistant.fitSettings.basisName, "the current settings");
    // The metered amounts are still filled in below. This flag tells a reader of the record that
    // they were not measured on playing audio.
    EXPECT_FALSE(p.assistant.fitSettings.amKnown) << "nothing plays into the input meter";
    EXPECT_FLOAT_EQ(p.assistant.fitSettings.amMb[0], 7.0f);
    EXPECT_FLOAT_EQ(p.assistant.fitSettings.amMb[1], 0.5f);
    EXPECT_FLOAT_EQ(p.assistant.fitSettings.amMb[2], 1.25f);
    EXPECT_FLOAT_EQ(p.assistant.fitSettings.amClip, 2.5f);
    EXPECT_NEAR(p.assistant.fitSettings.params.li.rel, 250.0f, 0.01f);

    // With the Multiband and the Clipper off their amounts are 0, whatever the meters say.
    setParam(p, "mb_on", 0.0f);
    setParam(p, "cl_on", 0.0f);
    // Arming again replaces the earlier fit settings, so the 7.0 and 2.5 from before must not
    // linger.
    p.assistant.armFit();
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(p.assistant.fitSettings.amMb[k], 0.0f) << k;
    EXPECT_FLOAT_EQ(p.assistant.fitSettings.amClip, 0.0f);
}

//==============================================================================
TEST(Requests, SolveWithoutAMixAppliesOnlyTheLimiterPlan)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    // The limiter starts off so that switching it on is a visible change, and the ceiling gets a
    // value of its own that the plan must leave alone.
    setParam(p, "li_on", 0.0f);
    setParam(p, "eq_on", 1.0f);
    setParam(p, "li_ceil", -3.0f);
    setParam(p, "li_rel", 900.0f);
    setParam(p, "li_look", 0.5f);
    setParam(p, "li_gain", 9.0f);
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.settings.style = 3;
    }
    const lt::AllP before = current(p);
    const int gen = p.assistant.changeGen.load();

    // Created after the knobs are set, so the log holds what requestSolve writes and none of the
    // test's own changes.
    ChangeLog log(p);
    // With no mix the plan is made and applied inside this call. The checks below therefore need
    // no waiting, and no request is left raised for the worker.
    p.assistant.requestSolve();

    // An upper bound: the plan may leave some of these untouched, but writing another id, li_ceil
    // included, fails.
    const std::set<juce::String> allowed { "li_on", "li_gain", "li_rel", "li_look", "li_adapt", "li_link" };
    for (const auto& id : log.ids)
        EXPECT_TRUE(allowed.count(id) == 1) << id << " was written";
    EXPECT_TRUE(log.ids.count("li_on") == 1);
    const lt::AllP after = current(p);
    // The switches are indexed by module: li_on is at 7 and eq_on at 1.
    EXPECT_TRUE(after.on[7]);
    EXPECT_TRUE(after.on[1]) << "other switches stay";
    EXPECT_FLOAT_EQ(after.li.ceil, before.li.ceil);
    EXPECT_NE(after.li.rel, before.li.rel) << "the style's character";
    EXPECT_FALSE(p.assistant.reqSolve.load());
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobIdle);
    EXPECT_GT(p.assistant.changeGen.load(), gen);
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        EXPECT_EQ(p.assistant.headline, "Limiter only, not listened yet");
        EXPECT_FALSE(p.assistant.findings.empty());
        // Hand changes are measured against the values written.
        ASSERT_EQ(p.assistant.planValues.count("li_rel"), 1u);
        EXPECT_FLOAT_EQ(p.assistant.planValues["li_rel"], after.li.rel);
        // The ceiling is recorded although the plan does not write it, so a later change of it by
        // hand has a value to be measured against.
        EXPECT_FLOAT_EQ(p.assistant.planValues["li_ceil"], before.li.ceil);
    }

    // While the first LISTEN captures, the limiter-only plan is made again with
    // what was chosen (HOLD QUALITY, the target), and the capture goes on.
    setParam(p, "li_on", 0.0f);
    // Switching the limiter off just above was itself reported to the log, so it is emptied before
    // the second request.
    log.ids.clear();
    // The state is set directly and no audio is captured; what matters is that requestSolve sees a
    // LISTEN in progress and leaves the state as it is.
    p.engine.jobState.store(lt::Engine::jobListening);
    p.assistant.requestSolve();
    EXPECT_FALSE(log.ids.empty());
    EXPECT_TRUE(current(p).on[7]);
    EXPECT_FALSE(p.assistant.reqSolve.load());
    EXPECT_EQ(p.engine.jobState.load(), lt::Engine::jobListening);
}

TEST(Requests, ListenOnlyFromIdleAndKeepsItsBuffers)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    // The sample rate fixes the capture size: 720 seconds at 44100 Hz is 31,752,000 samples per
    // channel.
    p.prepareToPlay(44100.0, 512);
    for (const int state : { 1, 2, 3 })
    {
        p.engine.jobState.store(state);
        // Lowered before each attempt, so a refused start that raised it anyway would show. An
        // accepted start does raise it, as checked further down.
        p.assistant.cancel.store(false);
        EXPECT_FALSE(p.assistant.startListen(false, false, 0)) << state;
        EXPECT_FALSE(p.assistant.cancel.load()) << state;
        EXPECT_EQ(p.engine.jobState.load(), state);
    }
    p.engine.jobState.store(lt::Engine::jobIdle);
    ASSERT_TRUE(p.assistant.startListen(false, false, 0));
    ASSERT_TRUE(lt::test::listenReady(p));
    EXPECT_TRUE(p.assistant.cancel.load());
    EXPECT_EQ(p.engine.captureCapacity.load(), 720 * 44100);
    EXPECT_EQ(static_cast<int>(p.engine.captureL.size()), 720 * 44100);
    // The address is kept to compare after the second start: an equal pointer means the large
    // buffer was reused and not allocated again.
    const float* storage = p.engine.captureL.data();

    p.engine.jobState.store(lt::Engine::jobIdle); // the capture was dropped
    // The first argument arrives in listenRef and the last in listenSlot. The capacity is checked
    // without waiting for listenReady, since the buffers already have their size.
    ASSERT_TRUE(p.assistant.startListen(true, false, 2));
    EXPECT_EQ(p.engine.captureCapacity.load(), 720 * 44100) << "handed over at once, nothing to size";
    EXPECT_FALSE(p.engine.listenBuffersPending());
    EXPECT_EQ(p.engine.captureL.data(), storage);
    EXPECT_TRUE(p.engine.listenRef.load());
    EXPECT_EQ(p.engine.listenSlot.load(), 2);
}

// A request that cannot be served must have no side effects. Each field is given a value other
// than its usual resting one first, so that clearing or overwriting it would be noticed.
TEST(Requests, VerifyWithoutACaptureRaisesNothing)
{
    auto proc = lt::test::makeProcessor();
    auto& p = *proc;
    p.assistant.cancel.store(true);
    p.assistant.verifyWholeTrack.store(true);
    p.assistant.verifyHash = 77;
    p.assistant.requestVerify();
    EXPECT_FALSE(p.assistant.reqVerify.load());
    EXPECT_TRUE(p.assistant.cancel.load());
    EXPECT_TRUE(p.assistant.verifyWholeTrack.load());
    EXPECT_EQ(p.assistant.verifyHash, 77u);
}
