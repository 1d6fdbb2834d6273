#include "engine/Engine.h"

#include <limits>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lt
{

namespace
{
// Band-solo edges in Hz, indexed by the solo band.
constexpr float kSoloEdges[6][2] = { { 0, 0 }, { 20, 60 }, { 60, 250 }, { 250, 2000 }, { 2000, 6000 }, { 6000, 20000 } };

// True when two EQ settings need different linear-phase kernels (the phase itself does not).
bool eqDiffers(const lt::EqP& a, const lt::EqP& b)
{
    auto far = [](float x, float y) { return std::abs(x - y) > 0.0001f; };
    if (a.hp_on != b.hp_on || a.lp_on != b.lp_on || a.hp_sl != b.hp_sl || a.lp_sl != b.lp_sl || a.ls_ms != b.ls_ms
        || a.hs_ms != b.hs_ms)
        return true;
    for (int i = 0; i < 3; ++i)
        if (a.bm[i] != b.bm[i] || far(a.bg[i], b.bg[i]) || far(a.bf[i], b.bf[i]) || far(a.bq[i], b.bq[i]))
            return true;
    return far(a.hp_f, b.hp_f) || far(a.lp_f, b.lp_f) || far(a.ls_g, b.ls_g) || far(a.ls_f, b.ls_f)
           || far(a.ls_q, b.ls_q) || far(a.hs_g, b.hs_g) || far(a.hs_f, b.hs_f) || far(a.hs_q, b.hs_q);
}
} // namespace

//==============================================================================
Engine::Engine()
    : modules { &repair, &eq, &sculptor, &multiband, &saturation, &stereo, &clipper, &limiter, &dither }
{
    for (int i = 0; i < kHistSize; ++i)
    {
        histOutShort[i].store(-100.0f, std::memory_order_relaxed);
        histInShort[i].store(-100.0f, std::memory_order_relaxed);
        histOutMomentary[i].store(-100.0f, std::memory_order_relaxed);
        histLimiterGr[i].store(0.0f, std::memory_order_relaxed);
    }
}

//==============================================================================
void Engine::prepare(double newRate, const lt::AllP& current)
{
    sampleRate.store(newRate);
    chunkSize = 512;
    live = current;
    // The modules start from the current settings (reset takes them as its start point).
    lt::dsp::applyParams(*this, live);
    limiter.trim = limiterTrim.load(std::memory_order_relaxed);

    for (auto* m : modules)
        m->prepare(newRate, chunkSize);

    eq.linear = live.eq.phase == 1;
    eq.buildActiveKernel(live.eq);
    lpEqParams = live.eq;
    lpEqValid = true;
    phaseMode.store(eq.linear ? 1 : 0);
    phasePending.store(eq.linear);

    totalLatency = 0;
    latencyPad = 0;
    int dryLength = 0;
    for (int m = 0; m < lt::kNumModules; ++m)
    {
        const int L = modules[m]->latency();
        latencies[m] = L;
        totalLatency += L;
        latencyPad += std::max(modules[m]->fixedLatency() - L, 0);
        const int lineLength = (m == 1 ? eq.linearLatency() : L) + 1;
        dryLength += m == 1 ? eq.linearLatency() : L;
        auto& s = slots[m];
        s.delayL.setSize(lineLength);
        s.delayR.setSize(lineLength);
        s.delayL.setDelayAndClear(L);
        s.delayR.setDelayAndClear(L);
        startSlotSteady(m);
    }
    totalLatency += latencyPad;
    dryLength += latencyPad;
    padL.setSize(latencyPad + 1);
    padR.setSize(latencyPad + 1);
    padL.setDelayAndClear(latencyPad);
    padR.setDelayAndClear(latencyPad);
    reportedLatency.store(totalLatency);

    if (scratch.getNumChannels() != 7 || scratch.getNumSamples() != chunkSize)
        scratch.setSize(7, chunkSize);
    scratch.clear();

    inGainCoef = lt::dsp::smoothCoef(0.02, newRate);
    inGainNow = inGainTarget = lt::dsp::dbToGain(live.in);
    abGainCoef = lt::dsp::smoothCoef(0.05, newRate);
    abGainNow = abGainTarget = 1.0;
    abMix = 1.0;
    monoLoudness.prepare(newRate);
    outGainCoef = lt::dsp::smoothCoef(0.3, newRate);
    outGainNow = outGainTarget = 1.0;

    dryDelayL.setSize(dryLength + 1);
    dryDelayR.setSize(dryLength + 1);
    dryDelayL.setDelayAndClear(totalLatency);
    dryDelayR.setDelayAndClear(totalLatency);

    inLoudness.prepare(newRate);
    outLoudness.prepare(newRate);
    outRestartIn = -1;
    inTruePeak.clear();
    outTruePeak.clear();

    corrCoef = lt::dsp::detectorCoef(0.3, newRate);
    corrLR[0] = corrLR[1] = corrLR[2] = 0.0;
    correlation.store(1.0f);
    sideToMidDb.store(0.0f);

    chainGain = 1.0f;
    chainHold = 0;
    chainFading = false;
    histTick = 0;
    grPeak = 0.0f;

    soloDesigned = -1;

    smallCoef[0] = lt::dsp::designHighPass(170.0, 0.7071, newRate);
    smallCoef[1] = lt::dsp::designLowPass(7000.0, 0.7071, newRate);
    smallCoef[2] = lt::dsp::designBell(1200.0, 1.2, 4.0, newRate);
    for (auto& st : smallState)
        st = {};

    // A started capture ends with what it holds (reported like a transport
    // stop, with the length taken so far); an armed one that heard nothing is dropped.
    if (jobState.load() == jobListening)
    {
        if (captureStarted.load())
        {
            if (!listenStopped.load())
            {
                listenStopReason.store(1);
                listenStopSec.store(static_cast<float>(captureCount.load() / std::max(captureRate.load(), 1.0)));
            }
            listenStopped.store(true);
        }
        else
        {
            jobState.store(jobIdle);
        }
    }

    expectedPlayPos = -1;
    playSettled = false;
    captureEndedByStop = false;
    bypassStarting = true;

    // A new prepare starts the chain afresh and ends any offline render.
    restartAtStart.store(false);
    hostRolling = false;
    if (renderPhase.exchange(renderNone) != renderNone)
        renderEnded.fetch_add(1);
}


int Engine::fixedLatency() const noexcept
{
    int sum = 0;
    for (const auto* m : modules)
        sum += std::max(m->fixedLatency(), 0);
    return sum;
}

// The chain keeps running while the host bypasses it, so both paths stay
// aligned and warm, and a change of the host's Bypass crossfades between them.
void Engine::processBlock(juce::AudioBuffer<float>& buffer, bool bypassed, bool nonRealtime,
                          const Transport& transport) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int length = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (channels <= 0 || length <= 0)
        return;

    hostBypass = bypassed;
    if (bypassStarting)
    {
        bypassStarting = false;
        bypassMix = bypassed ? 1.0f : 0.0f;
    }

    // Where the host's transport starts (or the host reset the plug-in, or
    // an offline render begins) the chain starts afresh when a new master
    // waits for it; never while it plays.
    const bool rolling = transport.hasPosition && transport.playing;
    const bool reset = hostReset.exchange(false, std::memory_order_acq_rel);
    const bool wasRolling = hostRolling;
    const bool starts = (rolling && !wasRolling) || renderBegins || reset;
    hostRolling = rolling;
    // An offline render always starts afresh, and so does its transport
    // wherever it starts rolling: nothing is heard, and two renders of the
    // same track with the same settings are the same.
    const bool armed = starts && restartAtStart.exchange(false, std::memory_order_acq_rel);
    if (armed || renderBegins || (nonRealtime && rolling && !wasRolling))
        restartChain();
    renderBegins = false;

    hostHasPosition = false;
    transportJumped = false;
    if (transport.hasPosition)
    {
        hostHasPosition = true;
        hostPlaying = transport.playing;
        if (transport.hasBpm)
            hostBpm.store(static_cast<float>(transport.bpm));
        if (transport.hasTime)
        {
            const juce::int64 t = transport.timeInSamples;
            if (hostPlaying)
            {
                // A move of more than 64 samples is a jump once the play head
                // has settled; until then the host is still starting (a pre-roll
                // that reports the start, a correction at roll start).
                const bool carriesOn = expectedPlayPos >= 0 && std::abs(t - expectedPlayPos) <= 64;
                transportJumped = playSettled && !carriesOn;
                playSettled = carriesOn;
                expectedPlayPos = t + length;
            }
            else
            {
                expectedPlayPos = -1;
                playSettled = false;
            }
        }
    }

    // A capture the host's stop ended and nobody has taken yet: when the host
    // rolls again first, the stop was part of a locate (a DAW that stops,
    // moves and rolls on when the playhead is moved while playing).
    if (captureEndedByStop)
    {
        if (jobState.load() != jobListening || !listenStopped.load())
        {
            captureEndedByStop = false;
        }
        else if (hostHasPosition && hostPlaying)
        {
            captureWriting.store(true);
            if (jobState.load() == jobListening)
                listenStopReason.store(2);
            captureWriting.store(false);
            captureEndedByStop = false;
        }
    }

    // Each chunk knows where in the song it plays, for the capture's end.
    const juce::int64 blockTime = transport.hasPosition && transport.hasTime ? transport.timeInSamples : -1;
    const auto timeAt = [blockTime](int start) { return blockTime >= 0 ? blockTime + start : juce::int64 { -1 }; };
    if (channels >= 2)
    {
        float* l = buffer.getWritePointer(0);
        float* r = buffer.getWritePointer(1);
        for (int start = 0; start < length; start += chunkSize)
        {
            chunkTime = timeAt(start);
            processChunk(l + start, r + start, std::min(length - start, chunkSize), nonRealtime);
        }
    }
    else
    {
        float* l = buffer.getWritePointer(0);
        float* partner = scratch.getWritePointer(4);
        for (int start = 0; start < length; start += chunkSize)
        {
            const int n = std::min(length - start, chunkSize);
            chunkTime = timeAt(start);
            std::copy(l + start, l + start + n, partner);
            processChunk(l + start, partner, n, nonRealtime);
            for (int i = 0; i < n; ++i)
                l[start + i] = (l[start + i] + partner[i]) * 0.5f;
        }
    }

    for (int ch = 2; ch < channels; ++ch)
        buffer.clear(ch, 0, length);

    samplesPlayed.fetch_add(static_cast<juce::uint64>(length));
}

