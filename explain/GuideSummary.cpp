// The guide's counts, headline, passed checks and module status lines.

#include "explain/GuideLines.h"

#include "analysis/Genres.h"
#include "explain/GuideAdvice.h"
#include "explain/GuideBuild.h"
#include "explain/GuideChain.h"
#include "explain/GuideText.h"
#include "explain/GuideVerdicts.h"
#include "explain/Words.h"
#include "text/Quantities.h"

#include <algorithm>

namespace lt::guide
{

void countLines(const Build& b, Guide& g)
{
    int* c = g.counts;
    for (const auto& line : g.items)
    {
        switch (line.state)
        {
        case GuideState::fixed:
            ++c[GuideCount::found];
            ++c[GuideCount::fixed];
            break;
        case GuideState::partly:
            if (!b.isLoudnessLine(line))
            {
                ++c[GuideCount::found];
                ++c[GuideCount::partly];
            }
            break;
        case GuideState::yourMix:
            ++c[GuideCount::found];
            ++c[GuideCount::yourMix];
            break;
        case GuideState::available:
            if (!b.isGenreLine(line))
            {
                ++c[GuideCount::found];
                ++c[GuideCount::available];
            }
            break;
        case GuideState::fromMaster:
            // A line the loudness caused stands under STYLE AND LOUDNESS, not
            // under NEEDS YOU, where the headline sends the reader.
            if (!b.isLoudnessLine(line))
                ++c[GuideCount::fromMaster];
            break;
        case GuideState::style: ++c[GuideCount::style]; break;
        case GuideState::checking:
            if (!b.isLoudnessLine(line))
            {
                ++c[GuideCount::found];
                ++c[GuideCount::checking];
            }
            break;
        default: break;
        }
    }
}

juce::String headlineOf(const Build& b, const Guide& g)
{
    const int* c = g.counts;
    juce::String h;
    if (c[GuideCount::found] > 0)
    {
        juce::StringArray parts;
        if (c[GuideCount::fixed] > 0)
            parts.add("the master fixed " + juce::String(c[GuideCount::fixed]));
        if (c[GuideCount::partly] > 0)
            parts.add("improved " + juce::String(c[GuideCount::partly]));
        if (c[GuideCount::checking] > 0)
            parts.add(juce::String(c[GuideCount::checking]) + " being checked");
        if (c[GuideCount::yourMix] > 0)
            parts.add(juce::String(c[GuideCount::yourMix]) + (c[GuideCount::yourMix] == 1 ? " needs" : " need")
                      + " the mix");
        if (c[GuideCount::available] > 0)
            parts.add(juce::String(c[GuideCount::available]) + " more can be applied with one click");
        h = "Found " + juce::String(c[GuideCount::found]) + (c[GuideCount::found] == 1 ? " issue" : " issues")
            + " in the mix. " + upperFirst(parts.joinIntoString(", ")) + ".";
    }
    else
        h = "Nothing in this mix stands outside " + typicalWords(b) + ".";
    // A file cut off well below the top is the headline: what the master
    // makes of it stays cut.
    bool byRate = false;
    if (const float cutHz = unusableCut(b.analysis, byRate); cutHz > 0.0f)
        h = "Export the mix again before mastering: this file carries nothing above " + formatHz(cutHz)
            + (byRate ? " (its sample rate is under 44.1 kHz)" : "") + ", and a master made from it stays cut there. "
            + h;
    // Sent to the lines by the mark and the section they carry on the face
    // and in the report.
    if (c[GuideCount::fromMaster] > 0)
        h += " The master itself caused " + juce::String(c[GuideCount::fromMaster]) + ": see the "
             + kGuideStateNames[GuideState::fromMaster] + (c[GuideCount::fromMaster] == 1 ? " line" : " lines")
             + " under " + kGuideGroupNames[GuideGroup::needsYou] + ".";
    return h;
}

namespace
{

// The checks the fine list names, each a topic of the guide's lines.
enum FineTopic : unsigned
{
    regionTopic = 0, // + region 0..5, the tonal balance of SUB to AIR
    ringTopic = 6,
    bassCentreTopic,
    stereoTopic,
    kickBassTopic,
    harshTopic,
    mudTopic
};

constexpr unsigned bit(unsigned topic)
{
    return 1u << topic;
}

constexpr unsigned region(int r)
{
    return bit(regionTopic + static_cast<unsigned>(r));
}

unsigned findingTopics(const Finding& f)
{
    switch (f.kind)
    {
    case Kind::subsonic: return region(0);
    // The low end's line reads its level around 50-80 Hz, the sub's and the bass's.
    case Kind::low: return region(0) | region(1);
    case Kind::lowmid: return region(2) | (tooMuch(f) ? bit(mudTopic) : 0u);
    case Kind::mid: return region(3);
    case Kind::presence: return region(4);
    case Kind::top:
    case Kind::air: return region(5);
    case Kind::ring: return bit(ringTopic);
    case Kind::harsh: return bit(harshTopic);
    case Kind::stereobass: return bit(bassCentreTopic);
    case Kind::width: return bit(stereoTopic);
    default: return 0u;
    }
}

unsigned problemTopics(int kind)
{
    switch (kind)
    {
    case ProblemKind::mud:
    case ProblemKind::bassBoom: return bit(mudTopic);
    case ProblemKind::kickBuried: return bit(kickBassTopic);
    case ProblemKind::harsh:
    case ProblemKind::sharpHits: return bit(harshTopic);
    case ProblemKind::phase:
    case ProblemKind::sideHeld: return bit(stereoTopic);
    default: return 0u;
    }
}

unsigned issueTopics(IssueId id)
{
    switch (id)
    {
    case IssueId::tooMuchSub: return region(0);
    case IssueId::tooMuchBass: return region(1);
    case IssueId::thinLowEnd: return region(0) | region(1);
    case IssueId::muddyKick: return bit(mudTopic);
    case IssueId::kickBassBlock: return bit(kickBassTopic);
    case IssueId::lowMidBuildUp: return region(2) | bit(mudTopic);
    case IssueId::weakMid: return region(3);
    case IssueId::harsh: return region(4) | bit(harshTopic);
    case IssueId::dull:
    case IssueId::tooBright: return region(5);
    case IssueId::resonance:
    case IssueId::manyResonances: return bit(ringTopic);
    case IssueId::stereoBass: return bit(bassCentreTopic);
    case IssueId::monoLoss:
    case IssueId::lopsided: return bit(stereoTopic);
    default: return 0u;
    }
}

// The topics one line of the guide speaks of, whatever its state: a line
// the master fixed still says the mix failed that check. A move of the
// style is no fault of the mix. A problem of the master alone speaks of its
// own kind only (the finding it carries is the move that caused it).
unsigned lineTopics(const Build& b, const GuideItem& line)
{
    if (line.state == GuideState::style)
        return 0u;
    if (line.state == GuideState::fromMaster && line.problemIndex < 0)
        for (const Problem& m : b.master.problems)
            if (m.title == line.title && m.loHz == line.hz && m.hiHz == line.hzHi)
                return problemTopics(m.kind);
    unsigned t = 0u;
    if (line.findingIndex >= 0 && line.findingIndex < static_cast<int>(b.findings.size()))
        t |= findingTopics(b.findings[static_cast<size_t>(line.findingIndex)]);
    if (line.problemIndex >= 0 && line.problemIndex < static_cast<int>(b.mix.problems.size()))
        t |= problemTopics(b.mix.problems[static_cast<size_t>(line.problemIndex)].kind);
    if (line.issueIndex >= 0 && line.issueIndex < static_cast<int>(b.issues.size()))
        t |= issueTopics(b.issues[static_cast<size_t>(line.issueIndex)].id);
    return t;
}

// A file with nothing in the side (a mono bounce, or both channels the
// same) has no stereo image to pass a check on.
bool monoFile(const Analysis& a)
{
    return a.sideOverMidHigh <= -40.0f && a.corrMin >= 0.99f;
}

} // namespace

void fineList(const Build& b, Guide& g)
{
    juce::StringArray& fine = g.fine;
    if (b.analysis == nullptr)
        return;
    auto anyFinding = [&b](Kind k) {
        return std::any_of(b.findings.begin(), b.findings.end(), [k](const Finding& f) { return isKind(f, k); });
    };
    auto anyProblem = [&b](std::initializer_list<int> kinds) {
        return std::any_of(b.mix.problems.begin(), b.mix.problems.end(), [kinds](const Problem& p) {
            return std::find(kinds.begin(), kinds.end(), p.kind) != kinds.end();
        });
    };
    // A check is passed only where no line of the guide speaks of it.
    unsigned shown = 0u;
    for (const GuideItem& line : g.items)
        shown |= lineTopics(b, line);
    const auto lineOn = [shown](unsigned topicBits) { return (shown & topicBits) != 0u; };
    // Without a steady kick the kick is not judged against the bass: the
    // guide says so under "not judged", and does not call it fine.
    const bool kickJudged = std::none_of(b.issues.begin(), b.issues.end(), [](const Issue& i) {
        return i.id == IssueId::kickBassBlock && i.skipped;
    });

    const StandardRow& row = kStandards[clampGenre(b.in.settings.genre)];
    const Kind regionKind[6] = { Kind::loudness, Kind::low, Kind::lowmid, Kind::mid, Kind::presence, Kind::top };
    for (int r = 0; r < 6; ++r)
    {
        if ((r > 0 && anyFinding(regionKind[r])) || lineOn(region(r)))
            continue;
        const float level = b.analysis->regionLevel[r];
        if (level >= row.region[r][0] && level <= row.region[r][4])
            fine.add(juce::String(kRegionNames[r]).toLowerCase() + " balance");
    }
    if (!anyFinding(Kind::ring) && !lineOn(bit(ringTopic)))
        fine.add("no rings");
    if (!anyFinding(Kind::stereobass) && !lineOn(bit(bassCentreTopic)))
        fine.add("bass centred");
    if (!anyFinding(Kind::width) && !anyProblem({ ProblemKind::phase, ProblemKind::sideHeld }) && b.mix.valid
        && !lineOn(bit(stereoTopic)) && !monoFile(*b.analysis))
        fine.add("stereo and phase");
    if (!anyProblem({ ProblemKind::kickBuried }) && b.mix.valid && !lineOn(bit(kickBassTopic)) && kickJudged)
        fine.add("kick against bass");
    if (!anyProblem({ ProblemKind::harsh, ProblemKind::sharpHits }) && b.mix.valid && !lineOn(bit(harshTopic)))
        fine.add("no harsh moments");
    if (!anyProblem({ ProblemKind::mud, ProblemKind::bassBoom }) && b.mix.valid && !lineOn(bit(mudTopic)))
        fine.add("no muddy or booming passages");
}

void moduleLines(const Build& b, Guide& g)
{
    const GuideInput& in = b.in;
    const juce::String quote = "\"";
    // While a new mix is on its way, the fix in force was set for the mix
    // before it: an automatic one is set again for the new mix (or switched
    // off) once it is measured, one applied from its line stays.
    const juce::String fixText =
        in.mixArriving
            ? (in.fixAuto ? "On: set by Lumentrace for " + quote + in.fixTitle + quote
                                + " in the mix before this one. Once this mix is measured, Lumentrace sets it again for "
                                  "this one, or switches it off."
                          : "On: the fix for " + quote + in.fixTitle + quote
                                + " in the mix before this one, applied from its line. It stays as it is.")
        : in.fixAuto ? "On: set by Lumentrace for " + quote + in.fixTitle + quote
                           + ", the problem over time it was surest it could ease"
                           + (in.fixTurned.isNotEmpty() ? "; its " + in.fixTurned : juce::String())
                           + ". Undo it from its line or SCULPTOR's PRESETS."
                     : "On: the fix for " + quote + in.fixTitle + quote + ", applied from its line.";
    const juce::String sculptorYours =
        "On: set by you (or a preset). Lumentrace keeps SCULPTOR as you set it and renders through it.";

    for (int k = 0; k < kNumModules; ++k)
    {
        GuideModule& m = g.modules[k];
        m.on = in.params != nullptr && in.params->on[k];
        juce::String line = in.moduleWhy != nullptr ? in.moduleWhy[k] : juce::String();

        if (b.analysis == nullptr)
        {
            if (k == 2 && m.on)
                line = in.fixApplied ? fixText : sculptorYours;
            else
                line = juce::String(m.on ? "On. " : "Off. ") + kModuleRule[k];
        }
        else if (k == 8)
            line = m.on ? "On: for a 16-bit export, dithered once here (leave your DAW's export dither off)."
                        : "Off: export 24-bit or 32-bit float. For a 16-bit file, switch it on (PRESETS > 16-bit WAV "
                          "on the DITHER page).";
        else if (k == 2)
        {
            if (m.on)
                line = in.fixApplied ? fixText : sculptorYours;
            else if (in.fixAuto && in.fixTurned.startsWith("switched off"))
                line = "Off: set by Lumentrace for " + quote + in.fixTitle + quote + ", then " + in.fixTurned + ".";
            else
            {
                const auto n = std::count_if(b.mix.problems.begin(), b.mix.problems.end(), [](const Problem& p) {
                    return p.canFix && p.kind != ProblemKind::genre;
                });
                line = n > 0 ? "Off: no problem over time was clear enough to apply without you; "
                                   + juce::String(static_cast<int>(n))
                                   + " can be applied with one click (AVAILABLE)."
                             : juce::String("Off: no problem over time needs it. It eases problems that come and go "
                                            "(mud in a breakdown, a harsh lead) that one EQ setting cannot.");
            }
        }
        else if (line.isEmpty())
            line = m.on ? "On." : "Off.";
        else
        {
            const bool saysOn = line.startsWith("On") || line.startsWith("Always on");
            if (saysOn && !m.on)
                line = "Off: switched off by you. Lumentrace had it on for this track.";
            else if (!saysOn && m.on)
            {
                const int colon = line.indexOf(": ");
                line = "On: switched on by you. Lumentrace had it off: "
                       + (colon >= 0 ? line.substring(colon + 2) : juce::String());
            }
        }
        if (k == 7 && m.on && landingOfAnotherChain(b))
            line = line.replace(" lands the master at ", " landed the master, " + beforeWords(in) + ", at ");
        m.line = line;
    }
}

} // namespace lt::guide
