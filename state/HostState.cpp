#include "state/HostState.h"

#include "analysis/Decode.h"
#include "assistant/ChainIdentity.h"
#include "assistant/Assistant.h"
#include "params/SafeXml.h"
#include "state/Bounds.h"
#include "state/DamagedState.h"
#include "state/Figures.h"
#include "state/HeardMaster.h"
#include "state/Stored.h"
#include "state/StoredLanding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace lt
{
namespace
{
using namespace stored;

constexpr int kMaxReferences = 8;
constexpr const char* kLegacyReferenceName = "Reference (learned by an earlier version)";
constexpr int kAnalysisBytes = static_cast<int>(sizeof(Analysis));
// Characters of the base64 text of a whole record: one per 6 bits.
constexpr int kAnalysisChars = (kAnalysisBytes * 8 + 5) / 6;

juce::ValueTree referenceTree(const Reference& r)
{
    juce::ValueTree t("REFERENCE");
    t.setProperty("name", r.name, nullptr);
    t.setProperty("source", r.source, nullptr);
    t.setProperty("lossy", r.lossy, nullptr);
    t.setProperty("levelTrusted", r.levelTrusted, nullptr);
    t.setProperty("whole", r.whole, nullptr);
    t.setProperty("warning", r.warning, nullptr);
    t.setProperty("seconds", static_cast<double>(r.seconds), nullptr);
    t.setProperty("values", formatList(r.values, Reference::kNumValues, 3), nullptr);
    t.setProperty("kickValid", r.kickValid, nullptr);
    t.setProperty("region", formatList(r.region, 6, 2), nullptr);
    t.setProperty("ltas", formatList(r.ltas, kNumBands, 2), nullptr);
    return t;
}

Reference readReference(const juce::ValueTree& t)
{
    Reference r;
    // A file's name as shown: a state saved by an older version may hold
    // one with a bidirectional control.
    r.name = lt::shownName(readText(t, "name"));
    r.source = readInt(t, "source", 0, 0, 2);
    r.lossy = readBool(t, "lossy", false);
    r.levelTrusted = readBool(t, "levelTrusted", true);
    r.whole = readBool(t, "whole", false);
    r.warning = readText(t, "warning");
    r.seconds = readFloat(t, "seconds", 0.0f);
    const float start[Reference::kNumValues] = { -100, -100, -100, -100, 0, 0, 0, 0, 0, 1, -60, -60, 0, 0 };
    std::copy(std::begin(start), std::end(start), r.values);
    readList(readText(t, "values"), r.values, Reference::kNumValues);
    r.kickValid = readBool(t, "kickValid", false);
    std::fill(std::begin(r.region), std::end(r.region), 0.0f);
    readList(readText(t, "region"), r.region, 6);
    std::fill(std::begin(r.ltas), std::end(r.ltas), 0.0f);
    readList(readText(t, "ltas"), r.ltas, kNumBands);
    return r;
}

// The one reference an earlier version kept as 31 band levels.
bool legacyReference(const juce::ValueTree& node, Reference& out)
{
    const auto text = readText(node, "ref");
    int pieces = text.isEmpty() ? 0 : 1;
    for (auto c = text.getCharPointer(); !c.isEmpty() && pieces <= kNumBands; ++c)
        if (*c == ',')
            ++pieces;
    if (pieces != kNumBands)
        return false;
    float bands[kNumBands] = {};
    readList(text, bands, kNumBands);

    Reference r;
    const float start[Reference::kNumValues] = { -100, -100, -100, -100, 0, 0, 0, 0, 0, 1, -60, -60, 0, 0 };
    std::copy(std::begin(start), std::end(start), r.values);
    r.name = kLegacyReferenceName;
    const float lufs = readFloat(node, "refLufs", -100.0f);
    r.values[0] = lufs;
    r.levelTrusted = lufs > -70.0f;

    double sum = 0.0;
    for (int i = 7; i <= 25; ++i)
        sum += bands[i];
    const auto mean = static_cast<float>(sum / 19.0);
    for (int i = 0; i < kNumBands; ++i)
        r.ltas[i] = bands[i] - mean;
    for (int k = 0; k < 6; ++k)
    {
        double s = 0.0;
        int n = 0;
        for (int i = 0; i < kNumBands; ++i)
            if (kBandHz[i] >= kRegionEdges[k][0] && kBandHz[i] < kRegionEdges[k][1])
            {
                s += r.ltas[i];
                ++n;
            }
        r.region[k] = n > 0 ? static_cast<float>(s / n) : 0.0f;
    }
    out = r;
    return true;
}

// True when two parameter sets are the same knobs: equal, or apart by no more
// than the rounding of a host's normalised round trip (a restored state's
// knobs against the values it was saved with).
bool sameKnobs(const AllP& a, const AllP& b, juce::AudioProcessorValueTreeState& apvts)
{
    const ParamMap ma = captureParams(a), mb = captureParams(b);
    for (const auto& [id, va] : ma)
    {
        const auto other = mb.find(id);
        if (other == mb.end())
            return false;
        const float vb = other->second;
        if (va == vb)
            continue;
        const auto* param = apvts.getParameter(id);
        if (param == nullptr || std::abs(param->convertTo0to1(va) - param->convertTo0to1(vb)) > 1.0e-6f)
            return false;
    }
    return true;
}

// What the stored analysis text says.
enum class StoredAnalysis
{
    absent,   // no text, no ".", or a declared count of 0
    refused,  // another count, another version, or a record that fails its checks
    accepted
};

// Reads the analysis text into out. The declared count is checked before
// anything is decoded, so a damaged count never sizes an allocation.
StoredAnalysis readAnalysis(const juce::String& text, Analysis& out)
{
    const int dot = text.indexOfChar('.');
    if (dot < 0)
        return StoredAnalysis::absent;
    const int declared = leadingInt(text.substring(0, dot));
    if (declared == 0)
        return StoredAnalysis::absent;
    if (declared != kAnalysisBytes)
        return StoredAnalysis::refused;

    // Characters past the record's own bits decode to nothing: leave them out.
    juce::MemoryBlock block;
    block.fromBase64Encoding(text.substring(0, dot + 1 + kAnalysisChars));
    if (static_cast<int>(block.getSize()) != kAnalysisBytes)
        return StoredAnalysis::refused;
    Analysis a;
    if (!restoreAnalysis(block.getData(), block.getSize(), a)) // version, counts and numbers checked
        return StoredAnalysis::refused;
    out = a;
    return StoredAnalysis::accepted;
}

// True for an existing regular file named by an absolute path: a folder, a
// pipe or a device is never opened as a mix.
bool isMixFile(const juce::String& path)
{
    return juce::File::isAbsolutePath(path) && isRegularFile(juce::File(path));
}

// Puts a general note first. The saved notes already hold it when the state
// was saved after an earlier restore: it is not repeated then, so opening the
// same project again and again does not pile up copies.
void putFirst(std::vector<Note>& notes, const juce::String& text)
{
    if (!notes.empty() && notes.front().text == text && notes.front().mod == -1)
        return;
    notes.insert(notes.begin(), { -1, text, false });
}

// A restore keeps at most as many notes as it reads, those it puts first
// among them, so a state saved after it restores to the same notes.
void holdNotes(std::vector<Note>& notes)
{
    if (notes.size() > static_cast<std::size_t>(kMaxStoredNotes))
        notes.resize(static_cast<std::size_t>(kMaxStoredNotes));
}

juce::String fileNameOf(const juce::String& path)
{
    return path.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
}

// A snapshot's records with figures no master has, taken out of its tree
// (a recall never quotes them); what was left out.
RefusedFigures leaveOutUnsound(juce::ValueTree& snap, int stateVersion)
{
    RefusedFigures out;
    Landing held;
    if (readStoredLanding(snap.getProperty("landing").toString(), held) == StoredLanding::refused)
    {
        snap.removeProperty("landing", nullptr);
        out.landing = true;
    }
    const int version = readInt(snap, "v", std::min(stateVersion, 2));
    for (int i = snap.getNumChildren(); --i >= 0;)
    {
        const auto c = snap.getChild(i);
        const bool finding = c.hasType("FINDING"), issue = c.hasType("ISSUE");
        if ((finding && !soundFinding(readFinding(c, version))) || (issue && !soundIssue(readIssue(c))))
        {
            snap.removeChild(i, nullptr);
            ++(finding ? out.findings : out.issues);
        }
    }
    if (!playingFiguresSound(snap))
    {
        for (const char* key : { "amKnown", "amMb0", "amMb1", "amMb2", "amClip" })
            snap.removeProperty(key, nullptr);
        ++out.snapshots;
    }
    return out;
}

// What work in flight (a solve, a gain, a preset fit, a verification) was
// made from: the chain and the assistant's choices. A restore that leaves
// them as they were replaces nothing that work depends on.
struct WorkInputs
{
    AllP knobs;
    juce::uint64 order = 0;
    SolveSettings settings;
    int target = 0;
};

WorkInputs workInputs(const Assistant& p)
{
    WorkInputs w;
    p.readParams(w.knobs);
    w.order = p.engine.pendingOrder.load(std::memory_order_acquire) & 0xFFFFFFFFFull;
    const lt::ResultsLock::ScopedLockType lock(p.resultsLock);
    w.settings = p.settings;
    w.target = p.target;
    return w;
}

// The knobs compare as sameKnobs does: a state saved and restored as it was
// is the same state.
bool sameWorkInputs(const WorkInputs& a, const WorkInputs& b, juce::AudioProcessorValueTreeState& apvts)
{
    const auto& x = a.settings;
    const auto& y = b.settings;
    return sameKnobs(a.knobs, b.knobs, apvts) && a.order == b.order && a.target == b.target && x.genre == y.genre
           && x.style == y.style && x.recipes == y.recipes && x.useRef == y.useRef && x.hasRef == y.hasRef
           && x.refLufs == y.refLufs && x.holdQuality == y.holdQuality
           && std::equal(std::begin(x.amounts), std::end(x.amounts), std::begin(y.amounts))
           && std::equal(std::begin(x.ringAmounts), std::end(x.ringAmounts), std::begin(y.ringAmounts));
}

} // namespace

//==============================================================================
SnapsCopy writeAssistantLocked(const lt::Assistant& p, juce::ValueTree& node)
{
    const auto& s = p.settings;
    node.setProperty("genre", s.genre, nullptr);
    node.setProperty("style", s.style, nullptr);
    node.setProperty("target", p.target, nullptr);
    node.setProperty("recipes", static_cast<int>(s.recipes), nullptr);
    node.setProperty("useRef", s.useRef, nullptr);
    node.setProperty("genreHand", p.genreHand.load(), nullptr);
    node.setProperty("genreHow", p.genreHow, nullptr);
    node.setProperty("anaSens", p.anaSens, nullptr);
    node.setProperty("anaCtx", p.anaCtx, nullptr);

    for (const auto& r : p.references)
        node.appendChild(referenceTree(r), nullptr);

    if (p.mixFile.isNotEmpty())
        node.setProperty("mixFile", p.mixFile, nullptr);
    node.setProperty("heardWhole", p.heardWhole.load(), nullptr);
    node.setProperty("heardSec", static_cast<double>(p.heardSec.load()), nullptr);
    // A mix heard through LISTEN: where in the song and why it stopped.
    const bool heard = p.mixFile.isEmpty() && p.analysisValid.load();
    if (heard && p.heardFrom >= 0.0)
        node.setProperty("heardFrom", p.heardFrom, nullptr);
    if (heard && p.mixReadNote.isNotEmpty())
        node.setProperty("heardStop", p.mixReadNote, nullptr);

    SnapsCopy out;
    if (p.analysisValid.load())
    {
        node.setProperty("analysis", juce::String(), nullptr); // keeps its place among the keys
        out.hasAnalysis = true;
        out.analysis = p.analysis;
    }
    // The audio LISTEN heard is not kept; what was measured of it is.
    if (heard && p.insightValid.load() && p.insight.valid)
    {
        node.setProperty("insight", juce::String(), nullptr);
        out.hasInsight = true;
        out.insight = p.insight;
        if (p.verifyShownValid && p.verifyShown.ok && p.verifyShown.insight.valid)
        {
            out.hasVerified = true;
            out.verified = p.verifyShown;
            out.verifyPending = p.verifyPending.load();
        }
    }

    p.findingsToTree(node);
    node.setProperty("headline", p.headline, nullptr);
    // The Limiter's output trim from the verified master, only when there is one.
    if (const float trim = p.engine.limiterTrim.load(); trim < 0.0f)
        node.setProperty("limiterTrim", static_cast<double>(trim), nullptr);

    for (const auto& n : p.notes)
    {
        // What a damaged state's restore said belongs to that opening only.
        if (n.mod == -1 && p.keptState.note.isNotEmpty() && n.text == p.keptState.note)
            continue;
        juce::ValueTree c("NOTE");
        c.setProperty("mod", n.mod, nullptr);
        c.setProperty("text", n.text, nullptr);
        c.setProperty("loud", n.loud, nullptr);
        node.appendChild(c, nullptr);
    }

    // The slots' trees are never changed once stored, so sharing them is enough.
    for (int k = 0; k < 4; ++k)
        if (p.engine.snaps[k].stored.load())
            out.slots[k] = p.engine.snaps[k].tree;
    out.active = p.engine.activeSnap.load();
    out.preset = p.presetName;
    out.basisValid = p.basis.valid;
    if (out.basisValid)
    {
        const auto& b = p.basis;
        juce::ValueTree t("BASIS");
        t.setProperty("name", b.name, nullptr);
        writeParamProps(t, b.params);
        t.setProperty("order", orderText(b.order), nullptr);
        t.setProperty("amKnown", b.amKnown, nullptr);
        for (int k = 0; k < 3; ++k)
            t.setProperty("amMb" + juce::String(k), static_cast<double>(b.amMb[k]), nullptr);
        t.setProperty("amClip", static_cast<double>(b.amClip), nullptr);
        out.basis = t;
    }
    return out;
}

namespace
{
// The state as this instance holds it now.
void writeOwnState(juce::AudioProcessorValueTreeState& apvts, lt::Assistant& p, juce::MemoryBlock& dest)
{
    auto state = apvts.copyState(); // under the parameter tree's own lock

    juce::ValueTree node("LUMENTRACE");
    node.setProperty("stateVersion", kStateVersion, nullptr);
    int order[kNumModules];
    lt::Engine::unpackOrder(p.engine.pendingOrder.load(std::memory_order_acquire), order);
    node.setProperty("order", orderText(order), nullptr);

    SnapsCopy snaps;
    {
        const lt::ResultsLock::ScopedLockType lock(p.resultsLock);
        snaps = writeAssistantLocked(p, node);
    }

    if (snaps.hasAnalysis)
        node.setProperty("analysis", juce::MemoryBlock(&snaps.analysis, sizeof(snaps.analysis)).toBase64Encoding(),
                         nullptr);
    if (snaps.hasInsight)
        node.setProperty("insight", insightText(snaps.insight), nullptr);
    if (snaps.hasVerified)
        node.appendChild(verifiedTree(snaps.verified, snaps.verifyPending), nullptr);

    juce::ValueTree s("SNAPS");
    s.setProperty("active", snaps.active, nullptr);
    s.setProperty("preset", snaps.preset, nullptr);
    for (int k = 0; k < 4; ++k)
        if (snaps.slots[k].isValid())
        {
            auto copy = snaps.slots[k].createCopy();
            copy.setProperty("slot", k, nullptr);
            s.appendChild(copy, nullptr);
        }
    if (snaps.basisValid)
        s.appendChild(snaps.basis, nullptr);
    node.appendChild(s, nullptr);
    state.appendChild(node, nullptr);

    dest.reset();
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, dest);
}
} // namespace

