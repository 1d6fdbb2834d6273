// The findings memory as a group of attributes and children of a stored tree
// (the host state's "LUMENTRACE" node, a "SNAP" tree, a preset's snapshot).

#include "assistant/Assistant.h"
#include "solver/Gain.h"
#include "state/Figures.h"
#include "state/Stored.h"
#include "state/StoredLanding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace
{
using namespace lt::stored;

// These ceilings bound the whole numbers read back from a tree: a problem row runs from -1 (none
// given) to 6, a kind from 0 to 11, an issue id from 0 to 20. The id is cast to IssueId, so a
// longer enum needs a higher ceiling here.
constexpr int kMaxProblemRow = 6;   // rows of the problem map
constexpr int kMaxProblemKind = 11;
constexpr int kMaxIssueId = 20;

// Every AMOUNT of a list, or all 1.0 when the list has another count.
void readAmounts(const juce::ValueTree& t, const char* key, float* out, int count)
{
    const juce::String text = t.getProperty(key).toString();
    int pieces = text.isEmpty() ? 0 : 1;
    // Counts pieces by their commas and stops once there is one too many, so a huge text is not
    // scanned to its end. With count 6, "1,0.5,1" makes 3 pieces and all six amounts become 1.0,
    // since values of a list of another length can't be matched to their places.
    for (auto p = text.getCharPointer(); !p.isEmpty() && pieces <= count; ++p)
        if (*p == ',')
            ++pieces;
    if (pieces != count)
    {
        for (int k = 0; k < count; ++k)
            out[k] = 1.0f;
        return;
    }
    readList(text, out, count);
    for (int k = 0; k < count; ++k)
        out[k] = lt::clampAmount(out[k]);
}

} // namespace

// The places in the list are its only labels: readStoredLanding picks the values up by index, so a
// new field must go at the end and both functions must change together. Flags are written as 0 or
// 1, enums as their number.
juce::String lt::landingText(const Landing& l)
{
    const float v[kLandingValues + 1] = { l.gain,
                                          l.landedLufs,
                                          l.targetLufs,
                                          l.heldBack ? 1.0f : 0.0f,
                                          static_cast<float>(static_cast<int>(l.stopBy)),
                                          l.stopValue,
                                          l.stopBound,
                                          l.corrected ? 1.0f : 0.0f,
                                          l.verified ? 1.0f : 0.0f,
                                          static_cast<float>(static_cast<int>(l.origin)) };
    // The tenth, whose GAIN it is, only where it is not the aimed one: a
    // landing of an aimed GAIN reads as it always did.
    return formatList(v, l.origin != lt::GainOrigin::aimed ? kLandingValues + 1 : kLandingValues, 3);
}

namespace
{

// A piece of a stored list as a number: the whole piece, finite.
bool numberPiece(const juce::String& piece, double& out)
{
    // strtod stops at the first character it can't use, so the end test refuses "12abc". It does
    // accept "nan" and "inf", and turns 1e999 into infinity, which is what the isfinite test is
    // for.
    const auto text = piece.trim();
    if (text.isEmpty() || text.length() > 64)
        return false;
    const std::string s = text.toStdString();
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}
} // namespace

// Parses strictly and in stages: the count, each number, the flags and enum numbers, then
// soundLanding on the whole. out is reset first and filled only at the end, so absent and refused
// both leave a default landing, and the caller tells them apart by the result.
lt::StoredLanding lt::readStoredLanding(const juce::String& text, Landing& out)
{
    out = {};
    if (text.isEmpty())
        return StoredLanding::absent;
    juce::StringArray pieces;
    pieces.addTokens(text, ",", "");
    // Nine pieces are a landing without an origin: v[9] then keeps its 0 and is read as origin 0.
    if (pieces.size() != kLandingValues && pieces.size() != kLandingValues + 1)
        return StoredLanding::refused;
    double v[kLandingValues + 1] = {};
    for (int k = 0; k < pieces.size(); ++k)
        if (!numberPiece(pieces[k], v[k]))
            return StoredLanding::refused;
    const auto flag = [](double x, bool& f) {
        f = x == 1.0;
        return x == 0.0 || x == 1.0;
    };
    Landing l;
    l.gain = static_cast<float>(v[0]);
    l.landedLufs = static_cast<float>(v[1]);
    l.targetLufs = static_cast<float>(v[2]);
    l.stopValue = static_cast<float>(v[5]);
    l.stopBound = static_cast<float>(v[6]);
    if (!flag(v[3], l.heldBack) || !flag(v[7], l.corrected) || !flag(v[8], l.verified))
        return StoredLanding::refused;
    // Compared as doubles before the cast, which would cut 1.7 down to 1 and turn a damaged number
    // into a valid stop.
    if (v[4] != 0.0 && v[4] != 1.0 && v[4] != 2.0 && v[4] != 3.0)
        return StoredLanding::refused;
    l.stopBy = static_cast<HoldStop>(static_cast<int>(v[4]));
    if (v[9] != 0.0 && v[9] != 1.0 && v[9] != 2.0)
        return StoredLanding::refused;
    l.origin = static_cast<GainOrigin>(static_cast<int>(v[9]));
    if (!soundLanding(l))
        return StoredLanding::refused;
    out = l;
    return StoredLanding::accepted;
}

