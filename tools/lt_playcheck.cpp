// lt_playcheck: what a host plays against what the assistant verified. Each
// mix is opened as the panel opens it and mastered until the chain playing is
// the verified one; then the mix is played through the processor offline, as
// a host exports it, once per case, and every case is compared sample for
// sample with the verification's own final render. A measuring tool, run by
// hand over a folder of real mixes; it is not installed and no test runs it
// on real mixes.
//
//   lt_playcheck MIX... [--style NAME] [--target LUFS] [--cases NAME,...]
//                [--timeout SECONDS]
//
// Cases: first (played from the file's first sample in blocks of 512, as
// the verification plays it), fade (a 64-sample linear fade in and out, as a
// DAW puts on a region), late (341 samples of silence before the song in
// host blocks of 1024), block1, block7, block1000, block8192 (host blocks of
// that length), dither (TPDF noise of -100 dBFS peak added to the input).
// Outside the mix's first and last second: the largest difference of any
// sample (dBFS) and, over the seconds whose master is above -60 dBFS RMS, the
// smallest margin between the master and the difference (dB). The dither
// comes out at the master's gain: in that case a second is judged when its
// master also lies 60 dB above the dither raised by the Limiter's GAIN and 6
// dB more. One line per mix and case, then the worst of each case over all
// the mixes.
//
// Exit status: 0 when every mix was verified and played, 1 otherwise, 2 on a
// usage error.

#include "analysis/Standards.h"
#include "plugin/PluginProcessor.h"
#include "solver/VerifiedMaster.h"
#include "tools/Headless.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr const char* kUsage = "usage: lt_playcheck MIX... [--style NAME] [--target LUFS] [--cases NAME,...] "
                               "[--timeout SECONDS]\n";

struct Case
{
    const char* name;
    int block;    // host block length
    int lead;     // samples of silence before the song
    int fade;     // samples of linear fade at both ends
    bool dither;  // TPDF noise of -100 dBFS peak on every input sample
};

constexpr Case kCases[] = {
    { "first", 512, 0, 0, false },     { "fade", 512, 0, 64, false },    { "late", 1024, 341, 0, false },
    { "block1", 1, 0, 0, false },      { "block7", 7, 0, 0, false },     { "block1000", 1000, 0, 0, false },
    { "block8192", 8192, 0, 0, false }, { "dither", 512, 0, 0, true },
};
constexpr int kNumCases = static_cast<int>(std::size(kCases));

struct Options
{
    juce::Array<juce::File> mixes;
    int style = -1;
    bool hasTarget = false;
    float target = -9.0f;
    bool run[kNumCases] = {};
    double timeout = 900.0;
};

bool parse(int argc, char** argv, Options& o)
{
    bool anyCase = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a = juce::String::fromUTF8(argv[i]);
        if (a.startsWith("--") && i + 1 >= argc)
        {
            std::fprintf(stderr, "lt_playcheck: %s needs a value\n", a.toRawUTF8());
            return false;
        }
        if (a == "--style")
        {
            const juce::String v = juce::String::fromUTF8(argv[++i]);
            for (int s = 0; s < lt::kNumStyles; ++s)
                if (v.equalsIgnoreCase(lt::kStyleNames[s]))
                    o.style = s;
            if (o.style < 0)
            {
                std::fprintf(stderr, "lt_playcheck: --style %s is unknown\n", v.toRawUTF8());
                return false;
            }
        }
        else if (a == "--target" || a == "--timeout")
        {
            const juce::String v = juce::String::fromUTF8(argv[++i]);
            const double x = v.getDoubleValue();
            if (v.isEmpty() || !v.containsOnly("0123456789.-+") || !std::isfinite(x)
                || (a == "--target" && (x < -24.0 || x > -5.0)) || (a == "--timeout" && x <= 0.0))
            {
                std::fprintf(stderr, "lt_playcheck: %s %s is out of range\n", a.toRawUTF8(), v.toRawUTF8());
                return false;
            }
            if (a == "--target")
            {
                o.hasTarget = true;
                o.target = static_cast<float>(x);
            }
            else
            {
                o.timeout = x;
            }
        }
        else if (a == "--cases")
        {
            juce::StringArray names;
            names.addTokens(juce::String::fromUTF8(argv[++i]), ",", "");
            for (const auto& n : names)
            {
                bool known = false;
                for (int c = 0; c < kNumCases; ++c)
                    if (n.trim() == kCases[c].name)
                        known = o.run[c] = true;
                if (!known)
                {
                    std::fprintf(stderr, "lt_playcheck: no case %s\n", n.toRawUTF8());
                    return false;
                }
            }
            anyCase = true;
        }
        else if (a.startsWith("--"))
        {
            std::fprintf(stderr, "lt_playcheck: unknown option %s\n", a.toRawUTF8());
            return false;
        }
        else
        {
            o.mixes.add(juce::File::getCurrentWorkingDirectory().getChildFile(a));
        }
    }
    if (!anyCase)
        std::fill(std::begin(o.run), std::end(o.run), true);
    return !o.mixes.isEmpty();
}

