// A/B snapshots: the "SNAP" tree of the whole master, and the four slots.

#include "assistant/ChainIdentity.h"
#include "assistant/Assistant.h"
#include "state/Figures.h"
#include "state/Stored.h"
#include "state/StoredLanding.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace lt::stored;

// An id the host does not know reads as 0, so a switch tested against 0.5 counts as off.
float rawValue(const lt::ParamHost& host, const char* id)
{
    const auto* raw = host.rawValue(id);
    return raw != nullptr ? raw->load(std::memory_order_acquire) : 0.0f;
}

} // namespace

// The figures are judged as a set: one refused figure fails all four, and applySnapTree then takes
// the whole playing state as unknown. A missing figure is tested as 0.
bool lt::playingFiguresSound(const juce::ValueTree& tree)
{
    for (const char* key : { "amMb0", "amMb1", "amMb2", "amClip" })
        if (!lt::soundPlayingFigure(readFloat(tree, key, 0.0f)))
            return false;
    return true;
}

// Parameters, chain order and playing figures are read before the results lock is taken; settings,
// notes and findings are read together under it, so they belong to one state. Both storeSnap and
// savePreset call this without holding the lock.
juce::ValueTree lt::Assistant::makeSnapTree() const
{
    juce::ValueTree t("SNAP");
    // applySnapTree passes this number to noteMod and findingsFromTree; a tree without it is read
    // as version 1.
    t.setProperty("v", 3, nullptr);

    juce::ValueTree values("P");
    for (const auto& row : lt::kSpecs)
        values.setProperty(row.id, static_cast<double>(rawValue(paramHost, row.id)), nullptr);

    // Taken from pendingOrder, which applySnapTree writes, so a snapshot made right after a recall
    // holds the recalled order.
    int o[lt::kNumModules];
    engine.unpackOrder(engine.pendingOrder.load(std::memory_order_acquire), o);
    t.setProperty("order", orderText(o), nullptr);

    // What the master was working at, as a fit to it would measure it now.
    const bool amKnown = engine.inLoudness.shortTerm.load() > -50.0f;
    const bool mbOn = rawValue(paramHost, "mb_on") > 0.5f;
    const bool clOn = rawValue(paramHost, "cl_on") > 0.5f;
    float amClip = 0.0f;
    // The deepest finite value in the ring, starting from 0: depths of 0.4, NaN and 1.2 give 1.2.
    // With the clipper off the ring is not read and 0 is stored.
    if (clOn)
        for (float v : engine.clipper.depthRing.read())
            amClip = std::max(amClip, std::isfinite(v) ? v : 0.0f);
    t.setProperty("amKnown", amKnown, nullptr);
    for (int k = 0; k < 3; ++k)
        t.setProperty("amMb" + juce::String(k), mbOn ? static_cast<double>(engine.multiband.grAvg[k].load()) : 0.0,
                      nullptr);
    t.setProperty("amClip", static_cast<double>(amClip), nullptr);

    t.appendChild(values, nullptr);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        t.setProperty("genre", settings.genre, nullptr);
        t.setProperty("style", settings.style, nullptr);
        t.setProperty("recipes", static_cast<int>(settings.recipes), nullptr);
        t.setProperty("useRef", settings.useRef, nullptr);
        t.setProperty("target", target, nullptr);
        t.setProperty("headline", headline, nullptr);
        for (const auto& n : notes)
        {
            juce::ValueTree c("NOTE");
            c.setProperty("mod", n.mod, nullptr);
            c.setProperty("text", n.text, nullptr);
            c.setProperty("loud", n.loud, nullptr);
            t.appendChild(c, nullptr);
        }
        findingsToTree(t);
    }
    return t;
}