// A module that is on starts steady: its state and the aligned dry path are
// both cleared, so they agree from the first sample and nothing needs to
// settle or fade in (a hot start is limited at once).
void Engine::startSlotSteady(int m) noexcept
{
    auto& s = slots[m];
    const bool on = live.on[m];
    if (on)
        modules[m]->reset();
    s.active = on;
    s.settle = 0;
    s.fade = on ? 1.0f : 0.0f;
}

void Engine::readBindings() noexcept
{
    for (const auto& b : bindings)
    {
        const float v = b.raw->load(std::memory_order_relaxed);
        if (b.f != nullptr)
            *b.f = v;
        else if (b.i != nullptr)
            *b.i = lt::roundHalfAway(v);
        else
            *b.b = v > 0.5f;
    }
}

void Engine::restartChain() noexcept
{
    readBindings();
    lt::dsp::applyParams(*this, live);
    limiter.trim = limiterTrim.load(std::memory_order_relaxed);
    eq.adoptPendingKernel();

    // What waits for the chain's crossfade is taken now: there is nothing to fade.
    int next[lt::kNumModules];
    unpackOrder(pendingOrder.load(), next);
    if (validOrder(next))
        std::copy(next, next + lt::kNumModules, order);
    const bool wantLinear = phaseMode.load() == 1;
    if (wantLinear != eq.linear)
        switchPhase(wantLinear);
    chainGain = 1.0f;
    chainHold = 0;
    chainFading = false;

    for (int m = 0; m < lt::kNumModules; ++m)
    {
        slots[m].delayL.clear();
        slots[m].delayR.clear();
        startSlotSteady(m);
    }
    padL.clear();
    padR.clear();
    dryDelayL.clear();
    dryDelayR.clear();
    inGainNow = inGainTarget = lt::dsp::dbToGain(live.in);
}

bool Engine::followRender(bool nonRealtime, const Transport& transport) noexcept
{
    const int phase = renderPhase.load(std::memory_order_acquire);
    const bool reset = hostReset.load(std::memory_order_acquire);
    const bool stopped = transport.hasPosition && !transport.playing;
    if (phase != renderNone)
    {
        // A render ends when the host plays in real time again, stops the
        // transport it rendered with, or resets the plug-in.
        if (transport.hasPosition && transport.playing)
            renderHeardRolling = true;
        if (!nonRealtime || reset || (stopped && renderHeardRolling))
        {
            renderPhase.store(renderNone, std::memory_order_release);
            renderEnded.fetch_add(1, std::memory_order_acq_rel);
        }
        else
        {
            return false;
        }
    }
    // One begins with the first offline block (a host may render with its
    // transport stopped, or report none).
    if (!nonRealtime)
        return false;
    renderHeardRolling = transport.hasPosition && transport.playing;
    renderBegins = true;
    renderCount.fetch_add(1, std::memory_order_acq_rel);
    renderPhase.store(renderStarting, std::memory_order_release);
    return true;
}

