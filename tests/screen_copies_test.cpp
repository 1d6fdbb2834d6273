// Which of the assistant's results the screen copies on a tick, and the list
// of hand changes against the applied plan.

#include "ui/screen/ScreenCopies.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// A feed that counts every copy and serves records set by the test.
struct CountingFeed
{
    int change = 0, problems = 0, verifyGenValue = 0, presetGenValue = 0;
    bool pending = false;
    int findingCount = 0, problemCount = 0;
    lt::ParamMap plan;
    std::map<juce::String, float> raw;

    int headlineCopies = 0, findingCopies = 0, issueCopies = 0, referenceCopies = 0, analysisCopies = 0,
        problemCopies = 0, verifyCopies = 0, guideBuilds = 0, planCopies = 0;

    void readParams(lt::AllP&) {}
    int changeGen() const { return change; }
    int problemsGen() const { return problems; }
    int verifyGen() const { return verifyGenValue; }
    int presetGen() const { return presetGenValue; }
    bool verifyPending() const { return pending; }
    void copyHeadlineAndNotes(juce::String& h, std::vector<lt::Note>&)
    {
        ++headlineCopies;
        h = "headline " + juce::String(change);
    }
    void copyFindings(std::vector<lt::Finding>& out)
    {
        ++findingCopies;
        out.assign(static_cast<size_t>(findingCount), lt::Finding {});
    }
    void copyIssues(std::vector<lt::Issue>&) { ++issueCopies; }
    void copyReferences(std::vector<lt::Reference>&) { ++referenceCopies; }
    void copyAnalysis(lt::Analysis&) { ++analysisCopies; }
    void copyProblems(lt::ProblemReport& out)
    {
        ++problemCopies;
        out.problems.assign(static_cast<size_t>(problemCount), lt::Problem {});
    }
    bool verified(lt::VerifyResult&)
    {
        ++verifyCopies;
        return true;
    }
    lt::Guide guide()
    {
        ++guideBuilds;
        return {};
    }
    void copyPlanValues(lt::ParamMap& out)
    {
        ++planCopies;
        out = plan;
    }
    float rawValue(const char* id) const
    {
        const auto it = raw.find(id);
        return it != raw.end() ? it->second : 0.0f;
    }
    lt::ui::FaceMoment moment() const { return faceMoment; }
    lt::ui::FaceMoment faceMoment;
};
using Feed = CountingFeed;
} // namespace

// One table of ticks: what moved, and which copies the tick takes.
TEST(ScreenCopies, RefreshGating)
{
    struct Step
    {
        const char* what;
        int change, problems, amountDrag, findings, selectedBefore;
        juce::uint32 now;
        // expected after the tick: copies made by this tick
        int headline, findingCopies, problemCopies, guideBuilds, selectedAfter;
    };
    const Step steps[] = {
        { "first tick takes everything", 3, 1, -1, 6, 5, 10000, 1, 1, 1, 1, 5 },
        { "nothing moved", 3, 1, -1, 6, 5, 10033, 0, 0, 0, 0, 5 },
        { "a change while AMOUNT is dragged", 4, 1, 2, 5, 5, 10066, 1, 0, 0, 1, 5 },
        { "the next change after the drag", 5, 1, -1, 5, 5, 10099, 1, 1, 0, 1, -1 },
        { "six findings keep row 5", 6, 1, -1, 6, 5, 10132, 1, 1, 0, 1, 5 },
        { "problems moved", 6, 2, -1, 6, 5, 10165, 0, 0, 1, 1, 5 },
        { "exactly 400 ms later", 6, 2, -1, 6, 5, 10565, 0, 0, 0, 0, 5 },
        { "401 ms later", 6, 2, -1, 6, 5, 10566, 0, 0, 0, 1, 5 },
    };
    Feed feed;
    lt::ui::ScreenCopies copies;
    for (const Step& s : steps)
    {
        const Feed before = feed;
        feed.change = s.change;
        feed.problems = s.problems;
        feed.findingCount = s.findings;
        copies.amountDrag = s.amountDrag;
        copies.selectedFinding = s.selectedBefore;
        copies.take(feed, s.now);
        EXPECT_EQ(feed.headlineCopies - before.headlineCopies, s.headline) << s.what;
        EXPECT_EQ(feed.issueCopies - before.issueCopies, s.headline) << s.what;
        EXPECT_EQ(feed.referenceCopies - before.referenceCopies, s.headline) << s.what;
        EXPECT_EQ(feed.findingCopies - before.findingCopies, s.findingCopies) << s.what;
        EXPECT_EQ(feed.problemCopies - before.problemCopies, s.problemCopies) << s.what;
        EXPECT_EQ(feed.guideBuilds - before.guideBuilds, s.guideBuilds) << s.what;
        EXPECT_EQ(feed.planCopies - before.planCopies, s.guideBuilds) << s.what;
        EXPECT_EQ(copies.selectedFinding, s.selectedAfter) << s.what;
        // The analysis and the verification are copied on every tick.
        EXPECT_EQ(feed.analysisCopies - before.analysisCopies, 1) << s.what;
        EXPECT_EQ(feed.verifyCopies - before.verifyCopies, 1) << s.what;
        EXPECT_TRUE(copies.verifyValid);
    }
    EXPECT_EQ(copies.headline, "headline 6");
}