// How far a played master lies from the verified one.
struct Distance
{
    double sample = -240.0;  // largest difference of any sample, dBFS
    double sampleAt = 0.0;   // its time, s
    double margin = 300.0;   // smallest margin of a second above -60 dBFS RMS, dB
    double marginAt = 0.0;   // that second's start, s
    int seconds = 0;         // seconds judged
};

// The song as a host hands it to the plug-in in this case, by the song's
// sample index (zero outside the song).
struct Input
{
    const juce::AudioBuffer<float>& mix;
    const Case& c;
    std::vector<float> noise[2];

    Input(const juce::AudioBuffer<float>& m, const Case& k) : mix(m), c(k)
    {
        if (!c.dither)
            return;
        juce::Random random(6510);
        for (auto& ch : noise)
        {
            ch.resize(static_cast<size_t>(mix.getNumSamples()));
            for (auto& v : ch)
                v = 1e-5f * (random.nextFloat() - random.nextFloat());
        }
    }

    float at(int ch, juce::int64 i) const
    {
        const int n = mix.getNumSamples();
        if (i < 0 || i >= n)
            return 0.0f;
        float x = mix.getSample(ch, static_cast<int>(i));
        if (c.fade > 0)
        {
            if (i < c.fade)
                x *= static_cast<float>(i) / static_cast<float>(c.fade);
            else if (i >= n - c.fade)
                x *= static_cast<float>(n - 1 - i) / static_cast<float>(c.fade);
        }
        if (c.dither)
            x += noise[ch][static_cast<size_t>(i)];
        return x;
    }
};

// Plays the mix through the processor offline from a fresh prepare, in the
// case's host blocks, and measures it against the master.
Distance play(LumentraceProcessor& proc, const juce::AudioBuffer<float>& mix, const lt::Capture& master, const Case& c,
              double rate, float gainDb)
{
    const Input input(mix, c);
    proc.setPlayHead(nullptr);
    proc.setNonRealtime(true);
    proc.prepareToPlay(rate, c.block);
    const juce::int64 n = mix.getNumSamples();
    const juce::int64 latency = proc.getLatencySamples();
    const juce::int64 shift = latency + c.lead; // output index of the song's first sample
    std::vector<float> out[2] = { std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n)) };
    juce::AudioBuffer<float> block(2, c.block);
    juce::MidiBuffer midi;
    for (juce::int64 at = 0; at < n + shift; at += c.block)
    {
        const int len = static_cast<int>(juce::jmin<juce::int64>(c.block, n + shift - at));
        block.setSize(2, len, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < len; ++k)
                block.setSample(ch, k, input.at(ch, at + k - c.lead));
        proc.processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < len; ++k)
            {
                const juce::int64 i = at + k - shift;
                if (i >= 0 && i < n)
                    out[ch][static_cast<size_t>(i)] = block.getSample(ch, k);
            }
    }
    proc.setNonRealtime(false);

    Distance d;
    const auto second = static_cast<juce::int64>(rate);
    // Mean square per channel a second must reach to be judged.
    double judged = 1e-6;
    if (c.dither)
        judged = std::max(judged, 2.0 * 0.25e-10 / 3.0 * std::pow(10.0, (gainDb + 6.0) / 10.0) * 1e6);
    double largest = 0.0;
    for (juce::int64 from = second; from + second <= n - second; from += second)
    {
        double d2 = 0.0, x2 = 0.0;
        for (juce::int64 i = from; i < from + second; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double x = (ch == 0 ? master.left : master.right)[static_cast<size_t>(i)];
                const double diff = static_cast<double>(out[ch][static_cast<size_t>(i)]) - x;
                d2 += diff * diff;
                x2 += x * x;
                if (std::abs(diff) > largest)
                {
                    largest = std::abs(diff);
                    d.sampleAt = static_cast<double>(i) / rate;
                }
            }
        if (x2 / (2.0 * static_cast<double>(second)) <= judged)
            continue;
        ++d.seconds;
        const double margin = 10.0 * std::log10(x2 / std::max(d2, 1e-30));
        if (margin < d.margin)
        {
            d.margin = margin;
            d.marginAt = static_cast<double>(from) / rate;
        }
    }
    d.sample = 20.0 * std::log10(std::max(largest, 1e-12));
    return d;
}