void Engine::beginRender() noexcept
{
    for (;;)
    {
        int expected = renderStarting;
        if (renderPhase.compare_exchange_strong(expected, renderRunning, std::memory_order_acq_rel)
            || expected != renderApplying)
            return;
        juce::Thread::sleep(1); // offline: the message thread finishes what it writes
    }
}

void Engine::processChunk(float* L, float* R, int n, bool nonRealtime) noexcept
{
    // 1. Host values into the live record.
    readBindings();

    // 1b. Samples that are not numbers, infinite or far beyond any real level
    // (a broken plug-in or file before this one) carry no sound: they read as
    // silence, so no meter, delay line or module state can turn non-finite.
    readSoundInput(L, R, n);

    // 1c. A meter reset asked for since the last chunk: the input meters
    // start again with this chunk's audio, the output meters once the audio
    // still inside the chain (its latency) has come out.
    if (resetMeters.exchange(false, std::memory_order_acq_rel))
        restartInputMeters();

    // 2. Input meters, unless a reference is being learned.
    const bool refListening = jobState.load() == jobListening && listenRef.load();
    if (!refListening)
        meterInput(L, R, n);

    // 3. Chain dry signal.
    float* dryL = scratch.getWritePointer(2);
    float* dryR = scratch.getWritePointer(3);
    for (int i = 0; i < n; ++i)
    {
        dryL[i] = dryDelayL.process(L[i]);
        dryR[i] = dryDelayR.process(R[i]);
    }

    // 4. Input gain.
    inGainTarget = lt::dsp::dbToGain(live.in);
    for (int i = 0; i < n; ++i)
    {
        inGainNow = inGainTarget + inGainCoef * (inGainNow - inGainTarget);
        const auto g = static_cast<float>(inGainNow);
        L[i] *= g;
        R[i] *= g;
    }

    // 5. LISTEN capture (into the pre-roll while the worker prepares the buffers).
    if (jobState.load() == jobListening && !listenStopped.load())
        captureChunk(L, R, n);

    // 6. Module settings.
    lt::dsp::applyParams(*this, live);
    limiter.trim = limiterTrim.load(std::memory_order_relaxed);
    // A kernel built while the Eq runs in natural phase is taken at once, so
    // the timer can build the next one before the chain switches to linear.
    eq.adoptPendingKernel();
    limiter.delta = monitorDelta.load() && !nonRealtime;
    const int listenMode = (!nonRealtime && live.on[2]) ? juce::jlimit(0, 2, sculptorListen.load()) : 0;
    sculptor.listenMode = listenMode;

    // 7. Pending order or phase switch.
    const juce::uint64 requested = pendingOrder.load();
    const int wantedPhase = phaseMode.load();
    if (!chainFading && chainHold == 0)
        if (requested != packOrder(order) || wantedPhase != (eq.linear ? 1 : 0))
            chainFading = true;

    // 8. Module slots in chain order.
    for (int p = 0; p < lt::kNumModules; ++p)
        runSlot(p, L, R, n);

    // 9. Chain crossfade.
    if (chainFading || chainGain < 1.0f || chainHold > 0)
        runChainFade(L, R, n, requested);

    // 9b. The pad that holds the chain's latency at the same count at every
    // rate. It comes after the modules, so they hear the track from its
    // first sample exactly as an offline render does.
    if (latencyPad > 0)
        for (int i = 0; i < n; ++i)
        {
            L[i] = padL.process(L[i]);
            R[i] = padR.process(R[i]);
        }

    // 10. Output meters and the A/B compare; a reference is heard as it arrives.
    if (!refListening)
    {
        meterOutputFrom(L, R, n, true);
        monitorCompare(L, R, n, nonRealtime, listenMode);
    }
    else
    {
        meterOutputFrom(L, R, n, false);
        std::copy(dryL, dryL + n, L);
        std::copy(dryR, dryR + n, R);
    }

    // 11. Monitoring aids.
    if (!nonRealtime)
        monitorAids(L, R, n);

    // 12. Host bypass.
    if (hostBypass || bypassMix > 0.0f)
        mixBypass(L, R, n);
}

// The bypassed path is the chain's dry signal: the input as it arrived,
// delayed by the reported latency, so bypassing never moves the track in time.
void Engine::mixBypass(float* L, float* R, int n) noexcept
{
    const float* dryL = scratch.getReadPointer(2);
    const float* dryR = scratch.getReadPointer(3);
    const float target = hostBypass ? 1.0f : 0.0f;
    const float step = static_cast<float>(1.0 / (0.015 * sampleRate.load(std::memory_order_relaxed)));
    for (int i = 0; i < n; ++i)
    {
        if (bypassMix < target)
            bypassMix = std::min(bypassMix + step, target);
        else if (bypassMix > target)
            bypassMix = std::max(bypassMix - step, target);
        if (bypassMix >= 1.0f)
        {
            L[i] = dryL[i];
            R[i] = dryR[i];
        }
        else
        {
            L[i] += (dryL[i] - L[i]) * bypassMix;
            R[i] += (dryR[i] - R[i]) * bypassMix;
        }
    }
}

void Engine::readSoundInput(float* L, float* R, int n) noexcept
{
    // One pass that vectorises: x - x is 0 for every finite x and NaN otherwise.
    constexpr float kLargest = 1.0e9f; // 180 dB over full scale
    float probe = 0.0f, peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        probe += (L[i] - L[i]) + (R[i] - R[i]);
        peak = std::max(peak, std::max(std::abs(L[i]), std::abs(R[i])));
    }
    if (probe == 0.0f && peak <= kLargest)
        return;
    for (int i = 0; i < n; ++i)
    {
        if (!(std::abs(L[i]) <= kLargest))
            L[i] = 0.0f;
        if (!(std::abs(R[i]) <= kLargest))
            R[i] = 0.0f;
    }
}

