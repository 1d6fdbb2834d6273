// The processor shell and the real-time audio path: latency compensation,
// module slots with settle and bypass fades, the chain crossfade, transport
// tracking, buses and real-time safety.

#include "support/AllocCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using lt::test::Stereo;

namespace
{

// A module with a fixed latency whose output is its input delayed by that
// latency times a gain (gain 0 makes the fades visible).
struct DelayModule : lt::dsp::Module
{
    explicit DelayModule(int samples, float g = 1.0f) : lat(samples), gain(g) {}
    void prepare(double, int) override
    {
        bufL.assign(static_cast<size_t>(lat + 1), 0.0f);
        bufR.assign(static_cast<size_t>(lat + 1), 0.0f);
        reset();
    }
    void reset() override
    {
        ++resets;
        std::fill(bufL.begin(), bufL.end(), 0.0f);
        std::fill(bufR.begin(), bufR.end(), 0.0f);
        pos = 0;
    }
    int latency() const override { return lat; }
    void process(float* l, float* r, int n) override
    {
        processed += n;
        if (lat == 0)
        {
            for (int i = 0; i < n; ++i)
            {
                l[i] *= gain;
                r[i] *= gain;
            }
            return;
        }
        const int size = lat + 1;
        for (int i = 0; i < n; ++i)
        {
            bufL[static_cast<size_t>(pos)] = l[i];
            bufR[static_cast<size_t>(pos)] = r[i];
            const int rd = (pos + 1) % size;
            l[i] = bufL[static_cast<size_t>(rd)] * gain;
            r[i] = bufR[static_cast<size_t>(rd)] * gain;
            pos = rd;
        }
    }
    int lat;
    float gain;
    std::vector<float> bufL, bufR;
    int pos = 0;
    int resets = 0;
    long processed = 0;
};

Stereo constant(int samples, float v)
{
    return { std::vector<float>(static_cast<size_t>(samples), v), std::vector<float>(static_cast<size_t>(samples), v) };
}

// A processor with every module off and a test module in the Clipper's slot;
// the other slots hold a latency-free stand-in, so the test module's latency
// is the chain's.
std::unique_ptr<LumentraceProcessor> withTestModule(DelayModule& m, double rate)
{
    static DelayModule standIn(0);
    auto p = lt::test::makeProcessor();
    for (auto*& slot : p->engine.modules)
        slot = &standIn;
    p->engine.modules[6] = &m;
    lt::test::setParam(*p, "li_on", 0.0f);
    p->prepareToPlay(rate, 512);
    return p;
}

} // namespace

//==============================================================================
TEST(Shell, FreshInstanceStartsWhereTheUserExpects)
{
    auto p = lt::test::makeProcessor();
    ASSERT_EQ(p->assistant.notes.size(), 1u);
    EXPECT_EQ(p->assistant.notes[0].mod, -1);
    EXPECT_FALSE(p->assistant.notes[0].loud);
    EXPECT_EQ(p->assistant.notes[0].text,
              "Choose a genre and a style, then drop the exported mix on the screen or press LISTEN and play the "
              "track. Until then only the limiter is on, holding peaks under the ceiling.");
    EXPECT_EQ(p->assistant.headline, "Lumentrace");
    EXPECT_EQ(p->assistant.target, 8);
    EXPECT_FLOAT_EQ(p->apvts.getRawParameterValue("tgt_lufs")->load(), -8.5f);
    EXPECT_FLOAT_EQ(p->assistant.tgtLufsSeen, -8.5f);
    EXPECT_EQ(p->engine.activeSnap.load(), -1);
    EXPECT_EQ(p->engine.sampleRate.load(), 48000.0);
    EXPECT_EQ(p->engine.chunkSize, 512);
    EXPECT_EQ(p->engine.auditionQ.load(), 4.0f);
    EXPECT_EQ(p->engine.correlation.load(), 1.0f);
    EXPECT_EQ(p->engine.sideToMidDb.load(), -60.0f);
    EXPECT_EQ(p->engine.minCorrelation.load(), 1.0f);
    for (int i = 0; i < lt::Engine::kHistSize; ++i)
    {
        EXPECT_EQ(p->engine.histOutShort[i].load(), -100.0f);
        EXPECT_EQ(p->engine.histLimiterGr[i].load(), 0.0f);
    }
    int order[9];
    const auto packed = p->engine.pendingOrder.load();
    EXPECT_EQ(packed, 0x8000000876543210ull);
    lt::Engine::unpackOrder(packed, order);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(order[k], k);
    EXPECT_EQ(p->apvts.getRawParameterValue("li_on")->load(), 1.0f);
    EXPECT_EQ(p->getName(), "Lumentrace");
    EXPECT_EQ(p->getProgramName(3), "Lumentrace");
    p->setCurrentProgram(3);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(p->getNumPrograms(), 1);
    EXPECT_EQ(p->getTailLengthSeconds(), 0.0);
}

