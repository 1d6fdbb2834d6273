// States grown with many small children or huge texts: a restore keeps only
// what the format defines, so what restores saves back within the reader's
// 16 MB limit and restores again to the same values. And a restore that names
// the mix the instance holds keeps what it heard.

#include "params/SafeXml.h"
#include "state/Bounds.h"
#include "support/GrownStates.h"
#include "support/StateKit.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace lt::test;

float paramValue(LumentraceProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

// A full state with a loudness target of -14 LUFS and a Limiter gain of 2 dB.
juce::MemoryBlock baseState()
{
    auto p = makeProcessor();
    fillFullState(*p);
    setParam(*p, "tgt_lufs", -14.0f);
    setParam(*p, "li_gain", 2.0f);
    return saveState(*p);
}

// Opening tags in XML text: the elements it holds.
std::size_t elementsIn(const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1))
        n += i + 1 < text.size() && text[i + 1] != '/' && text[i + 1] != '?' ? 1 : 0;
    return n;
}

std::string repeated(const std::string& s, std::size_t bytes)
{
    std::string out;
    out.reserve(bytes + s.size());
    while (out.size() + s.size() <= bytes)
        out += s;
    return out;
}
} // namespace

// Each grown state restores, saves back within the limit and as a state the
// reader accepts, keeps the real values, and the saved-back state restores
// to itself. A state grows to its size or to as many elements as the XML gate
// lets through, whichever comes first (many thousands of each kind of child,
// far over the counts a restore keeps).
TEST(StateBounds, GrownStatesSaveBackWithinTheLimitAndReopenTheSame)
{
    const auto base = baseState();
    const auto baseSize = base.getSize();
    struct Case
    {
        const char* what;
        const char* tag;
        std::string piece;
        std::size_t bytes;
        bool smallSave; // the save is about the size of the state without the growth
        float gain = 2.0f; // the Limiter gain read: the first "li_gain" of the state
    };
    // Text the writer escapes into several bytes per character: ">" becomes
    // "&gt;", a tab "&#9;", a letter beyond ASCII "&#NNNN;".
    const std::string wide = repeated(">\t\xe2\x82\xac\"", 1 << 20);
    const Case cases[] = {
        { "3.6 MB of empty notes", "<LUMENTRACE", "<NOTE/>", 3'600'000, true },
        { "empty notes up to the gate's count of elements", "<LUMENTRACE", "<NOTE/>", lt::kMaxXmlBytes - 64, true },
        { "empty parameters up to the gate's count of elements", "<PARAMS", "<PARAM/>", lt::kMaxXmlBytes - 64,
          true },
        { "unknown parameters", "<PARAMS", "<PARAM id=\"zz_unknown\" value=\"1\"/>", 3'450'000, true },
        { "copies of a parameter", "<PARAMS", "<PARAM id=\"li_gain\" value=\"6\"/>", 3'000'000, true, 6.0f },
        { "bases", "<SNAPS", "<BASIS/>", 1'800'000, true },
        { "references", "<LUMENTRACE", "<REFERENCE name=\"r\"/>", 2'000'000, true },
        { "findings", "<LUMENTRACE", "<FINDING title=\"x\"/>", 2'000'000, true },
        { "issues", "<LUMENTRACE", "<ISSUE title=\"x\"/>", 2'000'000, true },
        { "self-notes", "<LUMENTRACE", "<SELFNOTE key=\"3\" text=\"x\"/>", 2'000'000, true },
        { "notes inside a snapshot", "<SNAP ", "<NOTE/>", 4'000'000, true },
        { "unknown children", "<LUMENTRACE", "<WHAT><EVER/></WHAT>", 4'000'000, true },
        { "escaped texts in notes", "<LUMENTRACE", "<NOTE text='" + wide.substr(0, 99'996) + "'/>", 15'000'000,
          false },
        { "one long escaped note", "<LUMENTRACE", "<NOTE text='" + wide + wide + wide + wide + "'/>", 15'000'000,
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto baseText = stateText(base);
        const std::size_t room = (static_cast<std::size_t>(lt::kMaxXmlElements) - elementsIn(baseText))
                                 / elementsIn(c.piece) * c.piece.size();
        const auto bytes = std::min(c.bytes, baseText.size() + room);
        const auto grown = grownState(base, c.tag, c.piece, bytes);
        ASSERT_GT(grown.getSize(), baseSize + (bytes - baseText.size()) / 2);
        if (c.smallSave)
        {
            ASSERT_GT((grown.getSize() - baseSize) / c.piece.size(), 100u) << "over every count a restore keeps";
        }
        ASSERT_EQ(lt::checkXmlBlock(grown.getData(), grown.getSize()), lt::XmlCheck::ok);

        auto p = makeProcessor();
        restoreState(*p, grown);
        EXPECT_NEAR(paramValue(*p, "tgt_lufs"), -14.0f, 1e-3f);
        EXPECT_NEAR(paramValue(*p, "li_gain"), c.gain, 1e-3f) << "the first of each parameter counts";

        const auto saved = saveState(*p);
        EXPECT_LE(saved.getSize(), lt::kMaxXmlBytes) << "saved back as " << saved.getSize() << " bytes";
        EXPECT_EQ(lt::checkXmlBlock(saved.getData(), saved.getSize()), lt::XmlCheck::ok);
        if (c.smallSave)
        {
            EXPECT_LT(saved.getSize(), baseSize * 2) << "saved back as " << saved.getSize() << " bytes";
        }

        auto again = makeProcessor();
        restoreState(*again, saved);
        EXPECT_NEAR(paramValue(*again, "tgt_lufs"), -14.0f, 1e-3f);
        EXPECT_EQ(assistantText(*again), assistantText(*p));
        EXPECT_EQ(saveState(*again), saved);
    }
}

// Within the counts nothing is lost: a full state restores to itself, and the
// counts are those the assistant itself writes.
TEST(StateBounds, FullStatesKeepEverything)
{
    auto p = makeProcessor();
    fillFullState(*p);
    auto q = makeProcessor();
    restoreState(*q, saveState(*p));
    auto r = makeProcessor();
    restoreState(*r, saveState(*q));
    EXPECT_EQ(assistantText(*r), assistantText(*q));
    const lt::ResultsLock::ScopedLockType lock(q->assistant.resultsLock);
    EXPECT_EQ(q->assistant.references.size(), 8u);
    EXPECT_LE(static_cast<int>(q->assistant.notes.size()), lt::kMaxStoredNotes);
    EXPECT_LE(static_cast<int>(q->assistant.findings.size()), lt::kMaxStoredFindings);
}

// The last eight references count, in file order, as learning drops the oldest.
TEST(StateBounds, TheLastEightReferencesAreKept)
{
    auto p = makeProcessor();
    const auto state = editedState(*p, [](juce::XmlElement& node) {
        for (int i = 0; i < 20; ++i)
            node.createNewChildElement("REFERENCE")->setAttribute("name", "R" + juce::String(i));
    });
    restoreState(*p, state);
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    ASSERT_EQ(p->assistant.references.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p->assistant.references[static_cast<size_t>(i)].name, "R" + juce::String(12 + i));
}

// A host that saves and restores while the assistant holds a heard mix (some
// do on undo or on a project save): the capture, its analysis and the shown
// verification stay. A state naming another mix replaces them.
TEST(StateBounds, RestoringTheHeldMixKeepsWhatWasHeard)
{
    auto p = makeProcessor();
    lt::Analysis heard;
    heard.valid = true;
    heard.integrated = -11.5f;
    heard.duration = 180.0f;
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        p->assistant.analysis = heard;
        p->assistant.analysisValid = true;
        p->assistant.haveCapture = true;
        p->assistant.heardCapture = std::make_shared<const lt::Capture>();
        p->assistant.mixFile = "Heard Mix";
        p->assistant.verifyShownValid = true;
    }
    const auto saved = saveState(*p);
    for (int round = 0; round < 3; ++round)
        restoreState(*p, saved);
    {
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_TRUE(p->assistant.haveCapture.load());
        EXPECT_TRUE(p->assistant.analysisValid.load());
        EXPECT_EQ(p->assistant.analysis.integrated, -11.5f);
        EXPECT_TRUE(p->assistant.verifyShownValid);
        EXPECT_NE(p->assistant.heardCapture, nullptr);
        for (const auto& n : p->assistant.notes)
            EXPECT_FALSE(n.text.startsWith("The mix file ")) << n.text;
    }
    EXPECT_EQ(saveState(*p), saved);

    restoreState(*p, editedState(*p, [](juce::XmlElement& n) { n.setAttribute("mixFile", "Other Mix"); }));
    const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
    EXPECT_FALSE(p->assistant.haveCapture.load());
    EXPECT_FALSE(p->assistant.verifyShownValid);
    EXPECT_EQ(p->assistant.mixFile, "Other Mix");
}

// A mix heard through LISTEN has no file name: a restore of a state saved
// while it is held is known by the stored analysis being the held one, field
// for field. A state whose analysis differs in one measure, or is damaged, is
// another mix and replaces what was heard. A state with no analysis names no
// mix and leaves the one heard whole: the analysis it keeps and its capture
// stay together.
TEST(StateBounds, RestoringTheHeardListenCaptureKeepsIt)
{
    lt::Analysis heard;
    heard.valid = true;
    heard.integrated = -11.5f;
    heard.duration = 42.0f;
    struct Case
    {
        const char* what;
        std::function<void(juce::XmlElement&)> edit; // applied to the state saved with the heard mix
        float heldLufs;                              // the held analysis when the state is restored
        bool kept;
    };
    const Case cases[] = {
        { "the state just saved", [](juce::XmlElement&) {}, -11.5f, true },
        { "a state saved with another analysis", [](juce::XmlElement&) {}, -11.4f, false },
        { "a state without an analysis", [](juce::XmlElement& n) { n.removeAttribute("analysis"); }, -11.5f, true },
        { "a state with a damaged analysis", [](juce::XmlElement& n) { n.setAttribute("analysis", "6488.AAAA"); },
          -11.5f, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = makeProcessor();
        const auto hold = [&p](const lt::Analysis& a) {
            const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
            p->assistant.analysis = a;
            p->assistant.analysisValid = true;
            p->assistant.haveCapture = true;
            p->assistant.heardCapture = std::make_shared<const lt::Capture>();
            p->assistant.mixFile = {};
            p->assistant.verifyShownValid = true;
        };
        hold(heard);
        const auto saved = editedState(*p, c.edit);
        lt::Analysis now = heard;
        now.integrated = c.heldLufs;
        hold(now);
        for (int round = 0; round < 3; ++round)
            restoreState(*p, saved);
        const lt::ResultsLock::ScopedLockType lock(p->assistant.resultsLock);
        EXPECT_EQ(p->assistant.haveCapture.load(), c.kept);
        EXPECT_EQ(p->assistant.verifyShownValid, c.kept);
        EXPECT_TRUE(p->assistant.mixFile.isEmpty());
        if (c.kept)
        {
            EXPECT_NE(p->assistant.heardCapture, nullptr);
            EXPECT_EQ(p->assistant.analysis.integrated, -11.5f);
        }
    }
}
