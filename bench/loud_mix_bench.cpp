// One loud mix of real length, from opening to a verified master, through
// the assistant harness (lt_assistant, built beside this program): at the
// default target and at -9 LUFS Punchy, one after the other in the same run,
// with the harness's own time to a verified master and its peak memory.
//
// The mix is the synthetic one of the solver tests (kick, bass, pad, a harsh
// band), four minutes at 48 kHz, pushed loud. Heavy: a few minutes. Run with
//   build/lt_bench --benchmark_filter=LoudMix
// and pin it (taskset -c) to the cores it is compared on.

#include "support/AudioFiles.h"
#include "support/SiblingTool.h"
#include "support/SyntheticMix.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace
{

// The loud mix, written once per run.
const juce::File& loudMix()
{
    static lt::test::TempFolder folder;
    static const juce::File file = [] {
        const juce::File f = folder.file("loud-mix.wav");
        lt::test::MixOptions o;
        o.seconds = 240.0;
        o.sampleRate = 48000.0;
        o.gainDb = -3.0f;
        lt::test::writeWav(f, lt::test::syntheticMix(o), 2, 24);
        return f;
    }();
    return file;
}

// The "key value" lines of a harness report.
std::map<std::string, std::string> reportOf(const juce::File& file)
{
    std::map<std::string, std::string> out;
    juce::StringArray lines;
    file.readLines(lines);
    for (const auto& line : lines)
        out[line.upToFirstOccurrenceOf(" ", false, false).toStdString()]
            = line.fromFirstOccurrenceOf(" ", false, false).toStdString();
    return out;
}

void BM_LoudMixToVerified(benchmark::State& state)
{
    const bool loud = state.range(0) != 0;
    const juce::File& mix = loudMix();
    if (!mix.existsAsFile())
    {
        state.SkipWithError("cannot write the mix");
        return;
    }
    lt::test::TempFolder work;
    double verified = -1.0, peakMb = -1.0, gain = 0.0;
    for (auto _ : state)
    {
        const juce::File report = work.file("report.txt");
        juce::StringArray args { mix.getFullPathName(), "--report", report.getFullPathName(), "--timeout", "1800" };
        if (loud)
            args.addArray({ "--target", "-9", "--style", "Punchy" });
        // A settings folder of its own: no recent mixes or presets of earlier runs.
        const auto run = lt::test::runSiblingTool("lt_assistant", args,
                                                  { "/usr/bin/env", "HOME=" + work.dir.getFullPathName() });
        const auto r = reportOf(report);
        if (run.status != 0 || r.count("time_to_verified_s") == 0)
        {
            state.SkipWithError("the harness did not verify the mix");
            return;
        }
        verified = std::stod(r.at("time_to_verified_s"));
        peakMb = std::stod(r.at("peak_rss_mb"));
        gain = std::stod(r.at("gain_db"));
        state.SetIterationTime(verified);
    }
    state.SetLabel(loud ? "-9 LUFS Punchy" : "default target");
    state.counters["verified_s"] = verified;
    state.counters["peak_mb"] = peakMb;
    state.counters["gain_db"] = gain;
}
BENCHMARK(BM_LoudMixToVerified)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
