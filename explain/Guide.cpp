// The guide's frame: builds one guide from its inputs, room by room in a
// fixed order (the findings' lines, the chain in force, the mix's problems,
// the master's own, the diagnosis's issues, then the advice and its one
// verdict per region), sorts the lines into their sections and adds the
// counts, headline and module rows. Each room is a file of its own; this one
// only calls them in turn.

#include "explain/Guide.h"

#include "explain/GuideAdvice.h"
#include "explain/GuideBuild.h"
#include "explain/GuideChain.h"
#include "explain/GuideCredit.h"
#include "explain/GuideKick.h"
#include "explain/GuideLines.h"
#include "explain/GuideVerdicts.h"

#include <algorithm>
#include <vector>

namespace lt
{

Guide buildGuide(const GuideInput& in)
{
    using namespace guide;

    static const std::vector<Finding> noF;
    static const std::vector<Issue> noI;
    static const ProblemReport noP;

    Guide g;
    const auto& findings = in.findings != nullptr ? *in.findings : noF;
    const auto& issues = in.issues != nullptr ? *in.issues : noI;
    const auto& mix = in.mixProblems != nullptr ? *in.mixProblems : noP;
    const auto& master = in.masterProblems != nullptr ? *in.masterProblems : noP;
    const Analysis* analysis = in.analysis != nullptr && in.analysis->valid ? in.analysis : nullptr;
    // A master report of the chain before a change is no measure of the
    // chain playing: the lines wait for its check.
    const bool hasMaster = master.valid && in.masterInsight != nullptr && in.masterInsight->valid && !in.masterPending;

    InForce chain = chainInForce(in, findings, analysis);
    Build b { in,
              chain.findings,
              issues,
              mix,
              master,
              analysis,
              hasMaster,
              kGenreNames[clampGenre(in.settings.genre)],
              std::vector<int>(chain.findings.size(), -1),
              std::vector<int>(mix.problems.size(), -1),
              {},
              -1,
              std::move(chain.applied),
              std::move(chain.ringAfter),
              std::move(chain.ringBefore),
              chain.offPlan,
              chain.rechecked,
              {},
              std::move(chain.ringLeast) };
    if (analysis != nullptr && std::find(b.applied.begin(), b.applied.end(), false) != b.applied.end())
    {
        Plan playing;
        playing.findings = b.findings;
        for (size_t i = 0; i < playing.findings.size(); ++i)
            if (!b.applied[i])
                playing.findings[i].applied = 0.0f;
        const Insight none;
        b.withoutOff = diagnose(*analysis, in.mixInsight != nullptr ? *in.mixInsight : none, in.settings, playing);
    }

    findingLines(b);
    followChain(b, findings);
    planBeforeTheChange(b);
    mixProblemLines(b);
    masterProblemLines(b);
    issueLines(b, g.notJudged);
    widthFollowsPhase(b);
    g.notJudged.addArray(mix.notes);
    adviceForWhatIsLeft(b);
    kickFirst(b);
    noHatsBothWays(b);
    oneLowEndVerdict(b);
    // A move past what the mix sets asks for its cause first, so it is no
    // move for another line to point to.
    questionFarAdvice(b);
    oneMovePerRegion(b);
    oneAmountPerRegion(b);
    bandLimitedLine(b);
    priceOfTheTarget(b);

    for (auto& line : b.lines)
        line.group = b.isLoudnessLine(line) ? GuideGroup::styleAndLoudness : groupOf(line.state);
    std::stable_sort(b.lines.begin(), b.lines.end(), [](const GuideItem& x, const GuideItem& y) {
        if (x.group != y.group)
            return x.group < y.group;
        return sortRank(x.state) < sortRank(y.state);
    });

    // A file to export again leads its section.
    bool byRate = false;
    if (unusableCut(analysis, byRate) > 0.0f)
    {
        const auto cut = std::find_if(b.lines.begin(), b.lines.end(), [](const GuideItem& l) {
            return l.title.startsWith(kCutTitle) && l.state == GuideState::yourMix;
        });
        if (cut != b.lines.end())
        {
            const auto first = std::find_if(b.lines.begin(), cut, [&cut](const GuideItem& l) { return l.group == cut->group; });
            std::rotate(first, cut, cut + 1);
        }
    }

    // Said once the lines stand where they are shown: it points above or below.
    headroomLine(b);
    g.items = std::move(b.lines);
    countLines(b, g);
    g.headline = headlineOf(b, g);
    fineList(b, g);
    moduleLines(b, g);
    return g;
}

} // namespace lt