// Until a mix is measured, the opening note says what plays now: a host that
// restored its own values (EQ, SCULPTOR, STEREO on, the LIMITER's GAIN
// raised) does not leave it saying only the limiter is on.
TEST(Shell, FirstRunNoteNamesTheChainInForce)
{
    const juce::String ask = "Choose a genre and a style, then drop the exported mix on the screen or press LISTEN "
                             "and play the track. ";
    struct Case
    {
        const char* what;
        std::vector<const char*> on;
        float gain;
        const char* until;
    };
    const Case cases[] = {
        { "a host's chain", { "eq_on", "sc_on", "st_on", "li_on" }, 4.9f,
          "Until then Lumentrace changes nothing; on now, as set by you or your DAW: EQ, SCULPTOR, STEREO and LIMITER "
          "(GAIN +4.9 dB)." },
        { "the limiter raised", { "li_on" }, -2.0f,
          "Until then Lumentrace changes nothing; on now, as set by you or your DAW: LIMITER (GAIN -2.0 dB)." },
        { "one module without the limiter", { "rp_on" }, 0.0f,
          "Until then Lumentrace changes nothing; on now, as set by you or your DAW: REPAIR." },
        { "everything off", {}, 0.0f,
          "Until then every module is off (set by you or your DAW): the track plays through unchanged." },
        { "back to the fresh chain", { "li_on" }, 0.0f,
          "Until then only the limiter is on, holding peaks under the ceiling." },
    };
    auto p = lt::test::makeProcessor();
    for (const Case& c : cases)
    {
        for (int m = 0; m < lt::kNumModules; ++m)
            lt::test::setParam(*p, (juce::String(lt::kModCode[m]) + "_on").toRawUTF8(), 0.0f);
        for (const char* id : c.on)
            lt::test::setParam(*p, id, 1.0f);
        lt::test::setParam(*p, "li_gain", c.gain);
        p->timerCallback();
        ASSERT_EQ(p->assistant.notes.size(), 1u) << c.what;
        EXPECT_EQ(p->assistant.notes[0].text, ask + c.until) << c.what;
    }

    // Named in the order the chain plays.
    bool on[lt::kNumModules] = {};
    on[1] = on[5] = on[7] = true;
    const int order[lt::kNumModules] = { 5, 0, 2, 3, 4, 1, 6, 7, 8 };
    EXPECT_EQ(lt::firstRunNoteOf(on, lt::Engine::packOrder(order), 1.0f),
              ask + "Until then Lumentrace changes nothing; on now, as set by you or your DAW: STEREO, EQ and "
                    "LIMITER (GAIN +1.0 dB).");

    // Once a mix is measured the note is the plan's business: left alone.
    lt::test::setParam(*p, "eq_on", 1.0f);
    p->assistant.analysisValid.store(true);
    p->timerCallback();
    EXPECT_EQ(p->assistant.notes[0].text, ask + "Until then only the limiter is on, holding peaks under the ceiling.");
}

TEST(Shell, OnlyMatchingMonoOrStereoLayouts)
{
    auto p = lt::test::makeProcessor();
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool ok;
    };
    for (const auto& c : { Case { Set::stereo(), Set::stereo(), true }, Case { Set::mono(), Set::mono(), true },
                           Case { Set::mono(), Set::stereo(), false }, Case { Set::stereo(), Set::mono(), false },
                           Case { Set::create5point1(), Set::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p->checkBusesLayoutSupported(layout), c.ok) << c.in.getDescription() << " > " << c.out.getDescription();
    }
}

