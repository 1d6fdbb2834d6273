// Which renders a made-worse figure's whole-track credit needs.

#include "assistant/WholeTrackCredit.h"

#include "explain/GuideVerdicts.h"

#include <cmath>

namespace lt
{

namespace
{
// Toward the problem: positive when `to` sits further toward it than `from`.
float toward(const Problem& p, float from, float to)
{
    return p.high ? to - from : from - to;
}
} // namespace

std::vector<WorseFigure> figuresMadeWorse(const ProblemReport& master, const ProblemReport& mixProblems,
                                          const Insight& mix, const Insight& masterInsight)
{
    std::vector<WorseFigure> out;
    const auto add = [&](const Problem& p, float onMix, float onMaster) {
        if (!std::isfinite(onMix) || !std::isfinite(onMaster))
            return;
        if (toward(p, onMix, onMaster) >= guide::stepOf(guide::problemUnit(p)) - 1e-3f)
            out.push_back({ p, onMix, onMaster });
    };
    for (const auto& p : master.problems)
    {
        float onMix = 0.0f;
        if (problemFigure(p, mix, onMix))
            add(p, onMix, p.measured);
    }
    for (const auto& p : mixProblems.problems)
    {
        float onMaster = 0.0f;
        if (problemFigure(p, masterInsight, onMaster))
            add(p, p.measured, onMaster);
    }
    return out;
}

bool limiterAloneGivesBack(const std::vector<WorseFigure>& worse, const WholeCredit& credit)
{
    if (worse.empty() || !credit.known[7])
        return false;
    for (const auto& w : worse)
    {
        const juce::String unit = guide::problemUnit(w.problem);
        const float step = guide::stepOf(unit) - 1e-3f;
        float off = 0.0f;
        if (!problemFigure(w.problem, credit.without[7], off) || !std::isfinite(off))
            return false;
        // As the lines compare them: the figures as printed.
        const float master = guide::asShown(w.master, unit), mix = guide::asShown(w.mix, unit),
                    without = guide::asShown(off, unit);
        // Moved back by the step (so that the Limiter can be named) and to
        // within a step of where the mix has it.
        if (toward(w.problem, without, master) < step || toward(w.problem, mix, without) >= step)
            return false;
    }
    return true;
}

WholeCredit creditWhereWorse(const std::vector<WorseFigure>& worse, const AllP& verified,
                             const CreditRenders& render)
{
    WholeCredit out;
    if (!render)
        return out;
    if (verified.on[7])
    {
        bool limiter[kNumModules] = {};
        limiter[7] = true;
        out = render(limiter);
        if (limiterAloneGivesBack(worse, out))
            return out;
    }
    bool rest[kNumModules] = {};
    bool any = false;
    for (int m = 0; m < kNumModules - 1; ++m)
    {
        rest[m] = m != 7 && verified.on[m];
        any = any || rest[m];
    }
    if (!any)
        return out;
    const WholeCredit others = render(rest);
    for (int m = 0; m < kNumModules; ++m)
        if (m != 7)
        {
            out.known[m] = others.known[m];
            out.without[m] = others.without[m];
        }
    return out;
}

} // namespace lt