void Engine::runSlot(int p, float* L, float* R, int n) noexcept
{
    const int m = order[p];
    auto& s = slots[m];
    const int lat = latencies[m];
    const bool on = live.on[m];
    float* d0 = scratch.getWritePointer(0);
    float* d1 = scratch.getWritePointer(1);

    if (lat > 0)
        for (int i = 0; i < n; ++i)
        {
            d0[i] = s.delayL.process(L[i]);
            d1[i] = s.delayR.process(R[i]);
        }

    if (!s.active)
    {
        if (!on)
        {
            // A bypassed module keeps its latency, so the chain latency never changes.
            if (lat > 0)
            {
                std::copy(d0, d0 + n, L);
                std::copy(d1, d1 + n, R);
            }
            return;
        }
        modules[m]->reset();
        s.active = true;
        s.settle = lat > 0 ? lat + 64 : 0;
        s.fade = 0.0f;
    }

    const bool fading = (s.settle > 0 || !on) ? true : s.fade < 1.0f;
    if (lat == 0 && fading)
    {
        std::copy(L, L + n, d0);
        std::copy(R, R + n, d1);
    }

    modules[m]->process(L, R, n);

    if (s.settle >= 1)
    {
        s.settle -= n;
        std::copy(d0, d0 + n, L);
        std::copy(d1, d1 + n, R);
    }
    else if (fading)
    {
        const float step = static_cast<float>(1.0 / (0.015 * sampleRate.load(std::memory_order_relaxed)));
        const float target = on ? 1.0f : 0.0f;
        for (int i = 0; i < n; ++i)
        {
            if (s.fade < target)
                s.fade = std::min(s.fade + step, target);
            else if (s.fade > target)
                s.fade = std::max(s.fade - step, target);
            L[i] = d0[i] + (L[i] - d0[i]) * s.fade;
            R[i] = d1[i] + (R[i] - d1[i]) * s.fade;
        }
        if (!on && s.fade <= 0.0f)
            s.active = false;
    }
}

void Engine::runChainFade(float* L, float* R, int n, juce::uint64 requested) noexcept
{
    const float step = static_cast<float>(1.0 / (0.006 * sampleRate.load(std::memory_order_relaxed)));
    for (int i = 0; i < n; ++i)
    {
        if (chainFading)
            chainGain = std::max(chainGain - step, 0.0f);
        else if (chainHold >= 1)
            --chainHold;
        else
            chainGain = std::min(chainGain + step, 1.0f);

        L[i] *= chainGain;
        R[i] *= chainGain;

        if (chainFading && chainGain <= 0.0f)
        {
            int next[lt::kNumModules];
            unpackOrder(requested, next);
            if (validOrder(next))
                std::copy(next, next + lt::kNumModules, order);
            const bool wantLinear = phaseMode.load() == 1;
            if (wantLinear != eq.linear)
                switchPhase(wantLinear);
            chainFading = false;
        }
    }
}

void Engine::switchPhase(bool toLinear) noexcept
{
    eq.linear = toLinear;
    eq.reset();
    latencies[1] = toLinear ? eq.linearLatency() : 0;
    auto& s = slots[1];
    s.delayL.setDelayAndClear(latencies[1]);
    s.delayR.setDelayAndClear(latencies[1]);
    s.active = false;
    totalLatency = latencyPad;
    for (int lat : latencies)
        totalLatency += lat;
    dryDelayL.setDelayAndClear(totalLatency);
    dryDelayR.setDelayAndClear(totalLatency);
    reportedLatency.store(totalLatency);
    phasePending.store(toLinear);
    chainHold = latencies[1] + 128;
}

//==============================================================================
// LISTEN capture of one chunk, after the input gain: into the capture
// buffers once they are there, into the pre-roll ring until then.
void Engine::captureChunk(const float* L, const float* R, int n) noexcept
{
    captureWriting.store(true);
    const int capacity = captureCapacity.load();
    const int ring = prerollSize.load();
    if (jobState.load() == jobListening && (capacity > 0 || ring > 0))
    {
        if (capacity > 0 && !captureInBuffers.load())
            moveCaptureIntoBuffers();
        const bool inBuffers = captureInBuffers.load();
        if (inBuffers)
            copyPreroll(kPrerollCopyPerChunk);

        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max(peak, std::max(std::abs(L[i]), std::abs(R[i])));
        const int count = captureCount.load();
        const bool wasStarted = captureStarted.load();

        auto end = [this](int reason, int length)
        {
            captureEndedByStop = reason == 1;
            listenStopReason.store(reason);
            listenStopSec.store(static_cast<float>(length / sampleRate.load()));
            listenStopped.store(true);
        };

        bool append = false;
        if (!hostHasPosition)
            append = peak > 1e-4f;
        else if (!wasStarted)
            append = hostPlaying;
        else if (transportJumped)
            end(2, count);
        else if (!hostPlaying)
            end(1, count);
        else
            append = true;

        if (append)
        {
            int appended = 0;
            if (inBuffers)
            {
                const int m = std::min(n, capacity - count);
                if (m > 0)
                {
                    std::copy(L, L + m, captureL.data() + count);
                    std::copy(R, R + m, captureR.data() + count);
                    captureCount.store(count + m, std::memory_order_relaxed);
                    captureStarted.store(true);
                }
                appended = std::max(m, 0);
            }
            else
            {
                // The ring keeps the newest samples; the capture counts them all.
                const int written = prerollWritten.load();
                for (int done = 0; done < n;)
                {
                    const int at = (written + done) % ring;
                    const int m = std::min(n - done, ring - at);
                    std::copy(L + done, L + done + m, prerollL.data() + at);
                    std::copy(R + done, R + done + m, prerollR.data() + at);
                    done += m;
                }
                prerollWritten.store(written + n, std::memory_order_relaxed);
                captureCount.store(count + n, std::memory_order_relaxed);
                captureStarted.store(true);
                appended = n;
            }
            const int silent = peak < 1e-5f && wasStarted ? silenceSamples.load(std::memory_order_relaxed) + n : 0;
            silenceSamples.store(silent, std::memory_order_relaxed);
            const bool silenceEnds = silent > static_cast<int>(5.0 * sampleRate.load());
            // Where in the song the capture now ends (the silent tail cut off
            // below ends it where the silence began).
            const juce::int64 endTime = chunkTime >= 0 && hostHasPosition
                                            ? chunkTime + appended - (silenceEnds ? silent : 0)
                                            : juce::int64 { -1 };
            captureEndTime.store(endTime, std::memory_order_relaxed);
            if (silenceEnds)
            {
                const int kept = std::max(0, count + appended - silent);
                captureCount.store(kept);
                end(3, kept);
            }
            else if (inBuffers && count + appended >= capacity)
            {
                end(4, capacity);
            }
            else if (!inBuffers && count + appended >= listenBufferSize.load())
            {
                end(4, count + appended); // the buffers never came within the limit
            }
        }
    }
    captureWriting.store(false);
}

