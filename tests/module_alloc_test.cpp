// The processing modules run on the audio thread: process() must never
// allocate, including calls that redesign filters or change curves.

#include "engine/dsp/Modules.h"
#include "support/AllocCounter.h"
#include "support/ModuleKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace lt::test;

namespace
{
// Checks that five processing modules neither allocate nor lock while their settings keep
// changing. Each case pairs a factory with a function that rewrites the settings for call k. The
// test builds the module, applies k = 0, prepares it, then alternates vary and process under one
// AllocationScope, at two sample rates. The vary functions run inside that scope too, so they must
// not allocate either.
struct Case
{
    const char* name;
    std::function<std::unique_ptr<lt::dsp::Module>()> make;
    // Changes the module's settings for call k (redesigns, switches, glides).
    std::function<void(lt::dsp::Module&, int k)> vary;
};

const Case kCases[] = {
    { "Repair", [] { return std::make_unique<lt::dsp::Repair>(); },
      [](lt::dsp::Module& m, int k)
      {
          // The unchecked cast holds only because this case's make builds the same type; change
          // the two together.
          auto& r = static_cast<lt::dsp::Repair&>(m);
          for (int b = 0; b < 6; ++b)
          {
              // The band index offsets the pattern, so bands switch at different calls: at k = 0
              // bands 0 and 5 are off, at k = 1 only band 4.
              r.bands[b].on = (k + b) % 5 != 0;
              r.bands[b].ms = (k + b) % 3;
              r.bands[b].thr = -50.0f;
              r.bands[b].d = -9.0f;
              r.bands[b].f = 200.0f * (b + 1) + 10.0f * static_cast<float>(k % 7);
          }
      } },
    { "Multiband", [] { return std::make_unique<lt::dsp::Multiband>(); },
      [](lt::dsp::Module& m, int k)
      {
          auto& p = static_cast<lt::dsp::Multiband&>(m).params;
          // The periods 2 and 3 give all four crossover pairs within six calls, and x1 stays below
          // x2 in each.
          p.x1 = k % 2 ? 100.0f : 400.0f;
          p.x2 = k % 3 ? 2000.0f : 9000.0f;
          for (auto& b : p.band)
          {
              b.thr = -40.0f;
              b.rat = 4.0f;
              b.att = 1.0f + static_cast<float>(k % 4);
              b.g = static_cast<float>(k % 5);
          }
      } },
    { "Stereo", [] { return std::make_unique<lt::dsp::Stereo>(); },
      [](lt::dsp::Module& m, int k)
      {
          auto& p = static_cast<lt::dsp::Stereo&>(m).params;
          p.mono = k % 2 ? 150.0f : 40.0f;
          p.x1 = k % 3 ? 300.0f : 800.0f;
          p.x2 = k % 2 ? 2000.0f : 6000.0f;
          p.wl = 0.0f;
          p.wh = 200.0f;
          p.bal = k % 2 ? 50.0f : -50.0f;
      } },
    { "Saturation", [] { return std::make_unique<lt::dsp::Saturation>(); },
      [](lt::dsp::Module& m, int k)
      {
          auto& p = static_cast<lt::dsp::Saturation&>(m).params;
          p.type = k % 3;
          p.tone = static_cast<float>(k % 5) * 40.0f - 80.0f;
          p.drive = static_cast<float>(k % 4) * 6.0f;
          p.x = k % 2 ? 200.0f : 20.0f;
          p.mix = 70.0f;
          p.trim = -3.0f;
      } },
    { "Clipper", [] { return std::make_unique<lt::dsp::Clipper>(); },
      [](lt::dsp::Module& m, int k)
      {
          auto& p = static_cast<lt::dsp::Clipper&>(m).params;
          p.ceil = -6.0f;
          p.soft = static_cast<float>(k % 3) * 50.0f;
          p.drive = 6.0f;
      } },
};
} // namespace

TEST(ModuleAllocation, ProcessNeverAllocates)
{
    // The counter works.
    ASSERT_EQ(lt::test::countersMissed(), "");
    {
        // A counter stuck at zero would pass every check below, so one known allocation has to
        // register first.
        AllocationScope probeScope;
        auto probe = std::make_unique<int>(1);
        ASSERT_GT(probeScope.count(), 0u);
    }

    for (const auto& c : kCases)
        for (double rate : { 44100.0, 96000.0 })
        {
            auto m = c.make();
            c.vary(*m, 0);
            m->prepare(rate, 512);
            auto l = sine(512 * 40, 700.0, rate, 0.8), r = sine(512 * 40, 1900.0, rate, 0.6);
            // Opened only after make, prepare and the sine buffers, whose allocations are allowed.
            AllocationScope scope;
            int call = 0;
            for (int pos = 0; pos + 512 <= static_cast<int>(l.size()); pos += 512, ++call)
            {
                c.vary(*m, call);
                // Every fourth call is short: call 3 gives 1 + 21 = 22 samples, call 39 gives 274,
                // never above the prepared 512. The position still advances by 512.
                const int n = call % 4 == 3 ? 1 + call * 7 % 511 : 512; // odd sizes too
                m->process(l.data() + pos, r.data() + pos, n);
                // The scope is still open, so reset is held to the same rule.
                if (call == 20)
                    m->reset();
            }
            m->process(l.data(), r.data(), 0);
            EXPECT_EQ(scope.count(), 0u) << c.name << " at " << rate;
            EXPECT_EQ(scope.locks(), 0u) << c.name << " at " << rate;
        }
}
