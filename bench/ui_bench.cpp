// The look kit and the face's widgets: how long the picture program runs at
// build time, how many bytes the 43 pictures add to the binary, and how long
// the widgets take to paint (the widget sheet, one knob, one key, one meter).

#include "support/ProcessorHarness.h"
#include "support/WidgetSheet.h"

#include "BinaryData.h"

#include <benchmark/benchmark.h>

namespace
{

// The time covers starting the process and reading its output as well as the drawing itself.
void BM_PictureProgram(benchmark::State& state)
{
    // This only picks an unused name; nothing is created on disk here.
    const juce::File dir = juce::File::createTempFile("bench_pictures");
    for (auto _ : state)
    {
        juce::ChildProcess run;
        if (! run.start(juce::StringArray { LT_MAKE_PICTURES, dir.getFullPathName() }))
        {
            state.SkipWithError("cannot start the picture program");
            break;
        }
        // Reading to the end waits until the program closes its output, and keeps it from stalling
        // on a full pipe. The exit code is asked for only after that.
        run.readAllProcessOutput();
        if (run.getExitCode() != 0)
            state.SkipWithError("the picture program failed");
    }
    // A failed start breaks out of the loop and still gets here, so the folder is removed either
    // way.
    dir.deleteRecursively();
}
BENCHMARK(BM_PictureProgram)->Unit(benchmark::kMillisecond)->Iterations(3);

// Not a timing: the compiled-in bytes of the pictures, as counters.
void BM_PictureBytes(benchmark::State& state)
{
    double bytes = 0, count = 0;
    for (auto _ : state)
    {
        // Cleared in each iteration, so that repeated runs would not add up.
        bytes = count = 0;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            int size = 0;
            // Each compiled-in resource with data counts, whatever its type.
            if (BinaryData::getNamedResource(BinaryData::namedResourceList[i], size) != nullptr)
            {
                bytes += size;
                count += 1;
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pictures"] = count;
    state.counters["bytes"] = bytes;
    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_PictureBytes)->Iterations(1);

// The component needs its bounds before the call, since they size the image: a 64 by 64 knob at
// scale 2 is painted into 128 by 128 pixels. The image is made once, outside the timing, and is
// not cleared between paints.
void paintLoop(benchmark::State& state, juce::Component& c, float scale)
{
    juce::Image target(juce::Image::ARGB, juce::roundToInt(c.getWidth() * scale), juce::roundToInt(c.getHeight() * scale), true);
    for (auto _ : state)
    {
        // A new context each time starts without a transform, so the scale does not multiply from
        // one iteration to the next.
        juce::Graphics g(target);
        g.addTransform(juce::AffineTransform::scale(scale));
        c.paintEntireComponent(g, true);
        // Makes the compiler treat the painted pixels as used, so the writes are not dropped.
        benchmark::ClobberMemory();
    }
}

void BM_PaintWidgetSheet(benchmark::State& state)
{
    // No bounds are set here, so the sheet has to size itself when it is built.
    lt::test::ensureJuce();
    lt::test::WidgetSheet sheet;
    paintLoop(state, sheet, static_cast<float>(state.range(0)));
}
// The argument is the scale; 2 means four times the pixels.
BENCHMARK(BM_PaintWidgetSheet)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PaintKnob(benchmark::State& state)
{
    lt::test::ensureJuce();
    // Declared before the knob, so it outlives the knob that refers to it.
    juce::AudioParameterFloat p(juce::ParameterID { "bench", 1 }, "Bench", 0.0f, 1.0f, 0.3f);
    lt::ui::FilmKnob knob;
    knob.size = 60;
    knob.film = lt::ui::asset("knobM");
    knob.setBounds(0, 0, 64, 64);
    knob.setParam(&p);
    paintLoop(state, knob, static_cast<float>(state.range(0)));
    // Detaches the knob while the parameter still exists.
    knob.setParam(nullptr);
}
BENCHMARK(BM_PaintKnob)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PaintKey(benchmark::State& state)
{
    lt::test::ensureJuce();
    lt::ui::Key key("bigkey", "LISTEN", lt::ui::ink::dark);
    key.fontSize = 11.5f;
    key.setBounds(0, 0, 116, 58);
    key.lit = true;
    paintLoop(state, key, static_cast<float>(state.range(0)));
}
BENCHMARK(BM_PaintKey)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PaintNeedleMeter(benchmark::State& state)
{
    lt::test::ensureJuce();
    lt::ui::NeedleMeter meter;
    meter.angle = 12.0f;
    meter.setBounds(0, 0, 128, 104);
    paintLoop(state, meter, static_cast<float>(state.range(0)));
}
BENCHMARK(BM_PaintNeedleMeter)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