bool Engine::prerollFull(int n) const noexcept
{
    const int ring = prerollSize.load();
    return jobState.load() == jobListening && ring > 0 && captureCapacity.load() == 0 && !captureInBuffers.load()
           && prerollWritten.load() + n > ring;
}

int Engine::prerollFirst() const noexcept
{
    return std::max(0, prerollWritten.load() - prerollSize.load());
}

// audio: the buffers have arrived. What the ring holds of the capture goes to
// their start (copied over the next chunks); the capture goes on after it.
// A capture longer than the ring before the buffers came loses its start.
void Engine::moveCaptureIntoBuffers() noexcept
{
    prerollCopied.store(0);
    if (prerollSize.load() <= 0 || prerollWritten.load() == 0)
    {
        // Nothing went into the ring: the capture starts in the buffers.
        prerollFrom.store(0);
        prerollTotal.store(0);
        captureInBuffers.store(true);
        return;
    }
    const int first = prerollFirst();
    const int total = std::clamp(captureCount.load() - first, 0, captureCapacity.load());
    prerollFrom.store(first);
    prerollTotal.store(total);
    captureCount.store(total);
    captureInBuffers.store(true);
}

void Engine::copyPreroll(int most) noexcept
{
    const int total = prerollTotal.load();
    int copied = prerollCopied.load();
    const int ring = prerollSize.load();
    if (copied >= total || ring <= 0)
        return;
    const int from = prerollFrom.load();
    const int end = copied + std::min(total - copied, std::max(most, 0));
    while (copied < end)
    {
        const int at = (from + copied) % ring;
        const int m = std::min(end - copied, ring - at);
        std::copy(prerollL.data() + at, prerollL.data() + at + m, captureL.data() + copied);
        std::copy(prerollR.data() + at, prerollR.data() + at + m, captureR.data() + copied);
        copied += m;
    }
    prerollCopied.store(copied);
}

//==============================================================================
void Engine::meterInput(const float* L, const float* R, int n) noexcept
{
    inLoudness.process(L, R, n);
    inTruePeak.process(L, R, n);
    // The count runs modulo 2^32 (it passes the largest int after 12 hours at 48 kHz).
    auto c = static_cast<std::uint32_t>(inRingPos.load(std::memory_order_relaxed));
    for (int i = 0; i < n; ++i, ++c)
    {
        inRingL[c & 0x7fffu].store(L[i], std::memory_order_relaxed);
        inRingR[c & 0x7fffu].store(R[i], std::memory_order_relaxed);
    }
    inRingPos.store(static_cast<int>(c), std::memory_order_release);
}

void Engine::meterOutput(float* L, float* R, int n) noexcept
{
    const double rate = sampleRate.load(std::memory_order_relaxed);
    outLoudness.process(L, R, n);

    float* mono = scratch.getWritePointer(5);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        mono[i] = (L[i] + R[i]) * 0.5f;
        sum += (static_cast<double>(L[i]) * L[i] + static_cast<double>(R[i]) * R[i]) * 0.5;
    }
    monoLoudness.process(mono, mono, n);

    rmsMs += (1.0 - std::exp(-n / (0.3 * rate))) * (sum / n - rmsMs);
    rmsDb.store(static_cast<float>(lt::dsp::powerToDb(rmsMs)), std::memory_order_relaxed);

    const float ST = outLoudness.shortTerm.load(std::memory_order_relaxed);
    const float M = outLoudness.momentary.load(std::memory_order_relaxed);
    const float I = outLoudness.integrated();
    if (ST > maxShortTerm.load(std::memory_order_relaxed))
        maxShortTerm.store(ST, std::memory_order_relaxed);
    if (M > maxMomentary.load(std::memory_order_relaxed))
        maxMomentary.store(M, std::memory_order_relaxed);

    if (ST > -60.0f && ST >= I - 4.0f)
    {
        loudSum += sum;
        loudCount += n;
        loudRmsDb.store(static_cast<float>(lt::dsp::powerToDb(loudSum / loudCount)), std::memory_order_relaxed);
        if (live.on[7])
        {
            const float gr = limiter.grNow.load(std::memory_order_relaxed);
            loudGrSum += static_cast<double>(n) * gr;
            loudGrCount += n;
            meanLoudGr.store(static_cast<float>(loudGrSum / loudGrCount), std::memory_order_relaxed);
            if (gr > maxLoudGr.load(std::memory_order_relaxed))
            {
                maxLoudGr.store(gr, std::memory_order_relaxed);
                maxLoudGrSec.store(static_cast<float>(statSamples / rate), std::memory_order_relaxed);
            }
        }
    }
    statSamples += n;

    outTruePeak.process(L, R, n);

    const double c = corrCoef;
    for (int i = 0; i < n; ++i)
    {
        const double l = L[i], r = R[i];
        corrLR[0] += c * (l * r - corrLR[0]);
        corrLR[1] += c * (l * l - corrLR[1]);
        corrLR[2] += c * (r * r - corrLR[2]);
    }
    {
        const double LR = corrLR[0], LL = corrLR[1], RR = corrLR[2];
        const double P = std::sqrt(LL * RR);
        correlation.store(P <= 1e-12 ? 1.0f : static_cast<float>(LR / P), std::memory_order_relaxed);
        const double midPower = (LL + RR + 2.0 * LR) / 4.0;
        const double sidePower = std::max((LL + RR - 2.0 * LR) / 4.0, 1e-14);
        sideToMidDb.store(midPower <= 1e-14 ? -60.0f : static_cast<float>(lt::dsp::powerToDb(sidePower / midPower)),
                          std::memory_order_relaxed);
    }

    auto pos = static_cast<std::uint32_t>(outRingPos.load(std::memory_order_relaxed));
    float peak = 0.0f;
    int overs = 0;
    for (int i = 0; i < n; ++i, ++pos)
    {
        outRingL[pos & 0x7fffu].store(L[i], std::memory_order_relaxed);
        outRingR[pos & 0x7fffu].store(R[i], std::memory_order_relaxed);
        const float a = std::max(std::abs(L[i]), std::abs(R[i]));
        peak = std::max(peak, a);
        if (a >= 1.0f)
            ++overs;
    }
    outRingPos.store(static_cast<int>(pos), std::memory_order_release);
    if (peak > maxSamplePeak.load(std::memory_order_relaxed))
        maxSamplePeak.store(peak, std::memory_order_relaxed);
    if (overs > 0)
        overCount.fetch_add(overs, std::memory_order_relaxed);

    const float corr = correlation.load(std::memory_order_relaxed);
    if (M > -40.0f && corr < minCorrelation.load(std::memory_order_relaxed))
        minCorrelation.store(corr, std::memory_order_relaxed);

    grPeak = std::max(grPeak, live.on[7] ? limiter.grNow.load(std::memory_order_relaxed) : 0.0f);
    histTick += n;
    if (histTick >= static_cast<int>(0.1 * rate))
    {
        histTick = 0;
        const int h = histPos.load(std::memory_order_relaxed);
        histOutShort[h].store(ST, std::memory_order_relaxed);
        histInShort[h].store(inLoudness.shortTerm.load(std::memory_order_relaxed), std::memory_order_relaxed);
        histOutMomentary[h].store(M, std::memory_order_relaxed);
        histLimiterGr[h].store(grPeak, std::memory_order_relaxed);
        histPos.store((h + 1) % kHistSize, std::memory_order_release);
        grPeak = 0.0f;
    }
}