TEST(Shell, PrepareSizesEverySlotForItsLatency)
{
    auto p = lt::test::makeProcessor();
    p->prepareToPlay(44100.0, 4096);
    EXPECT_EQ(p->engine.chunkSize, 512);
    // The Eq slot is long enough for the linear-phase path even in natural phase.
    EXPECT_EQ(p->engine.slots[1].delayL.size, p->engine.eq.linearLatency() + 1);
    EXPECT_EQ(p->engine.slots[1].delayL.delay, p->engine.eq.latency());
    int sum = 0;
    for (int m = 0; m < 9; ++m)
    {
        EXPECT_EQ(p->engine.latencies[m], p->engine.modules[m]->latency());
        EXPECT_GE(p->engine.slots[m].delayL.size, p->engine.latencies[m] + 1);
        // Only what is on starts active (a fresh instance: the Limiter alone).
        EXPECT_EQ(p->engine.slots[m].active, m == 7);
        sum += p->engine.latencies[m];
    }
    // The chain reports the same count at every rate: the modules' latencies
    // and the pad that brings them to it.
    EXPECT_EQ(p->getLatencySamples(), sum + p->engine.latencyPad);
    EXPECT_EQ(p->getLatencySamples(), p->engine.fixedLatency());
    EXPECT_EQ(p->engine.reportedLatency.load(), sum + p->engine.latencyPad);
}

//==============================================================================
// With every module off the output is the input delayed by the reported
// latency, bit for bit, whatever the host's block size and rate.
TEST(AudioPath, AllModulesOffIsAnExactDelay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 64, 512, 1000, 4096 })
        {
            DelayModule m(300);
            auto p = withTestModule(m, rate);
            const int latency = p->getLatencySamples();
            ASSERT_GE(latency, 300);
            const auto in = lt::test::noise(6000, 0.8f, static_cast<unsigned>(block));
            const auto out = lt::test::runBlocks(*p, in, block);
            for (size_t i = 0; i < in.l.size(); ++i)
            {
                const float eL = i >= static_cast<size_t>(latency) ? in.l[i - static_cast<size_t>(latency)] : 0.0f;
                const float eR = i >= static_cast<size_t>(latency) ? in.r[i - static_cast<size_t>(latency)] : 0.0f;
                ASSERT_EQ(out.l[i], eL) << rate << " Hz, block " << block << ", sample " << i;
                ASSERT_EQ(out.r[i], eR) << rate << " Hz, block " << block << ", sample " << i;
            }
            EXPECT_EQ(m.processed, 0) << "a module that is off is not processed";
        }
}

// A module that is on and in step with the dry path keeps the whole chain aligned.
TEST(AudioPath, ModuleOnStaysTimeAligned)
{
    DelayModule m(300);
    auto p = withTestModule(m, 48000.0);
    lt::test::setParam(*p, "cl_on", 1.0f);
    const auto in = lt::test::noise(8000, 0.5f, 3);
    const auto out = lt::test::runBlocks(*p, in, 333);
    for (size_t i = 300; i < in.l.size(); ++i)
        ASSERT_EQ(out.l[i], in.l[i - 300]) << i;
    EXPECT_GT(m.processed, 0);
}

