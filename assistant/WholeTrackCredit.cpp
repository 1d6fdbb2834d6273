// Whether a guide line can read the whole-track credit: the conditions under
// which a line made worse looks for the module that moved its figure back,
// read from the reports the lines are built from.

#include "assistant/WholeTrackCredit.h"

#include "explain/Guide.h"
#include "explain/GuideVerdicts.h"

#include <algorithm>
#include <cmath>

namespace lt
{

namespace
{
bool figureOf(const Problem& p)
{
    return guide::metricOk(p.metric) || regionOutOfPhase(p);
}
} // namespace

bool wholeCreditCanBeAsked(const ProblemReport& master, const ProblemReport& mixProblems, const Insight& mix,
                           const Insight& masterInsight)
{
    // The master's own lines: a problem the mix's line does not speak for.
    for (const auto& m : master.problems)
    {
        if (m.kind == ProblemKind::targetOutOfReach || m.kind == ProblemKind::genre || m.severity < 1 || !figureOf(m))
            continue;
        const auto mixHas = std::find_if(mixProblems.problems.begin(), mixProblems.problems.end(),
                                         [&m](const Problem& p) { return guide::sameProblem(p, m); });
        if (mixHas != mixProblems.problems.end() && !guide::insideOnMix(*mixHas))
            continue;
        float onMix = 0.0f;
        if (!problemFigure(m, mix, onMix) || !std::isfinite(m.measured) || !masterProblemStands(m, mixProblems, &mix))
            continue;
        if (!guide::insideAsShown(m, m.measured))
            return true;
    }
    // The mix's lines: a figure moved the step the wrong way and left outside.
    for (const auto& p : mixProblems.problems)
    {
        float onMaster = 0.0f;
        if (!figureOf(p) || !problemFigure(p, masterInsight, onMaster) || !std::isfinite(onMaster))
            continue;
        // As the line prints the two figures.
        const juce::String unit = guide::problemUnit(p);
        const float mixShown = guide::asShown(p.measured, unit), masterShown = guide::asShown(onMaster, unit);
        const float gain = p.high ? mixShown - masterShown : masterShown - mixShown;
        if (gain <= -(guide::stepOf(unit) - 1e-3f) && !guide::insideAsShown(p, onMaster))
            return true;
    }
    return false;
}

} // namespace lt