//==============================================================================
// Level match, the A/B compare and the Sculptor's listen output.
void Engine::monitorCompare(float* L, float* R, int n, bool nonRealtime, int listenMode) noexcept
{
    const double rate = sampleRate.load(std::memory_order_relaxed);
    const float inST = inLoudness.shortTerm.load(std::memory_order_relaxed);
    const float outST = outLoudness.shortTerm.load(std::memory_order_relaxed);
    const bool bothLoud = inST > -60.0f && outST > -60.0f;
    if (bothLoud)
        levelMatchDb.store(juce::jlimit(-24.0f, 24.0f, outST - inST), std::memory_order_relaxed);

    const bool flip = abFlip.load();
    const bool abOn = !nonRealtime && (abActive.load() || flip);
    const bool premasterHeard = abOn && (flip != (blindTest.load() && blindSwap.load()));

    const bool planKnown = abPlanGainKnown.load();
    if (bothLoud && !planKnown && !premasterHeard)
    {
        const float cur = abMeasuredGainDb.load(std::memory_order_relaxed);
        const float a = static_cast<float>(1.0 - std::exp(-n / (10.0 * rate)));
        abMeasuredGainDb.store(cur + a * (levelMatchDb.load(std::memory_order_relaxed) - cur), std::memory_order_relaxed);
    }

    float gain = 0.0f;
    if (abOn)
    {
        gain = planKnown ? abPlanGainDb.load() : abMeasuredGainDb.load(std::memory_order_relaxed);
        const int s = activeSnap.load();
        if (s >= 0 && s < 4 && snaps[s].stored && snaps[s].loudnessKnown)
            gain = snaps[s].loudness.load(std::memory_order_relaxed);
    }
    abGainTarget = lt::dsp::dbToGain(-juce::jlimit(-24.0f, 24.0f, gain));
    if (nonRealtime)
        abMix = abGainNow = abGainTarget = 1.0;

    if (abOn || abMix < 1.0 || std::abs(abGainNow - 1.0) > 1e-6 || std::abs(abGainTarget - 1.0) > 1e-6)
    {
        const double step = 1.0 / (0.03 * rate);
        const double mixTarget = premasterHeard ? 0.0 : 1.0;
        const float* preL = scratch.getReadPointer(2);
        const float* preR = scratch.getReadPointer(3);
        constexpr double halfPi = 1.5707963267948966;
        for (int i = 0; i < n; ++i)
        {
            if (abMix < mixTarget)
                abMix = std::min(abMix + step, mixTarget);
            else if (abMix > mixTarget)
                abMix = std::max(abMix - step, mixTarget);
            abGainNow = abGainTarget + abGainCoef * (abGainNow - abGainTarget);
            const double wet = std::sin(abMix * halfPi) * abGainNow;
            const double dry = std::cos(abMix * halfPi);
            L[i] = static_cast<float>(wet * L[i] + dry * preL[i]);
            R[i] = static_cast<float>(wet * R[i] + dry * preR[i]);
        }
        if (!abOn && abMix >= 1.0 && std::abs(abGainNow - 1.0) < 1e-6)
            abGainNow = 1.0;
    }

    // The Sculptor's listen signal of this chunk replaces the output.
    if (listenMode != 0 && slots[2].active && sculptor.listenL.size() >= static_cast<size_t>(n))
    {
        std::copy(sculptor.listenL.data(), sculptor.listenL.data() + n, L);
        std::copy(sculptor.listenR.data(), sculptor.listenR.data() + n, R);
    }
}