void writeHostState(juce::AudioProcessorValueTreeState& apvts, lt::Assistant& p, juce::MemoryBlock& dest)
{
    writeOwnState(apvts, p, dest);
    // A damaged state restored goes back as it came until anything changes:
    // the project loses nothing of it by being saved.
    std::shared_ptr<const juce::MemoryBlock> original;
    {
        const lt::ResultsLock::ScopedLockType lock(p.resultsLock);
        auto& kept = p.keptState;
        if (kept.original == nullptr)
            return;
        if (dest == kept.restoredAs)
            original = kept.original;
        else
        {
            kept.original.reset();
            kept.restoredAs.reset();
        }
    }
    if (original != nullptr)
        dest = *original;
}

//==============================================================================
namespace
{
// Restores a document the XML gate let through whose root is the parameter
// tree; returns the parameter values it held that no knob takes.
ValuesOutOfRange restoreTree(juce::AudioProcessorValueTreeState& apvts, lt::Assistant& p,
                             std::unique_ptr<juce::XmlElement> xml)
{
    ValuesOutOfRange outside;
    // Only what the format defines, within the counts this system writes: the
    // work is bounded per kind of child and what restores saves back within
    // the reader's limit.
    auto params = boundedHostState(*xml, apvts.state.getType());
    xml.reset();
    const WorkInputs before = workInputs(p);
    const auto node = params.getChildWithName("LUMENTRACE");
    // A check restored with a heard master: 1 the chain had changed since it,
    // 2 it is the check of the chain restored.
    int restoredCheck = 0;
    // The parameter tree keeps only its "PARAM" children: the assistant state
    // is written after it on every save.
    if (node.isValid())
        params.removeChild(node, nullptr);
    // Saved states come from host projects: keep every value legal for its row.
    juce::ValueTree savedKnobs("P"); // the values as stored, by parameter id
    for (auto child : params)
    {
        const auto id = child.getProperty("id").toString();
        if (id.isEmpty() || !child.hasProperty("value"))
            continue;
        const double stored = rawNumber(child.getProperty("value"));
        const float v = sanitiseStored(id.toRawUTF8(), stored);
        if (storedOutsideRow(id.toRawUTF8(), stored))
        {
            ++outside.count;
            if (const auto* row = findSpec(id.toRawUTF8()))
                outside.names.add(row->name);
        }
        child.setProperty("value", v, nullptr);
        if (juce::Identifier::isValidIdentifier(id))
            savedKnobs.setProperty(id, v, nullptr);
    }
    // A parameter the state holds no value of keeps its own, as the format
    // has it (the framework would put it back to its default, and save it
    // without a value): it joins the tree with the value it has.
    for (const auto& row : kSpecs)
    {
        auto child = params.getChildWithProperty("id", juce::String(row.id));
        if (child.isValid() && child.hasProperty("value"))
            continue;
        if (!child.isValid())
        {
            child = juce::ValueTree("PARAM");
            child.setProperty("id", juce::String(row.id), nullptr);
            params.appendChild(child, nullptr);
        }
        if (const auto* raw = apvts.getRawParameterValue(row.id))
            child.setProperty("value", raw->load(), nullptr);
    }
    apvts.replaceState(params);

    // The parameters pass through their normalised form on the way in (and did
    // on every earlier save and restore), which can move a value by a rounding
    // step: the knobs as they are now, and as they were saved, to recognise a
    // basis saved with them.
    AllP knobsNow;
    p.readParams(knobsNow);
    AllP knobsSaved = knobsNow;
    readParamProps(savedKnobs, knobsSaved);

    const float seenTarget = [&apvts] {
        const auto* raw = apvts.getRawParameterValue("tgt_lufs");
        return raw != nullptr ? raw->load() : -9.0f;
    }();
    {
        const lt::ResultsLock::ScopedLockType lock(p.resultsLock);
        p.tgtLufsSeen = seenTarget;
        // The chain in place is the restored one, whatever was asked before.
        p.targetAsked = std::numeric_limits<float>::quiet_NaN();
    }
    if (!node.isValid())
    {
        if (!sameWorkInputs(before, workInputs(p), apvts))
        {
            const lt::ResultsLock::ScopedLockType lock(p.resultsLock);
            p.dropReplacedWork(false);
        }
        return outside;
    }

    const int version = readInt(node, "stateVersion", 1);
    int order[kNumModules];
    if (!parseOrder(readText(node, "order"), order))
        std::copy(std::begin(kDefaultOrder), std::end(kDefaultOrder), order);
    p.engine.pendingOrder.store(lt::Engine::packOrder(order), std::memory_order_release);

    lt::ResultsLock::ScopedLockType lock(p.resultsLock);
    auto& s = p.settings;
    s.genre = readInt(node, "genre", 0, 0, kNumGenres - 1);
    s.style = readInt(node, "style", 0, 0, 3);
    p.target = readInt(node, "target", 3, 0, 8);
    s.recipes = static_cast<unsigned>(readInt(node, "recipes", 0)) & 0xFFu;
    p.genreHand.store(readBool(node, "genreHand", true));
    p.genreHow = readText(node, "genreHow");
    p.anaSens = readInt(node, "anaSens", 1, 0, 2);
    p.anaCtx = readInt(node, "anaCtx", 0, 0, 2);

    for (auto& slot : p.engine.snaps)
    {
        slot.stored.store(false);
        slot.tree = {};
        slot.label.clear();
        slot.loudness.store(0.0f);
        slot.loudnessKnown.store(false);
    }
    p.engine.activeSnap.store(-1);
    p.basis.valid = false;

    // Records left out for figures no measurement gives, told in one note.
    RefusedFigures refused;
    const auto snaps = node.getChildWithName("SNAPS");
    if (snaps.isValid())
    {
        for (const auto& c : snaps)
        {
            if (c.hasType("SNAP"))
            {
                const int slot = readInt(c, "slot", -1);
                if (slot < 0 || slot > 3)
                    continue;
                auto copy = c.createCopy();
                copy.removeProperty("slot", nullptr);
                // Figures no master has are left out of the slot, so a
                // recall never quotes them.
                refused += leaveOutUnsound(copy, version);
                if (!copy.hasProperty("v"))
                    copy.setProperty("v", std::min(version, 2), nullptr);
                auto& dest = p.engine.snaps[slot];
                dest.tree = copy;
                dest.label = readText(c, "label");
                dest.stored.store(true);
            }
            else if (c.hasType("BASIS"))
            {
                auto& b = p.basis;
                b.name = readText(c, "name");
                readParamPropsOrDefault(c, b.params); // the Sculptor target block keeps its content
                if (!parseOrder(readText(c, "order"), b.order))
                    std::copy(std::begin(kDefaultOrder), std::end(kDefaultOrder), b.order);
                // Playing figures no master has count as unknown.
                const bool playing = playingFiguresSound(c);
                if (!playing)
                    refused.basis = true;
                b.amKnown = playing && readBool(c, "amKnown", false);
                for (int k = 0; k < 3; ++k)
                    b.amMb[k] = playing ? readFloat(c, juce::Identifier("amMb" + juce::String(k)), 0.0f) : 0.0f;
                b.amClip = playing ? readFloat(c, "amClip", 0.0f) : 0.0f;
                // A basis that was the knobs when the state was saved stands for
                // them as restored; its stored values are kept as they were, so
                // the state saves back the same.
                b.hash = sameKnobs(b.params, knobsSaved, apvts) ? lt::hashParams(knobsNow)
                                                                  : lt::hashParams(b.params);
                b.valid = true;
            }
        }
        const int active = readInt(snaps, "active", -1);
        if (active >= 0 && active <= 3 && p.engine.snaps[active].stored.load())
            p.engine.activeSnap.store(active);
        p.presetName = readText(snaps, "preset");
    }

    // At most the list's own limit: the last ones in file order, as learning drops the oldest.
    p.references.clear();
    for (const auto& c : node)
        if (c.hasType("REFERENCE"))
        {
            auto r = readReference(c);
            if (soundReference(r))
                p.references.push_back(std::move(r));
            else
                ++refused.references;
        }
    if (static_cast<int>(p.references.size()) > kMaxReferences)
        p.references.erase(p.references.begin(), p.references.end() - kMaxReferences);
    Reference legacy;
    if (p.references.empty() && legacyReference(node, legacy))
    {
        if (soundReference(legacy))
            p.references.push_back(legacy);
        else
            ++refused.references;
    }

    {
        const lt::ResultsLock::ScopedUnlockType unlock(p.resultsLock);
        p.refreshReferenceTarget();
    }
    s.useRef = s.hasRef && readBool(node, "useRef", false);

    // A restore of the mix this instance holds (a host saving and restoring
    // during playback, on undo or a project save) keeps what was heard: the
    // capture, its analysis and the verification of it. A mix opened from a
    // file is known by its path; one heard through LISTEN has none, and is
    // known by its stored analysis being the one held, field for field.
    const auto storedMix = readText(node, "mixFile");
    Analysis storedAnalysis;
    const auto storedAnalysisState = readAnalysis(readText(node, "analysis"), storedAnalysis);
    const bool heardHeld = p.mixFile.isEmpty() && p.analysisValid.load()
                           && storedAnalysisState == StoredAnalysis::accepted
                           && std::memcmp(&storedAnalysis, &p.analysis, sizeof(Analysis)) == 0;
    // The state names the mix in place: its file, or the analysis of the one heard.
    const bool namesHeldMix = storedMix.isNotEmpty() ? storedMix == p.mixFile : heardHeld;
    // The state names no mix: no file and no analysis (one saved before the
    // first mix was measured, or by a host that keeps only the knobs).
    const bool namesNoMix = storedMix.isEmpty() && storedAnalysisState == StoredAnalysis::absent;
    bool sameMix = false;
    // A state naming no mix leaves a mix held with its capture whole, as it
    // leaves its analysis. Decided under the lock the worker stores a mix
    // under: the analysis and the capture are kept or replaced together.
    if (p.haveCapture.load() && p.analysisValid.load())
        sameMix = namesHeldMix || namesNoMix;
    auto analysisState = StoredAnalysis::absent;
    if (!sameMix)
    {
        p.mixFile = storedMix;
        p.heardWhole.store(readBool(node, "heardWhole", false));
        const float heardSec = readFloat(node, "heardSec", 0.0f);
        if (!soundSeconds(heardSec))
            refused.measurement = true;
        p.heardSec.store(soundSeconds(heardSec) ? heardSec : 0.0f);
        p.verifyShownValid = false;
        p.verifyPending.store(false);
        p.restoredCheck = {};
        // The output trim the saved master played with; the mix held keeps its own.
        p.engine.limiterTrim.store(juce::jlimit(-6.0f, 0.0f, readFloat(node, "limiterTrim", 0.0f)));
        p.mixReadNote.clear();
        p.postedReadNote.clear();

        analysisState = readAnalysis(readText(node, "analysis"), p.analysis);
        if (analysisState == StoredAnalysis::refused)
            p.analysis = Analysis {};
        if (analysisState != StoredAnalysis::absent)
            p.analysisValid.store(p.analysis.valid);
        p.haveCapture.store(false);

        // What was measured of the mix goes with its analysis: a mix file is
        // measured again from the file, a mix heard through LISTEN (whose
        // audio is not kept) reopens with what was measured of it and the
        // check of its master, so its problems, guide and check are as saved.
        if (analysisState != StoredAnalysis::absent)
        {
            const bool heard = p.mixFile.isEmpty() && p.analysisValid.load();
            Insight measured;
            if (heard)
            {
                const auto text = readText(node, "insight");
                if (text.isNotEmpty() && !readInsightText(text, measured))
                    refused.measurement = true;
            }
            p.insight = std::move(measured);
            p.insightValid.store(p.insight.valid);
            ++p.insightGen;
            if (p.insight.valid)
            {
                p.scLeadBand[0] = p.insight.leadBand[0];
                p.scLeadBand[1] = p.insight.leadBand[1];
            }
            const double from = heard ? readDouble(node, "heardFrom", -1.0) : -1.0;
            p.heardFrom = from >= 0.0 && from < 1.0e6 ? from : -1.0;
            if (heard)
                p.mixReadNote = readText(node, "heardStop");

            VerifyResult savedCheck;
            bool changedSince = false;
            const auto verified = node.getChildWithName("VERIFIED");
            const bool checkRead = verified.isValid() && readVerifiedTree(verified, savedCheck, changedSince);
            if (verified.isValid() && !checkRead)
                refused.check = true;
            if (p.insight.valid && checkRead)
            {
                p.verifyShown = std::move(savedCheck);
                p.verifyShownValid = true;
                p.verifyPending.store(changedSince);
                restoredCheck = changedSince ? 1 : 2;
            }
            ++p.verifyGen;
        }
    }

    p.headline = readText(node, "headline", "Lumentrace");
    p.notes.clear();
    for (const auto& c : node)
        if (c.hasType("NOTE"))
            p.notes.push_back({ noteMod(c, version), readText(c, "text"), readBool(c, "loud", false) });

    Assistant::FindingsLeftOut leftOut;
    if (!p.findingsFromTree(node, version, &leftOut))
    {
        refused.landing = refused.landing || leftOut.landing;
        refused.planLoudness = leftOut.planLoudness;
        refused.findings += leftOut.findings;
        refused.issues += leftOut.issues;
    }

    // Work for the state this one replaced is never applied over it.
    const bool sameWork = sameWorkInputs(before, workInputs(p), apvts);
    if (!sameMix || !sameWork)
        p.dropReplacedWork(!sameMix);
    // A state naming another mix replaces the one being read: a mix file
    // asked for or being read is neither stored nor solved unless the
    // restored state names that very file. A state naming no usable mix, or
    // the mix held when it came, leaves the read to end as usual.
    const bool namesNoUsableMix = storedMix.isEmpty() && storedAnalysisState != StoredAnalysis::accepted;
    if (!namesNoUsableMix && !namesHeldMix)
        p.dropMixRead();
    // A state saved after the held mix was measured and before its plan came
    // (every plan holds at least its loudness finding), or before any mix was
    // measured (its genre, unless chosen by hand, still waits for a mix to be
    // picked from), resumes from there: the timer follows the mix again as it
    // follows a mix just measured (genre, then the solve under the restored
    // settings), unless a solve for this state is still on its way or that
    // follow-up is pending anyway.
    const bool solveOnItsWay = p.reqSolve.load() || p.solveDone.load() || p.workerSolving.load();
    const bool solveHeldMix = sameMix && (namesHeldMix || namesNoMix) && p.findings.empty() && p.analysisValid.load()
                              && !p.genreDirty.load() && !p.solveAfterListen.load() && (!sameWork || !solveOnItsWay);

    // Before the mix file's note, which a later restore of the state saved
    // from this one finds first and does not repeat.
    if (refused.any())
        putFirst(p.notes, refusedFiguresNote("the saved state of this session", refused));
    if (!sameMix && p.mixFile.isNotEmpty() && p.analysisValid.load())
    {
        if (isMixFile(p.mixFile))
        {
            p.reqRereadMix.store(true);
            p.wakeEvent.signal();
        }
        else
        {
            putFirst(p.notes, "The mix file " + fileNameOf(p.mixFile)
                                   + " is not where it was: the saved analysis is used, so changes are estimated. "
                                     "Drop the mix again for exact values.");
        }
    }
    if (analysisState != StoredAnalysis::absent && !p.analysisValid.load() && version <= 1)
        putFirst(p.notes, "This session was saved by an earlier version of Lumentrace: its analysis cannot be used. "
                          "Drop the mix again or press LISTEN for the findings and the readout.");
    holdNotes(p.notes);

    juce::uint64 restoredChain = 0;
    {
        const lt::ResultsLock::ScopedUnlockType unlock(p.resultsLock);
        if (restoredCheck != 0)
            restoredChain = p.chainHash();
        ++p.changeGen;
        p.storePlanValues();
        if (solveHeldMix)
        {
            for (int job : { lt::Engine::jobIdle, lt::Engine::jobSolving })
                if (p.engine.jobState.compare_exchange_strong(job, lt::Engine::jobMeasuring))
                    break;
            p.genreDirty.store(true);
        }
    }
    // The timer takes the restored check as the one of the chain it names.
    if (restoredCheck != 0)
        p.restoredCheck = { true, restoredCheck == 2, restoredChain };
    return outside;
}

// A state restored other than it came (damaged, or with values no knob
// takes): its note goes first, and saves hand its bytes back (when they are
// not too many to keep) until anything changes.
void keepAsItCame(juce::AudioProcessorValueTreeState& apvts, lt::Assistant& p, const void* data, std::size_t bytes,
                  const juce::String& note)
{
    std::shared_ptr<const juce::MemoryBlock> original;
    if (bytes <= kMaxKeptStateBytes)
        original = std::make_shared<const juce::MemoryBlock>(data, bytes);
    {
        const lt::ResultsLock::ScopedLockType lock(p.resultsLock);
        putFirst(p.notes, note);
        holdNotes(p.notes);
        p.keptState.original.reset();
        p.keptState.restoredAs.reset();
        p.keptState.note = note;
    }
    ++p.changeGen;
    if (original != nullptr)
    {
        juce::MemoryBlock restoredAs;
        writeOwnState(apvts, p, restoredAs);
        const lt::ResultsLock::ScopedLockType lock(p.resultsLock);
        p.keptState.original = std::move(original);
        p.keptState.restoredAs = std::move(restoredAs);
    }
}

// A state the gate refuses: what stands whole before the damage is restored
// (each parameter, and the assistant state when it ended before the damage),
// nothing else is parsed. The note says what was restored and what was not;
// the bytes go back to the host as they came until anything changes, and a
// copy stays in the user's data folder.
void readDamagedState(juce::AudioProcessorValueTreeState& apvts, lt::Assistant& p, const void* data, int size)
{
    auto salvage = salvageXmlBlock(data, static_cast<std::size_t>(size));
    // Another program's state in the same binary form is none of ours.
    if (salvage.rootTag.isNotEmpty() && !salvage.rootTag.equalsIgnoreCase(apvts.state.getType().toString()))
        return;

    DamagedRestore done;
    done.bytes = static_cast<std::size_t>(size);
    done.kept = done.bytes <= kMaxKeptStateBytes;
    juce::String mixPath;
    if (salvage.whole != nullptr)
    {
        // As the restore reads them: the first element of each parameter.
        std::set<juce::String> seen;
        for (auto* c : salvage.whole->getChildIterator())
        {
            const auto id = c->getStringAttribute("id");
            if (c->hasTagName("PARAM") && findSpec(id.toRawUTF8()) != nullptr && seen.insert(id).second)
                done.parameters += c->hasAttribute("value") ? 1 : 0;
            else if (c->hasTagName("LUMENTRACE") && !done.assistant)
            {
                done.assistant = true;
                mixPath = c->getStringAttribute("mixFile");
            }
        }
    }
    if (!done.assistant && salvage.open != nullptr && salvage.open->hasTagName("LUMENTRACE"))
        mixPath = salvage.open->getStringAttribute("mixFile");
    if (done.parameters > 0 || done.assistant)
        restoreTree(apvts, p, std::move(salvage.whole));

    const auto copy = keepDamagedCopy(data, done.bytes, mixPath);
    keepAsItCame(apvts, p, data, done.bytes, damagedStateNote(salvage, done, copy));
}
} // namespace