// A moved verification, preset or pending flag rebuilds the guide at once;
// the selected problem is dropped when the new report is shorter.
TEST(ScreenCopies, GuideHashAndProblemSelection)
{
    Feed feed;
    feed.problemCount = 4;
    lt::ui::ScreenCopies copies;
    copies.selectedProblem = 3;
    copies.take(feed, 5000);
    EXPECT_EQ(copies.selectedProblem, 3);
    const int builds = feed.guideBuilds;
    feed.verifyGenValue = 1;
    copies.take(feed, 5010);
    feed.presetGenValue = 1;
    copies.take(feed, 5020);
    feed.pending = true;
    copies.take(feed, 5030);
    EXPECT_EQ(feed.guideBuilds - builds, 3);
    copies.take(feed, 5040);
    EXPECT_EQ(feed.guideBuilds - builds, 3);

    feed.problemCount = 3;
    feed.problems = 9;
    copies.take(feed, 5050);
    EXPECT_EQ(copies.selectedProblem, -1);

    // The hash wraps around in 32 bits rather than overflowing.
    EXPECT_EQ(lt::ui::guideHashOf(0x7fffffff, 0, 0, 0, false),
              static_cast<int>(static_cast<std::uint32_t>(0x7fffffff) * 7919u));
    EXPECT_EQ(lt::ui::guideHashOf(1, 1, 1, 1, true), 7919 + 31 + 3 + 131 + 1);
    // The millisecond clock wrapping past 2^32 still counts 401 ms as due.
    lt::ui::ScreenCopies wrap;
    wrap.take(feed, 0xffffff00u);
    const int w = feed.guideBuilds;
    wrap.take(feed, 0xffffff00u + 400u);
    EXPECT_EQ(feed.guideBuilds, w);
    wrap.take(feed, 0xffffff00u + 401u);
    EXPECT_EQ(feed.guideBuilds, w + 1);
}

// Hand changes: the assistant's own tolerance (0.0001 x the range, at least
// 0.0001; exactly at it is no change); the input gain, the loudness target
// and the limiter's gain never appear.
TEST(ScreenCopies, HandChanges)
{
    struct Row
    {
        const char* id;
        float planned, now;
        bool listed;
    };
    const Row rows[] = {
        { "eq_b1_f", 1000.0f, 1001.9f, false }, // range 20..20000: tolerance 1.998
        { "eq_b2_f", 1000.0f, 1002.1f, true },
        { "eq_on", 0.0f, 0.0001f, false },      // a switch counts from above 0.0001
        { "cl_on", 0.0f, 0.0003f, true },
        { "in", 0.0f, 6.0f, false },
        { "tgt_lufs", -9.0f, -14.0f, false },
        { "li_gain", 3.0f, 5.0f, false },
        { "rp_3_d", -3.0f, -6.0f, true },
    };
    lt::ParamMap plan;
    std::map<juce::String, float> raw;
    for (const Row& r : rows)
    {
        plan[r.id] = r.planned;
        raw[r.id] = r.now;
    }
    const auto list = lt::ui::handChangesFrom(plan, [&](const char* id) { return raw.at(id); });
    std::vector<juce::String> ids;
    for (const auto& h : list)
        ids.push_back(h.id);
    // Table order of the parameters.
    std::vector<juce::String> expected;
    for (const auto& spec : lt::kSpecs)
        for (const Row& r : rows)
            if (r.listed && juce::String(spec.id) == r.id)
                expected.push_back(r.id);
    EXPECT_EQ(ids, expected);
    for (const auto& h : list)
    {
        if (h.id == "rp_3_d")
        {
            EXPECT_EQ(h.module, 0);
            EXPECT_EQ(h.name, lt::findSpec("rp_3_d")->name);
            EXPECT_EQ(h.planned, lt::formatValue(*lt::findSpec("rp_3_d"), -3.0f));
            EXPECT_EQ(h.now, lt::formatValue(*lt::findSpec("rp_3_d"), -6.0f));
        }
        if (h.id == "cl_on")
        {
            EXPECT_EQ(h.module, 6);
        }
    }
    // The assistant's rule agrees on every row.
    for (const Row& r : rows)
    {
        if (juce::String(r.id) != "in" && juce::String(r.id) != "tgt_lufs" && juce::String(r.id) != "li_gain")
        {
            EXPECT_EQ(lt::changedFrom(r.id, r.now, r.planned), r.listed) << r.id;
        }
    }

    // No plan: nothing is listed, whatever the values.
    EXPECT_TRUE(lt::ui::handChangesFrom(lt::ParamMap {}, [](const char*) { return 1e6f; }).empty());
}