// Band solo, HEAR band, side, mono, small speaker, preview and snapshot match.
void Engine::monitorAids(float* L, float* R, int n) noexcept
{
    const double rate = sampleRate.load(std::memory_order_relaxed);

    const int b = juce::jlimit(0, 5, soloBand.load());
    if (b != soloDesigned)
    {
        soloDesigned = b;
        if (b > 0)
        {
            const double lo = std::min(std::max(static_cast<double>(kSoloEdges[b][0]), 20.0), 0.49 * rate);
            const double hi = std::min(static_cast<double>(kSoloEdges[b][1]), 0.45 * rate);
            soloCoef[0] = lt::dsp::designSvf(lo, rate);
            soloCoef[1] = lt::dsp::designSvf(hi, rate);
        }
        for (auto& e : soloFilterState)
            for (auto& c : e)
                for (auto& st : c)
                    st = {};
    }
    if (b > 0)
        lt::dsp::bandLimit(soloCoef, soloFilterState, L, R, n, kSoloEdges[b][0] > 25.0f, kSoloEdges[b][1] < 19000.0f);

    const float hz = auditionHz.load();
    const float q = auditionQ.load();
    if (hz <= 0.0f)
    {
        hearHz = -1.0f;
    }
    else
    {
        if (hz != hearHz || q != hearQ)
        {
            const double centre = std::min(static_cast<double>(hz), 0.45 * rate);
            const double useQ = q < 0.5f ? 0.5 : std::min(static_cast<double>(q), 20.0);
            hearCoef = lt::dsp::designBandPass(centre, useQ, rate);
            if (hearHz <= 0.0f)
                hearState[0] = hearState[1] = {};
            hearHz = hz;
            hearQ = q;
        }
        for (int i = 0; i < n; ++i)
        {
            L[i] = static_cast<float>(lt::dsp::runBQ(hearCoef, hearState[0], L[i]));
            R[i] = static_cast<float>(lt::dsp::runBQ(hearCoef, hearState[1], R[i]));
        }
    }

    const bool small = monitorSmall.load();
    if (monitorSide.load())
    {
        for (int i = 0; i < n; ++i)
            L[i] = R[i] = (L[i] - R[i]) * 0.5f;
    }
    else if (monitorMono.load() || small)
    {
        for (int i = 0; i < n; ++i)
            L[i] = R[i] = (L[i] + R[i]) * 0.5f;
    }

    if (small)
        for (int i = 0; i < n; ++i)
        {
            double x = L[i];
            for (int s = 0; s < 3; ++s)
                x = lt::dsp::runBQ(smallCoef[s], smallState[s], x);
            L[i] = R[i] = static_cast<float>(x);
        }

    const int preview = streamPreview.load();
    float p = 0.0f;
    if (preview > 0)
    {
        float I = outLoudness.integrated();
        if (I < -70.0f)
            I = outLoudness.shortTerm.load(std::memory_order_relaxed);
        if (I > -70.0f)
        {
            float d = (preview == 1 ? -14.0f : -16.0f) - I;
            if (d > 0.0f)
            {
                const float tp = outTruePeak.peak.load(std::memory_order_relaxed);
                const auto headroom = static_cast<float>(-lt::dsp::gainToDb(tp) - 1.0);
                d = std::min(d, std::max(0.0f, headroom));
            }
            p = d;
        }
    }
    previewGainDb.store(p, std::memory_order_relaxed);
    if (!abActive.load() && !abFlip.load())
        p += snapMatchDb.load();
    outGainTarget = lt::dsp::dbToGain(p);
    if (preview > 0 || std::abs(outGainTarget - 1.0) > 1e-6)
    {
        for (int i = 0; i < n; ++i)
        {
            outGainNow = outGainTarget + outGainCoef * (outGainNow - outGainTarget);
            L[i] = static_cast<float>(L[i] * outGainNow);
            R[i] = static_cast<float>(R[i] * outGainNow);
        }
    }
    else if (std::abs(outGainNow - 1.0) > 1e-5)
    {
        for (int i = 0; i < n; ++i)
        {
            if (std::abs(outGainNow - 1.0) > 1e-5)
                outGainNow = outGainTarget + outGainCoef * (outGainNow - outGainTarget);
            else
                outGainNow = 1.0;
            L[i] = static_cast<float>(L[i] * outGainNow);
            R[i] = static_cast<float>(R[i] * outGainNow);
        }
    }
    else
    {
        outGainNow = 1.0;
    }
}

//==============================================================================
juce::uint64 Engine::packOrder(const int o[lt::kNumModules]) noexcept
{
    juce::uint64 packed = 0x8000000000000000ull;
    for (int k = 0; k < lt::kNumModules; ++k)
        packed |= (static_cast<juce::uint64>(o[k]) & 0xfu) << (4 * k);
    return packed;
}

void Engine::unpackOrder(juce::uint64 packed, int o[lt::kNumModules]) noexcept
{
    for (int k = 0; k < lt::kNumModules; ++k)
        o[k] = static_cast<int>((packed >> (4 * k)) & 0xfu);
}

bool Engine::validOrder(const int o[lt::kNumModules]) noexcept
{
    bool seen[lt::kNumModules] = {};
    for (int k = 0; k < lt::kNumModules; ++k)
    {
        const auto v = static_cast<unsigned>(o[k]);
        if (v > 8u || seen[v])
            return false;
        seen[v] = true;
    }
    return o[7] == 7 && o[8] == 8;
}

bool Engine::setOrder(const int o[lt::kNumModules])
{
    if (!validOrder(o))
        return false;
    pendingOrder.store(packOrder(o));
    return true;
}

//==============================================================================
bool Engine::stopListenByHand()
{
    if (jobState.load() != jobListening || listenStopped.load())
        return false;
    const double seconds = captureCount.load() / std::max(sampleRate.load(), 1.0);
    if (seconds >= kListenMinSeconds)
    {
        listenStopReason.store(0);
        listenStopSec.store(static_cast<float>(seconds));
        listenStopped.store(true);
        return true;
    }
    jobState.store(jobIdle);
    return false;
}

int Engine::claimCapture()
{
    if (jobState.load() != jobListening || !listenStopped.load())
        return -1;
    int expected = jobListening;
    if (!jobState.compare_exchange_strong(expected, jobMeasuring))
        return -1;
    // The audio thread may still be inside the capture stage it entered before
    // it saw the new state: wait for it to leave before touching the buffers.
    while (captureWriting.load())
        juce::Thread::yield();

    // A capture still in the ring moves into the buffers when they are
    // there; while the worker still sizes them it stays in the ring.
    const bool buffersHere = !listenBuffersPending() && captureCapacity.load() > 0;
    if (!captureInBuffers.load() && buffersHere)
        moveCaptureIntoBuffers();
    if (captureInBuffers.load())
    {
        copyPreroll(std::numeric_limits<int>::max());
        return std::clamp(std::min(captureCount.load(), captureCapacity.load()), 0,
                          static_cast<int>(std::min(captureL.size(), captureR.size())));
    }
    if (prerollSize.load() <= 0)
        return 0;
    return std::clamp(captureCount.load() - prerollFirst(), 0, prerollSize.load());
}