juce::String Assistant::damagedStateText() const
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    const auto& note = keptState.note;
    const bool first = !notes.empty() && notes.front().mod == -1 && notes.front().text == note;
    return note.isNotEmpty() && first ? note : juce::String();
}

void readHostState(juce::AudioProcessorValueTreeState& apvts, lt::Assistant& p, const void* data, int size)
{
    if (data == nullptr || size <= 8)
        return;
    // The host's bytes pass the XML gate before the parser sees them.
    XmlCheck check = XmlCheck::ok;
    auto xml = parseXmlBlock(data, static_cast<std::size_t>(size), &check);
    if (xml == nullptr)
    {
        // A block in the host binary form with a text the gate refuses is a
        // damaged state; other bytes are no state of ours and change nothing.
        if (check != XmlCheck::empty && check != XmlCheck::badHeader)
            readDamagedState(apvts, p, data, size);
        return;
    }
    if (!xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return;
    {
        // A sound state replaces a damaged one: its bytes go back no more.
        const lt::ResultsLock::ScopedLockType lock(p.resultsLock);
        p.keptState.original.reset();
        p.keptState.restoredAs.reset();
    }
    juce::String mixPath;
    if (const auto* node = xml->getChildByName("LUMENTRACE"))
        mixPath = node->getStringAttribute("mixFile");
    // Values no knob takes open at the nearest one it does (or the default):
    // the user is told, and the state is kept as it came, as a damaged one is.
    const auto outside = restoreTree(apvts, p, std::move(xml));
    if (outside.count > 0)
    {
        const auto bytes = static_cast<std::size_t>(size);
        keepAsItCame(apvts, p, data, bytes, outOfRangeStateNote(outside, keepDamagedCopy(data, bytes, mixPath)));
    }
}

} // namespace lt