juce::String lt::refusedLandingNote(const juce::String& whose)
{
    RefusedFigures landing;
    landing.landing = true;
    return refusedFiguresNote(whose, landing);
}

// Judges the figures against each other as well as by range. The range tests ask whether a value
// lies inside, so a NaN loudness, which fails such comparisons, is refused without a test of its
// own. A missing li_gain row refuses the landing too.
bool lt::soundLanding(const Landing& l)
{
    const auto* gain = findSpec("li_gain");
    const auto* target = findSpec("tgt_lufs");
    const auto within = [](float x, const ParamSpec* row) { return row != nullptr && x >= row->min && x <= row->max; };
    // A loudness no master has: above 0 LUFS (over a full-scale square wave),
    // or below the -100 that stands for none.
    const auto loudness = [](float x) { return x >= -100.0f && x <= 0.0f; };
    if (!std::isfinite(l.gain) || !within(l.gain, gain) || !loudness(l.landedLufs))
        return false;
    // The target the plan aimed at: a target the LOUDNESS knob holds, or none.
    if (!(l.targetLufs == -100.0f || within(l.targetLufs, target)))
        return false;
    // Only a verification corrects the GAIN, and only a verification finds
    // one no check aimed, which nothing then held or corrected.
    if (l.corrected && !l.verified)
        return false;
    if (l.origin != GainOrigin::aimed && (!l.verified || l.heldBack || l.corrected))
        return false;
    // A landing that was not held back must carry no trace of a stop, so leftover stop figures
    // refuse it.
    if (!l.heldBack)
        return l.stopBy == HoldStop::none && l.stopValue == 0.0f && l.stopBound == 0.0f;
    // Held back: short of a real target, stopped by figures a search reports.
    return within(l.targetLufs, target) && l.landedLufs <= l.targetLufs
           && soundHoldStop(l.stopBy, l.stopValue, l.stopBound);
}