bool Engine::takeCapture(lt::Capture& out)
{
    const int count = claimCapture();
    if (count < 0)
        return false;
    // The capture takes the buffers over instead of copying them; one that
    // never reached them is copied out of the ring (at most its length).
    out = lt::Capture {};
    if (captureInBuffers.load())
    {
        out.left = std::move(captureL);
        out.right = std::move(captureR);
        captureL.clear();
        captureR.clear();
        captureAllocated.store(0);
        captureCapacity.store(0);
        out.left.resize(static_cast<size_t>(count));
        out.right.resize(static_cast<size_t>(count));
    }
    else
    {
        const int ring = prerollSize.load();
        const int first = prerollFirst();
        out.left.resize(static_cast<size_t>(count));
        out.right.resize(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
        {
            const auto at = static_cast<size_t>((first + k) % ring);
            out.left[static_cast<size_t>(k)] = prerollL[at];
            out.right[static_cast<size_t>(k)] = prerollR[at];
        }
    }
    const double rate = captureRate.load();
    out.sampleRate = rate;
    out.tempo = hostBpm.load();
    const bool reference = listenRef.load();
    const int slot = listenSlot.load();
    out.lossy = slot != 0 && reference;
    out.levelTrusted = !(slot == 2 && reference);
    out.whole = count >= 60.0 * rate;
    return true;
}

void Engine::updatePhaseKernel(const lt::EqP& current)
{
    // The chain switches to linear phase only once a kernel exists for the current EQ.
    const int phase = current.phase == 1 ? 1 : 0;
    if ((phase == 1 || phasePending.load()) && (!lpEqValid || eqDiffers(lpEqParams, current)))
    {
        if (eq.buildSpareKernel(current))
        {
            lpEqParams = current;
            lpEqValid = true;
        }
    }
    if (phaseMode.load() != phase)
    {
        if (phase == 0)
            phaseMode.store(0, std::memory_order_release);
        else if (lpEqValid && !eqDiffers(lpEqParams, current))
            phaseMode.store(1, std::memory_order_release);
    }
}


//==============================================================================
void Engine::restartInputMeters() noexcept
{
    // The message thread has already cleared what it could, but a chunk
    // running during the press may have added audio from before it, and the
    // loudness windows still hold up to 3 s of it: clear it all again here,
    // where nothing else writes.
    inLoudness.restart();
    inTruePeak.clear();
    outRestartIn = totalLatency;
}

void Engine::restartOutputMeters() noexcept
{
    outLoudness.restart();
    monoLoudness.restart();
    loudSum = loudGrSum = 0.0;
    loudCount = loudGrCount = 0;
    statSamples = 0;
    constexpr auto relaxed = std::memory_order_relaxed;
    maxShortTerm.store(-100.0f, relaxed);
    maxMomentary.store(-100.0f, relaxed);
    meanLoudGr.store(0.0f, relaxed);
    maxLoudGr.store(0.0f, relaxed);
    maxLoudGrSec.store(0.0f, relaxed);
    outTruePeak.clear();
    minCorrelation.store(1.0f, relaxed);
    overCount.store(0, relaxed);
    maxSamplePeak.store(0.0f, relaxed);
}

void Engine::meterOutputFrom(float* L, float* R, int n, bool measure) noexcept
{
    int k = n;
    if (outRestartIn >= 0 && outRestartIn < n)
        k = outRestartIn;
    else if (outRestartIn >= n)
        outRestartIn -= n;
    if (measure && k > 0)
        meterOutput(L, R, k);
    if (k == n)
        return;
    restartOutputMeters();
    outRestartIn = -1;
    if (measure)
        meterOutput(L + k, R + k, n - k);
}

void Engine::resetPlayingStatistics()
{
    // Every value here is an atomic the audio thread also writes, cleared
    // now so the readings start again at once; the loudness windows and the
    // sums behind the running averages are the audio thread's own, restarted
    // by it at its next chunk when it takes resetMeters (restartMeters).
    for (auto* meter : { &inLoudness, &outLoudness, &monoLoudness })
        meter->clearHistograms();
    maxShortTerm.store(-100.0f, std::memory_order_release);
    maxMomentary.store(-100.0f, std::memory_order_release);
    meanLoudGr.store(0.0f, std::memory_order_release);
    maxLoudGr.store(0.0f, std::memory_order_release);
    maxLoudGrSec.store(0.0f, std::memory_order_release);
    resetMeters.store(true, std::memory_order_release);
    inTruePeak.peak.store(0.0f, std::memory_order_release);
    outTruePeak.peak.store(0.0f, std::memory_order_release);
    minCorrelation.store(1.0f, std::memory_order_release);
    overCount.store(0, std::memory_order_release);
    maxSamplePeak.store(0.0f, std::memory_order_release);
}

//==============================================================================
bool Engine::armCapture(bool reference, int slot)
{
    const double rate = sampleRate.load();
    const int capacity = static_cast<int>((rate > 50000.0 ? 360.0 : 720.0) * rate);
    // No room until the buffers or the ring are ready: the audio thread writes nothing.
    captureCapacity.store(0);
    prerollSize.store(0);
    while (captureWriting.load())
        juce::Thread::yield();

    captureRate.store(rate);
    listenRef.store(reference);
    listenSlot.store(slot);
    captureCount.store(0);
    captureStarted.store(false);
    listenStopReason.store(0);
    silenceSamples.store(0);
    captureEndTime.store(-1);
    listenStopped.store(false);
    captureInBuffers.store(false);
    prerollWritten.store(0);
    prerollFrom.store(0);
    prerollTotal.store(0);
    prerollCopied.store(0);

    // Sizing and zero-filling minutes of audio takes seconds: the worker does
    // it and then hands the buffers to the audio thread. Buffers of the right
    // size are handed over at once. Until then the audio thread captures into
    // the pre-roll ring (sized here: seconds, not minutes), so nothing played
    // after arming is lost while the worker finishes what it is doing.
    const bool ready = !listenBuffersPending() && captureAllocated.load() == capacity;
    listenBufferSize.store(capacity);
    if (!ready)
    {
        const int ring = std::min(capacity, static_cast<int>(kPrerollSeconds * rate));
        if (static_cast<int>(prerollL.size()) != ring || static_cast<int>(prerollR.size()) != ring)
        {
            prerollL.assign(static_cast<size_t>(ring), 0.0f);
            prerollR.assign(static_cast<size_t>(ring), 0.0f);
        }
        prerollSize.store(ring);
        reqListenBuffers.store(true);
    }
    jobState.store(jobListening);
    if (ready)
        captureCapacity.store(capacity); // last: the buffers now belong to the audio thread
    return !ready;
}

void Engine::prepareListenBuffers()
{
    const int size = listenBufferSize.load();
    if (static_cast<int>(captureL.size()) != size || static_cast<int>(captureR.size()) != size)
    {
        captureL.assign(static_cast<size_t>(size), 0.0f);
        captureR.assign(static_cast<size_t>(size), 0.0f);
    }
    captureAllocated.store(size);
    // Handed to the audio thread only when this capture still waits for them.
    if (jobState.load() == jobListening && !reqListenBuffers.load() && listenBufferSize.load() == size)
        captureCapacity.store(size);
}

void Engine::releaseCaptureBuffers()
{
    // The audio thread raises captureWriting before it looks at jobState again,
    // so once it is seen lowered with the job no longer listening, the audio
    // thread cannot enter the buffers.
    // Buffers the worker is sizing are the worker's until it is done: that is
    // asked before the buffers are looked at. Only this thread raises the
    // request, and the worker marks itself busy before it takes one, so once
    // both are seen lowered the worker has finished with the buffers.
    if (jobState.load() == jobListening || listenBuffersPending() || captureWriting.load() || captureL.empty())
        return;
    std::vector<float>().swap(captureL);
    std::vector<float>().swap(captureR);
    captureAllocated.store(0);
}

} // namespace lt