// The tree may be partial. A missing parameter takes its default, a missing genre, style, target
// or headline keeps the present one, and missing recipes or useRef become 0 and false. The results
// lock is taken twice, with the parameter read-back between, so callers must not expect one atomic
// change.
void lt::Assistant::applySnapTree(const juce::ValueTree& tree, const juce::String& name)
{
    // Parameters first, as host gestures; no lock is held while the host hears of them.
    const auto values = tree.getChildWithName("P");
    for (const auto& row : lt::kSpecs)
    {
        auto* param = paramHost.parameter(row.id);
        if (param == nullptr)
            continue;
        const juce::Identifier id(row.id);
        // rawNumber passes NaN and infinity on as they stand, so sanitiseStored decides for this
        // parameter; toNumber would already have made them a plain 0.
        const double stored = values.hasProperty(id) ? rawNumber(values.getProperty(id)) : row.def;
        setParamNormalised(*param, param->convertTo0to1(lt::sanitiseStored(row.id, stored)));
    }

    const int version = readInt(tree, "v", 1);
    int o[lt::kNumModules];
    // A failed parse can leave o half written, so the whole default order replaces it.
    if (!parseOrder(readText(tree, "order"), o))
        std::copy(std::begin(lt::kDefaultOrder), std::end(lt::kDefaultOrder), o);
    engine.pendingOrder.store(engine.packOrder(o), std::memory_order_release);

    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        settings.genre = readInt(tree, "genre", settings.genre, 0, lt::kNumGenres - 1);
        settings.style = readInt(tree, "style", settings.style, 0, 3);
        // Only the low eight bits are kept: a stored 511 becomes 255.
        settings.recipes = static_cast<unsigned>(readInt(tree, "recipes", 0)) & 0xFFu;
        // A stored wish for the reference counts only while references are loaded.
        settings.useRef = !references.empty() && readBool(tree, "useRef", false);
        target = readInt(tree, "target", target, 0, 8);
        headline = readText(tree, "headline", headline);
        notes.clear();
        for (const auto& c : tree)
            if (c.hasType("NOTE"))
                notes.push_back({ noteMod(c, version), readText(c, "text"), readBool(c, "loud", false) });
        FindingsLeftOut leftOut;
        lt::RefusedFigures refused;
        if (!findingsFromTree(tree, version, &leftOut))
        {
            refused.landing = leftOut.landing;
            refused.planLoudness = leftOut.planLoudness;
            refused.findings = leftOut.findings;
            refused.issues = leftOut.issues;
        }
        refused.playing = !playingFiguresSound(tree);
        // Put in front after the tree's own notes are read, so the reader learns first what was
        // left out. The -1 ties it to no module.
        if (refused.any())
            notes.insert(notes.begin(), { -1, lt::refusedFiguresNote(name, refused), false });
    }

    storePlanValues();

    // Read back after the gestures, so the basis and its hash rest on the sanitised values and not
    // on the raw figures in the tree.
    lt::AllP now;
    readParams(now);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        tgtLufsSeen = rawValue(paramHost, "tgt_lufs");
        tgtLufsChangedAt = 0;
        // NaN equals no number, so an equality test against targetAsked fails until it is set
        // again.
        targetAsked = std::numeric_limits<float>::quiet_NaN();

        basis.params = now;
        std::copy(o, o + lt::kNumModules, basis.order);
        // Playing figures no master has (noted above) count as unknown.
        const bool playing = playingFiguresSound(tree);
        basis.amKnown = playing && readBool(tree, "amKnown", false);
        for (int k = 0; k < 3; ++k)
            basis.amMb[k] = playing ? readFloat(tree, juce::Identifier("amMb" + juce::String(k)), 0.0f) : 0.0f;
        basis.amClip = playing ? readFloat(tree, "amClip", 0.0f) : 0.0f;
        basis.name = name;
        basis.hash = lt::hashParams(now);
        basis.valid = true;
        // Cleared here, which is why loadPreset calls armFit only after this function has
        // returned.
        fitArmed = false;
    }

    // The playing statistics start again: after a recall they belong to another master.
    engine.resetPlayingStatistics();
    ++changeGen;
}

void lt::Assistant::storeSnap(int slot)
{
    if (slot < 0 || slot > 3)
        return;
    // Built before the lock is taken, since makeSnapTree takes it itself.
    auto tree = makeSnapTree();
    juce::String label;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        label = juce::Time::getCurrentTime().formatted("%H:%M") + "  " + headline;
    }
    // Copies of a ValueTree share their data, so the label is set before the slot gets the tree;
    // set afterwards, it would alter the stored slot outside the lock.
    tree.setProperty("label", label, nullptr);
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        auto& s = engine.snaps[slot];
        s.tree = tree;
        s.label = label;
        s.loudness.store(0.0f);
        s.loudnessKnown.store(false);
        // Raised once tree and label are in place; clearSnap goes the other way and lowers it
        // before emptying them.
        s.stored.store(true);
        engine.activeSnap.store(slot);
        snapSamples = engine.samplesPlayed.load();
    }
    ++changeGen;
}

// The tree is fetched under the lock but applied after its release, because applySnapTree makes
// host gestures and takes the lock itself. storeSnap and clearSnap replace a slot's tree and do
// not edit it, so the one in hand stays whole if the slot changes meanwhile.
void lt::Assistant::recallSnap(int slot)
{
    if (slot < 0 || slot > 3)
        return;
    juce::ValueTree tree;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        if (!engine.snaps[slot].stored.load())
            return;
        tree = engine.snaps[slot].tree;
    }
    // Slot 2 gives "snapshot C", the name the basis and a note on refused figures carry.
    applySnapTree(tree, juce::String("snapshot ") + juce::String::charToString(static_cast<juce::juce_wchar>('A' + slot)));
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    presetName.clear();
    engine.activeSnap.store(slot);
    snapSamples = engine.samplesPlayed.load();
}

// An empty slot returns early, so changeGen moves only when something was really cleared.
void lt::Assistant::clearSnap(int slot)
{
    if (slot < 0 || slot > 3)
        return;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        auto& s = engine.snaps[slot];
        if (!s.stored.load())
            return;
        s.stored.store(false);
        s.tree = {};
        s.label.clear();
        s.loudness.store(0.0f);
        s.loudnessKnown.store(false);
        // Only the active slot's own clearing resets activeSnap: clearing slot 1 while slot 3 is
        // active leaves 3. The exchange needs a variable because it writes the value found there
        // on failure.
        int active = slot;
        engine.activeSnap.compare_exchange_strong(active, -1);
    }
    ++changeGen;
}