// Switching on a 300-sample module at 48 kHz: it settles for 364 samples,
// counted down in whole chunks, then fades in over 720 samples (15 ms).
TEST(AudioPath, SlotSettlesThenFadesIn)
{
    DelayModule m(300, 0.0f); // the module's output is silence: out = dry x (1 - fade)
    auto p = withTestModule(m, 48000.0);
    lt::test::setParam(*p, "cl_on", 1.0f);
    const auto out = lt::test::runBlocks(*p, constant(4096, 0.5f), 512);
    const int lat = p->getLatencySamples();
    ASSERT_EQ(lat, 300);
    for (int i = lat; i < 512; ++i)
        ASSERT_EQ(out.l[static_cast<size_t>(i)], 0.5f) << "first chunk plays the aligned dry signal, " << i;
    const double step = 1.0 / 720.0;
    for (int k = 0; k < 720; ++k)
    {
        const double expected = 0.5 * (1.0 - std::min(1.0, (k + 1) * step));
        ASSERT_NEAR(out.l[static_cast<size_t>(512 + k)], expected, 2e-5) << k;
    }
    for (int i = 512 + 721; i < 4096; ++i)
        ASSERT_EQ(out.l[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_EQ(m.resets, 2) << "prepare and the switch-on reset it";
}

// A module without latency fades in at once and, switched off, fades out
// over 15 ms and then is no longer processed. Switching it back on within
// the fade-out continues without a reset.
TEST(AudioPath, ZeroLatencySlotFadesAndStops)
{
    DelayModule m(0, 0.0f);
    auto p = withTestModule(m, 48000.0);
    ASSERT_EQ(p->getLatencySamples(), 0);
    lt::test::setParam(*p, "cl_on", 1.0f);
    auto out = lt::test::runBlocks(*p, constant(1024, 0.5f), 512);
    EXPECT_NEAR(out.l[0], 0.5f * (1.0f - 1.0f / 720.0f), 1e-6f);
    EXPECT_NEAR(out.l[359], 0.25f, 1e-5f);
    EXPECT_EQ(out.l[1000], 0.0f);
    EXPECT_EQ(m.resets, 2);

    lt::test::setParam(*p, "cl_on", 0.0f);
    out = lt::test::runBlocks(*p, constant(512, 0.5f), 512);
    EXPECT_NEAR(out.l[359], 0.25f, 1e-5f);
    EXPECT_TRUE(p->engine.slots[6].active) << "still fading out";
    lt::test::setParam(*p, "cl_on", 1.0f);
    out = lt::test::runBlocks(*p, constant(512, 0.5f), 512);
    EXPECT_EQ(m.resets, 2) << "switched on again within the fade: no reset";
    EXPECT_NEAR(out.l[0], 0.5f * (511.0f / 720.0f), 1e-4f) << "continues from where the fade stood";

    lt::test::setParam(*p, "cl_on", 0.0f);
    lt::test::runBlocks(*p, constant(2048, 0.5f), 512);
    EXPECT_FALSE(p->engine.slots[6].active);
    const long processed = m.processed;
    out = lt::test::runBlocks(*p, constant(512, 0.5f), 512);
    EXPECT_EQ(m.processed, processed) << "an inactive module is not processed";
    EXPECT_EQ(out.l[100], 0.5f);
}

// A new chain order: 6 ms down to silence, switch, 6 ms back up; the
// latency does not change.
TEST(AudioPath, OrderChangeCrossfadesTheChain)
{
    DelayModule m(300);
    auto p = withTestModule(m, 48000.0);
    const int lat = p->getLatencySamples();
    lt::test::runBlocks(*p, constant(1024, 0.5f), 512);
    const int newOrder[9] = { 6, 5, 4, 3, 2, 1, 0, 7, 8 };
    ASSERT_TRUE(p->engine.setOrder(newOrder));
    EXPECT_EQ(p->engine.pendingOrder.load(), lt::Engine::packOrder(newOrder));
    EXPECT_EQ(p->engine.currentOrder()[0], 0) << "the old order plays until the fade reaches silence";
    const auto out = lt::test::runBlocks(*p, constant(2048, 0.5f), 512);
    int silentAt = -1, backAt = -1;
    for (int i = 0; i < 2048; ++i)
    {
        if (silentAt < 0 && out.l[static_cast<size_t>(i)] == 0.0f)
            silentAt = i;
        if (silentAt >= 0 && backAt < 0 && out.l[static_cast<size_t>(i)] == 0.5f)
            backAt = i;
    }
    // The fade reaches the output through the pad after the modules.
    EXPECT_NEAR(silentAt, 287 + p->engine.latencyPad, 2);
    EXPECT_NEAR(backAt - silentAt, 288, 2);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(p->engine.currentOrder()[k], newOrder[k]);
    EXPECT_EQ(p->getLatencySamples(), lat);
    EXPECT_EQ(p->engine.reportedLatency.load(), lat);
}

// An Eq phase switch: down, silence for the Eq latency + 128 samples, up;
// the reported latency grows by the Eq's linear-phase latency.
TEST(AudioPath, PhaseSwitchHoldsSilenceForTheNewLatency)
{
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "li_on", 0.0f);
    p->prepareToPlay(48000.0, 512);
    const int before = p->engine.reportedLatency.load();
    // The signal fills the chain first, so the fade shows whatever the chain's latency.
    lt::test::runBlocks(*p, constant(before + 1024, 0.5f), 512);
    lt::test::setParam(*p, "eq_phase", 1.0f);
    p->timerCallback(); // a kernel for the current EQ exists: the chain is told to switch
    p->timerCallback();
    ASSERT_EQ(p->engine.phaseMode.load(), 1);
    const auto out = lt::test::runBlocks(*p, constant(4 * 512 + 2 * p->engine.eq.linearLatency() + 2048, 0.5f), 512);
    const int eqLat = p->engine.eq.linearLatency();
    EXPECT_TRUE(p->engine.eq.linear);
    EXPECT_EQ(p->engine.reportedLatency.load(), before + eqLat);
    EXPECT_TRUE(p->engine.phasePending.load());
    int silentAt = -1, silentFor = 0;
    for (size_t i = 0; i < out.l.size(); ++i)
        if (out.l[i] == 0.0f)
        {
            if (silentAt < 0)
                silentAt = static_cast<int>(i);
            ++silentFor;
        }
    // The fade reaches the output through the pad after the modules.
    EXPECT_NEAR(silentAt, 287 + p->engine.latencyPad, 2);
    // The hold, plus the samples the new latency still delays, are silent.
    EXPECT_GE(silentFor, eqLat + 128);
    p->timerCallback();
    EXPECT_EQ(p->getLatencySamples(), before + eqLat) << "the timer reports the new latency to the host";

    lt::test::setParam(*p, "eq_phase", 0.0f);
    p->timerCallback();
    EXPECT_EQ(p->engine.phaseMode.load(), 0) << "natural phase switches at once";
}

//==============================================================================
TEST(AudioPath, BlocksAreCutIntoChunksAndCounted)
{
    DelayModule m(0);
    auto p = withTestModule(m, 48000.0);
    lt::test::setParam(*p, "cl_on", 1.0f);
    std::vector<int> sizes;
    struct Spy : DelayModule
    {
        using DelayModule::DelayModule;
        std::vector<int>* sizes = nullptr;
        void process(float* l, float* r, int n) override
        {
            sizes->push_back(n);
            DelayModule::process(l, r, n);
        }
    } spy(0);
    spy.sizes = &sizes;
    p->engine.modules[6] = &spy;
    p->prepareToPlay(48000.0, 1000);
    const auto before = p->engine.samplesPlayed.load();
    lt::test::runBlocks(*p, constant(1000, 0.1f), 1000);
    EXPECT_EQ(sizes, (std::vector<int> { 512, 488 }));
    EXPECT_EQ(p->engine.samplesPlayed.load() - before, 1000u);

    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    p->engine.expectedPlayPos = 1234;
    p->processBlock(empty, midi);
    EXPECT_EQ(p->engine.samplesPlayed.load() - before, 1000u);
    EXPECT_EQ(p->engine.expectedPlayPos, 1234);
}

TEST(AudioPath, MonoBlocksAndExtraChannels)
{
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "li_on", 0.0f);
    p->prepareToPlay(48000.0, 4096);
    const int lat = p->getLatencySamples(); // of the modules that are off
    ASSERT_LT(lat + 10, 4096);
    juce::AudioBuffer<float> mono(1, 4096);
    for (int i = 0; i < 4096; ++i)
        mono.setSample(0, i, 0.25f * std::sin(0.05f * static_cast<float>(i)));
    const auto copy = mono;
    juce::MidiBuffer midi;
    p->processBlock(mono, midi);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(mono.getSample(0, i), i >= lat ? copy.getSample(0, i - lat) : 0.0f)
            << "a mono block passes as a folded stereo pair";

    juce::AudioBuffer<float> four(4, 4096);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 4096; ++i)
            four.setSample(c, i, 0.3f);
    p->processBlock(four, midi);
    EXPECT_EQ(four.getMagnitude(2, 0, 4096), 0.0f);
    EXPECT_EQ(four.getMagnitude(3, 0, 4096), 0.0f);
    EXPECT_EQ(four.getSample(0, lat + 10), 0.3f);
}