namespace
{
float finiteOr0(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

lt::Issue lt::readIssue(const juce::ValueTree& c)
{
    lt::Issue i;
    i.id = static_cast<lt::IssueId>(readInt(c, "id", 0, 0, kMaxIssueId));
    i.severity = readInt(c, "severity", 0, 0, 2);
    i.hz = readFloat(c, "hz", 0.0f);
    i.hzHi = readFloat(c, "hzHi", 0.0f);
    i.time = readFloat(c, "time", -1.0f);
    i.title = readText(c, "title");
    i.evidence = readText(c, "evidence");
    i.fix = readText(c, "fix");
    i.skipped = readBool(c, "skipped", false);
    return i;
}

lt::Finding lt::readFinding(const juce::ValueTree& t, int version)
{
    auto f = lt::Finding::fromTree(t);
    f.mod = convertMod(f.mod, version);
    // A non-finite figure becomes 0 here, before soundFinding sees it, so it is then judged as a 0
    // and not as a NaN.
    for (float* v : { &f.hz, &f.hzHi, &f.measured, &f.rangeLo, &f.rangeHi, &f.applied, &f.before, &f.after,
                      &f.remaining })
        *v = finiteOr0(*v);
    return f;
}

// Writes what findingsFromTree reads back, under the same keys. Children are appended and some
// empty values are not written, so the tree should start without this group: filled twice, it
// would hold each finding twice and could keep a landing or reason that no longer applies.
void lt::Assistant::findingsToTree(juce::ValueTree& tree) const
{
    for (const auto& f : findings)
        tree.appendChild(f.toTree(), nullptr);

    tree.setProperty("amounts", formatList(settings.amounts, lt::kNumKinds, 3), nullptr);
    tree.setProperty("amountsRes", formatList(settings.ringAmounts, 6, 3), nullptr);
    tree.setProperty("hold", settings.holdQuality, nullptr);
    tree.setProperty("planInLufs", static_cast<double>(planInLufs), nullptr);
    if (landing != lt::Landing {})
        tree.setProperty("landing", landingText(landing), nullptr);
    for (int m = 0; m < lt::kNumModules; ++m)
        if (moduleWhy[m].isNotEmpty())
            tree.setProperty(juce::String("why_") + lt::kModCode[m], moduleWhy[m], nullptr);

    for (const auto& [key, text] : selfNotes)
    {
        juce::ValueTree n("SELFNOTE");
        n.setProperty("key", key, nullptr);
        n.setProperty("text", text, nullptr);
        tree.appendChild(n, nullptr);
    }

    if (scFix.valid)
    {
        juce::ValueTree s("SCFIX");
        s.setProperty("kind", scFix.kind, nullptr);
        s.setProperty("row", scFix.row, nullptr);
        s.setProperty("auto", scFix.autoSet, nullptr);
        s.setProperty("title", scFix.title, nullptr);
        // The visitor walks a whole parameter set, so the sculptor's values are put into a default
        // one and only the sc_ entries are kept. Without the prefix test the defaults of the other
        // modules would be stored as well. Bools are passed over.
        lt::AllP p;
        p.sc = scFix.sculptor;
        lt::visitParams(p,
                        [&s](const char* id, auto& field)
                        {
                            using T = std::remove_reference_t<decltype(field)>;
                            if constexpr (!std::is_same_v<T, bool>)
                                if (juce::String(id).startsWith("sc_"))
                                    s.setProperty(id, static_cast<double>(field), nullptr);
                        });
        tree.appendChild(s, nullptr);
    }

    for (const auto& i : issues)
    {
        juce::ValueTree n("ISSUE");
        n.setProperty("id", static_cast<int>(i.id), nullptr);
        n.setProperty("severity", i.severity, nullptr);
        n.setProperty("hz", static_cast<double>(i.hz), nullptr);
        n.setProperty("hzHi", static_cast<double>(i.hzHi), nullptr);
        n.setProperty("time", static_cast<double>(i.time), nullptr);
        n.setProperty("title", i.title, nullptr);
        n.setProperty("evidence", i.evidence, nullptr);
        n.setProperty("fix", i.fix, nullptr);
        n.setProperty("skipped", i.skipped, nullptr);
        tree.appendChild(n, nullptr);
    }
}

// Replaces the findings memory with what the tree holds. A refused item is skipped and counted and
// the reading goes on, so false means that something was left out, not that nothing was restored:
// of three findings with one refused, two are kept, out.findings is 1 and the result is false.
bool lt::Assistant::findingsFromTree(const juce::ValueTree& tree, int version, FindingsLeftOut* leftOut)
{
    FindingsLeftOut out;
    findings.clear();
    planMixGen = mixGen; // the findings read are the mix held's
    for (const auto& c : tree)
        if (c.hasType("FINDING"))
        {
            auto f = readFinding(c, version);
            if (lt::soundFinding(f))
                findings.push_back(std::move(f));
            else
                ++out.findings;
        }

    issues.clear();
    for (const auto& c : tree)
        if (c.hasType("ISSUE"))
        {
            const auto i = lt::readIssue(c);
            if (lt::soundIssue(i))
                issues.push_back(i);
            else
                ++out.issues;
        }

    readAmounts(tree, "amounts", settings.amounts, lt::kNumKinds);
    readAmounts(tree, "amountsRes", settings.ringAmounts, 6);
    settings.holdQuality = readBool(tree, "hold", true);
    planInLufs = readFloat(tree, "planInLufs", -100.0f);
    // A missing loudness reads as -100, which passes as none, so only a bad figure is reported.
    if (!lt::soundLoudness(planInLufs))
    {
        planInLufs = -100.0f;
        out.planLoudness = true;
    }
    // Only a refused text is reported; an absent one just means no landing was stored. landing is
    // overwritten either way.
    out.landing
        = lt::readStoredLanding(tree.getProperty("landing").toString(), landing) == lt::StoredLanding::refused;
    // Which chain the restored GAIN was aimed for is not kept: the first
    // check of the chain restored counts as a check of it.
    aimedLanding = {};
    aimedChain = 0;

    for (int m = 0; m < lt::kNumModules; ++m)
        moduleWhy[m] = readText(tree, juce::Identifier(juce::String("why_") + lt::kModCode[m]));
    toneCredit = lt::ToneCredit {}; // measured on audio the project does not keep

    selfNotes.clear();
    // A key stored twice keeps the later text, and a note without a key lands on 0.
    for (const auto& c : tree)
        if (c.hasType("SELFNOTE"))
            selfNotes[readInt(c, "key", 0)] = readText(c, "text");

    // Reset before looking, so a tree without an SCFIX child clears a fix held from before.
    scFix = ScFix {};
    const auto s = tree.getChildWithName("SCFIX");
    if (s.isValid())
    {
        scFix.valid = true;
        scFix.kind = readInt(s, "kind", 0, 0, kMaxProblemKind);
        scFix.row = readInt(s, "row", -1, -1, kMaxProblemRow);
        scFix.autoSet = readBool(s, "auto", false);
        scFix.title = readText(s, "title");
        lt::AllP p;
        lt::readParamProps(s, p); // clamped to each row, non-finite values take the default
        scFix.sculptor = p.sc;
    }
    if (leftOut != nullptr)
        *leftOut = out;
    return !out.landing && !out.planLoudness && out.findings == 0 && out.issues == 0;
}
