// Whatever analysis the solver is handed, the plan it returns stays inside
// the parameter table: every number within its row, every choice in its list.

#include "analysis/Analyse.h"
#include "analysis/Analysis.h"
#include "params/Params.h"
#include "solver/Solve.h"
#include "support/Signals.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

namespace
{

// Every field of the plan outside its row, as "id = value" lines.
std::string outsideTheTable(lt::AllP p)
{
    std::string out;
    // visitParams hands out each field as a modifiable reference together with its id. The plan
    // was taken by value, so the caller's copy is out of reach.
    lt::visitParams(p,
                    [&out](const char* id, auto& field)
                    {
                        using T = std::remove_reference_t<decltype(field)>;
                        // A bool has no range to leave. Every other type, choices included, is
                        // compared as a double.
                        if constexpr (!std::is_same_v<T, bool>)
                        {
                            const auto* row = lt::findSpec(id);
                            const double v = static_cast<double>(field);
                            // The finite test is needed because NaN compares false with both
                            // limits and would pass as inside. An id without a row is reported
                            // too, and is tested first since the row is read next.
                            if (row == nullptr || !std::isfinite(v) || v < row->min || v > row->max)
                                out += std::string(id) + " = " + std::to_string(v) + "\n";
                        }
                    });
    return out;
}

// Gives a default Analysis when the folder is not set or the file cannot be used, so callers have
// to check valid before relying on the record.
lt::Analysis rawRecord(const char* name)
{
    lt::Analysis a;
    juce::MemoryBlock b;
    const char* dir = std::getenv("LT_TEST_DATA");
    if (dir != nullptr && juce::File(juce::String(dir)).getChildFile(name).loadFileAsData(b)
        && b.getSize() == sizeof(lt::Analysis))
        std::memcpy(static_cast<void*>(&a), b.getData(), sizeof(a));
    return a;
}

lt::Analysis measured()
{
    lt::Capture c = lt::test::silence(48000.0, 8.0);
    lt::test::addNoise(c, 0.2, 5);
    lt::test::addSine(c, 62.0, 0.3);
    lt::test::addSine(c, 3150.0, 0.05);
    return lt::analyse(c, false);
}

} // namespace

TEST(SolverBounds, PlansStayInsideTheTable)
{
    // Each edit below works on its own copy of this record, so the fields it does not touch keep
    // plausible measured values.
    const lt::Analysis base = measured();
    ASSERT_TRUE(base.valid);

    struct Case
    {
        std::string name;
        lt::Analysis a;
    };
    std::vector<Case> cases;
    // Records found by fuzzing the host state, handed over as they were stored
    // (the restore refuses them now; the solver must still hold its plan).
    for (const char* name : { "analysis-ring-hz-0-plan-out-of-range.bin", "analysis-ring-hz-nonpositive-float-cast-ub.bin",
                              "analysis-bandP90-thr-out-of-range.bin" })
    {
        cases.push_back({ name, rawRecord(name) });
        ASSERT_TRUE(cases.back().a.valid) << name;
    }
    // The edges of what a measurement can hold.
    auto edit = [&](const char* name, const std::function<void(lt::Analysis&)>& f)
    {
        lt::Analysis a = base;
        f(a);
        cases.push_back({ name, a });
    };
    edit("rings at the edges",
         [](lt::Analysis& a)
         {
             // Both counts are set to match the six filled entries. The frequencies reach from 20
             // Hz to 24000 Hz, half the sample rate of the base capture, and are deliberately out
             // of order.
             a.ringCount = a.ringsFound = 6;
             const float hz[] = { 20.0f, 24000.0f, 100.0f, 19000.0f, 1000.0f, 31.0f };
             for (int i = 0; i < 6; ++i)
                 a.rings[i] = { hz[i], 600.0f - i, 1.0f, i % 2 == 0 ? 4.0f : 16.0f, i % 2 };
         });
    edit("loud bands", [](lt::Analysis& a) { for (auto& v : a.bandP90) v = 250.0f; });
    edit("silent bands",
         [](lt::Analysis& a)
         {
             // Inside the braces the arrays decay to pointers and lose their length, hence the
             // inner loop up to kBands.
             for (auto* arr : { a.bandP50, a.bandP90, a.bandP98, a.bandLevel })
                 for (int i = 0; i < lt::Analysis::kBands; ++i)
                     arr[i] = -300.0f;
         });
    edit("extreme levels",
         [](lt::Analysis& a)
         {
             a.integrated = a.loudLevel = a.maxShortTerm = a.loudLoudness = 200.0f;
             a.truePeak = a.samplePeak = 250.0f;
             a.crest = a.plr = a.psrLow = 600.0f;
             a.subsonicPeak = 600.0f;
             for (auto& v : a.sideOverMid)
                 v = 600.0f;
             for (auto& v : a.regionLevel)
                 v = -600.0f;
         });
    edit("quiet levels",
         [](lt::Analysis& a)
         {
             a.integrated = a.loudLevel = a.maxShortTerm = a.loudLoudness = -300.0f;
             a.truePeak = a.samplePeak = -300.0f;
             a.crest = a.plr = a.psrLow = -600.0f;
             // The flag is raised along with the values, so the kick is marked as found whatever
             // the base measurement said.
             a.kickValid = true;
             a.kickHz = 500.0f;
             a.kickProminence = 600.0f;
             for (auto& v : a.bandCorrelation)
                 v = -1.0f;
         });

    for (const auto& c : cases)
        for (int style = 0; style < 4; ++style)
        {
            lt::SolveSettings s;
            // Genre and target vary with the style instead of being crossed with it: styles 0 to 3
            // go with genres 0, 2, 4 and 6, and only style 3 asks for -6 LUFS.
            s.genre = style * 2;
            s.style = style;
            s.targetLufs = style == 3 ? -6.0f : -14.0f;
            // No capture is passed, so the solver has only the edited numbers to work from.
            const lt::Plan plan = lt::solve(c.a, nullptr, s);
            EXPECT_EQ(outsideTheTable(plan.params), "") << c.name << ", style " << style;
            for (const auto& f : plan.findings)
            {
                // Findings have no row in the parameter table, so their numbers only have to be
                // finite.
                for (float v : { f.hz, f.hzHi, f.measured, f.applied, f.before, f.after, f.remaining })
                    EXPECT_TRUE(std::isfinite(v)) << c.name;
            }
        }
}