//==============================================================================
namespace
{
struct FakeHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setTimeInSamples(time);
        info.setBpm(bpm);
        return info;
    }
    bool hasPosition = true;
    bool playing = true;
    juce::int64 time = 0;
    double bpm = 124.0;
};
} // namespace

TEST(Transport, JumpsOfMoreThan64SamplesAreDetected)
{
    auto p = lt::test::makeProcessor();
    p->prepareToPlay(48000.0, 512);
    FakeHead head;
    p->setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    struct Step
    {
        juce::int64 time;
        bool playing;
        bool jumped;
    };
    const Step steps[] = { { 0, true, false },   { 512, true, false },  { 1088, true, false }, // 64 away
                           { 1665, true, true }, { 2177, true, false }, { 0, false, false },
                           { 5000, true, false } };
    for (const auto& s : steps)
    {
        head.time = s.time;
        head.playing = s.playing;
        buffer.clear();
        p->processBlock(buffer, midi);
        EXPECT_EQ(p->engine.transportJumped, s.jumped) << s.time;
        EXPECT_TRUE(p->engine.hostHasPosition);
        EXPECT_EQ(p->engine.expectedPlayPos, s.playing ? s.time + 512 : -1);
    }
    EXPECT_EQ(p->engine.hostBpm.load(), 124.0f);
    head.hasPosition = false;
    p->processBlock(buffer, midi);
    EXPECT_FALSE(p->engine.hostHasPosition);
    p->setPlayHead(nullptr);
}