// Opens the mix as the panel does and lets the assistant run until the chain
// playing is the verified one; false when it never gets there.
bool master(LumentraceProcessor& proc, const Options& o, const juce::File& mix, double rate)
{
    proc.setRateAndBufferSizeDetails(rate, 512);
    proc.prepareToPlay(rate, 512);
    if (o.style >= 0)
    {
        {
            const lt::ResultsLock::ScopedLockType lock(proc.assistant.resultsLock);
            proc.assistant.settings.style = o.style;
            proc.assistant.fitArmed = false;
        }
        proc.assistant.requestSolve();
    }
    if (o.hasTarget)
        proc.assistant.writeParamValue("tgt_lufs", o.target);
    proc.assistant.openMixFile(mix);
    auto* mm = juce::MessageManager::getInstance();
    const double start = juce::Time::getMillisecondCounterHiRes();
    double idleSince = -1.0;
    while (true)
    {
        mm->runDispatchLoopUntil(5);
        const double now = juce::Time::getMillisecondCounterHiRes();
        const lt::tools::Settled s = lt::tools::settledState(proc);
        if (s.verified)
            return true;
        idleSince = !s.idle ? -1.0 : (idleSince < 0.0 ? now : idleSince);
        if ((idleSince >= 0.0 && now - idleSince > 2000.0) || now - start > o.timeout * 1000.0)
            return false;
    }
}

int run(const Options& o)
{
    lt::keepVerifiedMasters(true);
    Distance worst[kNumCases];
    juce::String worstMix[kNumCases][2];
    int status = 0;
    for (const auto& file : o.mixes)
    {
        const juce::String name = file.getFileName();
        juce::String error;
        const juce::AudioBuffer<float> mix = lt::tools::readWhole(file, error);
        const double rate = lt::tools::mixRate(file);
        LumentraceProcessor proc;
        if (mix.getNumSamples() == 0 || !master(proc, o, file, rate))
        {
            std::printf("%s not verified %s\n", name.toRawUTF8(), error.toRawUTF8());
            std::fflush(stdout);
            status = 1;
            continue;
        }
        const auto verified = lt::tools::verifiedMaster(proc, true, rate);
        if (verified == nullptr)
        {
            std::printf("%s the chain playing is not the one verified\n", name.toRawUTF8());
            std::fflush(stdout);
            status = 1;
            continue;
        }
        {
            // The chain played: the modules on, and what the Sculptor follows.
            lt::AllP now;
            proc.assistant.readParams(now);
            juce::String chain;
            for (int m = 0; m < lt::kNumModules; ++m)
                if (now.on[m])
                    chain << lt::kModCode[m] << " ";
            if (now.on[2])
                chain << "(sculptor mode " << now.sc.mode << " target " << now.sc.target << " focus " << now.sc.focus
                      << " process " << now.sc.process << " ms " << now.sc.ms << " " << juce::roundToInt(now.sc.lo)
                      << "-" << juce::roundToInt(now.sc.hi) << " Hz)";
            std::printf("%-12s chain %s\n", name.toRawUTF8(), chain.toRawUTF8());
        }
        for (int c = 0; c < kNumCases; ++c)
        {
            if (!o.run[c])
                continue;
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            lt::AllP now;
            proc.assistant.readParams(now);
            const Distance d = play(proc, mix, *verified, kCases[c], rate, now.li.gain);
            std::printf("%-12s %-10s sample %7.1f dBFS at %7.2f s   second %6.1f dB under at %4.0f s   (%d s, %.0f s)\n",
                        name.toRawUTF8(), kCases[c].name, d.sample, d.sampleAt, d.margin, d.marginAt, d.seconds,
                        (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0);
            std::fflush(stdout);
            if (d.sample > worst[c].sample)
            {
                worst[c].sample = d.sample;
                worstMix[c][0] = name;
            }
            if (d.margin < worst[c].margin)
            {
                worst[c].margin = d.margin;
                worstMix[c][1] = name;
            }
        }
    }
    for (int c = 0; c < kNumCases; ++c)
        if (o.run[c])
            std::printf("worst %-10s sample %7.1f dBFS (%s)   second %6.1f dB under (%s)\n", kCases[c].name,
                        worst[c].sample, worstMix[c][0].toRawUTF8(), worst[c].margin, worstMix[c][1].toRawUTF8());
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o))
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    return run(o);
}