//==============================================================================
TEST(ChainOrder, ValidOrdersOnly)
{
    struct Case
    {
        int order[9];
        bool valid;
    };
    const Case cases[] = {
        { { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, true },  { { 6, 5, 4, 3, 2, 1, 0, 7, 8 }, true },
        { { 0, 1, 2, 3, 4, 5, 7, 6, 8 }, false }, { { 0, 0, 2, 3, 4, 5, 6, 7, 8 }, false },
        { { -1, 1, 2, 3, 4, 5, 6, 7, 8 }, false }, { { 9, 1, 2, 3, 4, 5, 6, 7, 8 }, false },
        { { 0, 1, 2, 3, 4, 5, 6, 8, 7 }, false },
    };
    auto p = lt::test::makeProcessor();
    for (const auto& c : cases)
    {
        EXPECT_EQ(lt::Engine::validOrder(c.order), c.valid);
        const auto before = p->engine.pendingOrder.load();
        EXPECT_EQ(p->engine.setOrder(c.order), c.valid);
        if (!c.valid)
        {
            EXPECT_EQ(p->engine.pendingOrder.load(), before);
        }
    }
    const int swapped[9] = { 1, 0, 2, 3, 4, 5, 6, 7, 8 };
    ASSERT_TRUE(p->engine.setOrder(swapped));
    EXPECT_EQ(p->engine.pendingOrder.load(), 0x8000000876543201ull);
}

TEST(ChainOrder, SetOnMakesAGestureOnlyForAChange)
{
    auto p = lt::test::makeProcessor();
    struct Count : juce::AudioProcessorListener
    {
        int begins = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    } count;
    p->juce::AudioProcessor::addListener(&count);
    p->setOn(7, true);
    EXPECT_EQ(count.begins, 0) << "the limiter is already on";
    p->setOn(1, true);
    EXPECT_EQ(count.begins, 1);
    EXPECT_EQ(p->apvts.getRawParameterValue("eq_on")->load(), 1.0f);
    p->juce::AudioProcessor::removeListener(&count);
}

//==============================================================================
// The audio thread allocates nothing, whatever the chain does.
TEST(RealTime, ProcessBlockDoesNotAllocate)
{
    ASSERT_EQ(lt::test::countersMissed(), "");
    auto p = lt::test::makeProcessor();
    p->prepareToPlay(48000.0, 512);
    const auto in = lt::test::noise(48000, 0.5f, 9);
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    // Every module on, some monitoring and an order change along the way.
    for (int m = 0; m < 9; ++m)
        p->setOn(m, true);
    p->engine.abActive = true;
    p->engine.soloBand = 3;
    p->engine.auditionHz = 1000.0f;
    p->engine.streamPreview = 1;
    FakeHead head;
    p->setPlayHead(&head);
    const int newOrder[9] = { 3, 1, 2, 0, 4, 5, 6, 7, 8 };
    std::size_t allocations = 0, locks = 0;
    for (int start = 0; start + 480 <= 48000; start += 480)
    {
        buffer.copyFrom(0, 0, in.l.data() + start, 480);
        buffer.copyFrom(1, 0, in.r.data() + start, 480);
        head.time = start;
        if (start == 4800)
            p->engine.setOrder(newOrder);
        lt::test::AllocationScope scope;
        p->processBlock(buffer, midi);
        allocations += scope.count();
        locks += scope.locks();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    p->setPlayHead(nullptr);
}
