// Timer stages around the whole-track verification: adopting a finished
// verification, verifying again once the chain has stood still, and the
// self-check that halves corrections which made the verified master worse.

#include "assistant/Verification.h"

#include "assistant/Assistant.h"
#include "assistant/ChainIdentity.h"
#include "explain/Diagnose.h"
#include "explain/Guide.h"
#include "solver/Gain.h"
#include "solver/Solve.h"
#include "solver/SolveStages.h"
#include "solver/Texts.h"
#include "solver/VerifiedMaster.h"
#include "text/Quantities.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <utility>

namespace lt
{

bool offTarget(float landedLufs, float targetLufs)
{
    return std::abs(targetLufs - landedLufs) >= 0.05f && oneDecimalText(landedLufs) != oneDecimalText(targetLufs);
}

float offsetHeadroomDb(const Analysis& master, float ceilingDb)
{
    if (!master.valid)
        return 0.0f;
    const double d = std::pow(10.0, std::max(master.dcLeft, master.dcRight) / 20.0);
    const double c = std::pow(10.0, ceilingDb / 20.0);
    if (!(d > 1e-6))
        return 0.0f;
    if (d >= c * 0.999)
        return 60.0f; // the offset alone stands at the ceiling
    return static_cast<float>(20.0 * std::log10(c / (c - d)));
}

juce::String verifiedSentence(const VerifyResult& v, const SolveSettings& s, bool wholeTrack, GainOrigin origin,
                              const Analysis* mix)
{
    const auto F = [](double x) { return juce::String(x, 1); };
    const juce::String where = wholeTrack ? "the whole track" : "everything heard";
    const juce::String gain = (v.gain > 0.0f ? "+" : "") + F(v.gain);
    const float integrated = v.analysis.integrated;
    // The GAIN the solve set on the loudest stretch, set again once the whole
    // track was measured; or whose GAIN plays, when no check aimed it for
    // the chain that plays.
    const juce::String whose
        = origin == GainOrigin::kept ? ", still the one set for the chain you changed (a change is checked at the "
                                       "GAIN in force, not aimed again)"
          : origin == GainOrigin::hand ? juce::String(", as you set it")
          : v.corrected ? juce::String(" (set on the loudest stretch, adjusted once the whole track was measured)")
                        : juce::String();
    // What holds the master down where its GAIN does not reach: a DC offset
    // nothing in the chain takes out fills the headroom under the ceiling,
    // and the limiter holds the offset and the music on it under it.
    juce::String offset;
    const float cost = offsetHeadroomDb(v.analysis, s.ceiling);
    if (nearestTenth(cost) >= 1.0f)
    {
        const bool mixKnown = mix != nullptr && mix->valid;
        offset = ". What holds it down: "
                 + (mixKnown ? "the mix's DC offset (" + F(std::max(mix->dcLeft, mix->dcRight)) + " dBFS)"
                             : juce::String("a DC offset"))
                 + ", which nothing in the chain takes out, stands at "
                 + F(std::max(v.analysis.dcLeft, v.analysis.dcRight)) + " dBFS on the master and takes "
                 + (cost >= 59.0f ? juce::String("all") : F(cost) + " dB") + " of the headroom under the "
                 + F(s.ceiling) + " dBTP ceiling";
        if (mixKnown)
        {
            const float louder = nearestTenth(integrated) - nearestTenth(mix->integrated);
            if (v.gain - louder >= 1.0f)
                offset += louder < 0.05f ? juce::String(", so the master is no louder than the mix")
                                         : ", so GAIN " + gain + " dB makes the master only " + F(louder)
                                               + " LU louder than the mix";
        }
    }
    if (v.heldBack)
    {
        // A stop whose figures no search reports is not quoted.
        const HoldStop by = soundHoldStop(v.stopBy, v.stopValue, v.stopBound) ? v.stopBy : HoldStop::none;
        const juce::String held = by == HoldStop::loudest
                                      ? "held so the most limited 5 % of the loud parts take at most "
                                            + F(v.stopBound) + " dB of limiting (the deepest reduction, on the hit at "
                                            + timeText(v.limitMaxAt + s.songStart) + ": " + F(v.limitMax) + " dB)"
                                  : by == HoldStop::average
                                      ? "held so the loud parts take at most " + F(v.stopBound)
                                            + " dB of average limiting"
                                      : "held so the loud parts take at most " + F(limitAllowance(s))
                                            + " dB of limiting";
        return "Verified on " + where + ": " + F(integrated) + " LUFS, " + F(s.targetLufs - integrated)
               + " LU under the target, " + held + ". GAIN " + gain + " dB" + offset;
    }
    // Short of the target with the GAIN at its end stop: how far, and why;
    // at a GAIN no check aimed for this chain, how far off the target.
    const float off = s.targetLufs - integrated;
    const juce::String distance
        = gainAtEndStop(v.gain, s.targetLufs, integrated)
              ? F(off) + " LU under the target, held back by GAIN at its +24 dB end stop, "
          : origin != GainOrigin::aimed && offTarget(integrated, s.targetLufs)
              ? F(std::abs(off)) + (off > 0.0f ? " LU under" : " LU over") + " the target, "
              : juce::String();
    // Past what the style allows, at a GAIN no check aimed for this chain.
    const float allowed = limitAllowance(s);
    const juce::String past = origin != GainOrigin::aimed && v.limitAvg > allowed + 0.05f
                                  ? ", over the " + F(allowed) + " dB the style allows"
                                  : juce::String();
    return "Verified on " + where + ": " + F(integrated) + " LUFS, " + distance + "true peak "
           + truePeakText(v.analysis.truePeak, s.ceiling) + " dBTP, "
           + F(v.limitAvg) + " dB average limiting on the loud parts (" + F(v.limitMax) + " dB at most"
           // A reduction that rounds to nothing has no moment to point at.
           + (nearestTenth(v.limitMax) >= 0.05f ? ", at " + timeText(v.limitMaxAt + s.songStart) : juce::String())
           + ")" + past + ". GAIN " + gain + " dB" + whose + offset;
}

Plan Landing::asPlan() const
{
    Plan p;
    p.heldBack = heldBack;
    p.landedLufs = landedLufs;
    p.targetLufs = targetLufs;
    return p;
}

Landing planLanding(const Plan& plan, float gain)
{
    Landing l;
    l.gain = gain;
    l.landedLufs = plan.landedLufs;
    l.targetLufs = plan.targetLufs;
    l.heldBack = plan.heldBack;
    return l;
}

Landing gainLanding(const GainResult& r)
{
    Landing l;
    l.gain = r.gain;
    l.landedLufs = r.landedLufs;
    l.targetLufs = r.targetLufs;
    l.heldBack = r.heldBack;
    if (r.heldBack)
    {
        l.stopBy = r.stopBy;
        l.stopValue = r.stopValue;
        l.stopBound = r.stopBound;
    }
    return l;
}

Landing verifiedLanding(const Landing& before, const VerifyResult& v, float targetLufs, bool sameChain)
{
    Landing l;
    l.gain = v.gain;
    l.landedLufs = v.analysis.integrated;
    l.targetLufs = targetLufs;
    l.verified = true;
    if (v.corrected || v.heldBack)
    {
        l.corrected = v.corrected;
        l.heldBack = v.heldBack;
    }
    else if (std::abs(v.gain - before.gain) > 0.05f)
        l.origin = GainOrigin::hand;
    else if (!sameChain)
        // The GAIN aimed for another chain: what held or corrected it there
        // says nothing of this one.
        l.origin = GainOrigin::kept;
    else
    {
        l.corrected = before.corrected;
        l.heldBack = before.heldBack && targetLufs - l.landedLufs >= 0.05f;
        l.origin = before.origin;
    }
    if (l.heldBack)
    {
        const bool own = v.corrected || v.heldBack;
        l.stopBy = own ? v.stopBy : before.stopBy;
        l.stopValue = own ? v.stopValue : before.stopValue;
        l.stopBound = own ? v.stopBound : before.stopBound;
    }
    return l;
}

} // namespace lt

//==============================================================================
void lt::Assistant::adoptVerification()
{
    const lt::SolveSettings s = currentSettings();
    lt::VerifyResult v;
    lt::AllP rendered;
    juce::uint64 renderedOrder = 0;
    bool renderedKnown = false;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        v = verifyResult;
        rendered = verifyRendered;
        renderedOrder = verifyRenderedOrder;
        renderedKnown = verifyRenderedKnown;
        verifyRenderedKnown = false;
    }
    if (!v.ok)
        return;
    // The chain plays the master as verified: with its output trim, and
    // from a fresh start where the host's transport next starts.
    engine.limiterTrim.store(v.trim, std::memory_order_relaxed);
    engine.restartAtStart.store(true, std::memory_order_release);
    if (v.corrected)
        writeParamValue("li_gain", v.gain);
    lt::AllP cur;
    readParams(cur);

    // The chain this verification belongs to: the one the worker rendered,
    // with the GAIN it corrected as the host holds it now. A knob moved while
    // it rendered leaves the chain playing another one, verified again below
    // once it stands still.
    juce::uint64 stamp = 0;
    if (renderedKnown)
    {
        if (v.corrected)
            rendered.li.gain = cur.li.gain;
        stamp = lt::foldOrder(lt::hashParams(rendered), renderedOrder);
    }
    else
    {
        stamp = chainHash();
    }

    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        verifyShown = v;
        verifyShownValid = true;
        if (v.corrected)
            planValues["li_gain"] = v.gain;
        // From here on every text quotes the whole track as verified, not the
        // excerpt's estimate, whether or not the GAIN moved. A check of the
        // chain the GAIN was last aimed for keeps what it came from; a check
        // of another one (a module switched since) quotes no reason of it.
        const juce::uint64 chain
            = lt::gainlessChain(renderedKnown ? rendered : cur,
                                renderedKnown ? renderedOrder : engine.pendingOrder.load(std::memory_order_acquire));
        const bool known = aimedChain != 0;
        landing = lt::verifiedLanding(known ? aimedLanding : landing, v, s.targetLufs, !known || chain == aimedChain);
        if (landing.origin == lt::GainOrigin::aimed)
        {
            aimedLanding = landing;
            aimedChain = chain;
        }
        cur.li.gain = v.gain;

        lt::GainResult measured;
        measured.gain = v.gain;
        measured.landedLufs = v.analysis.integrated;
        measured.landedTruePeak = v.analysis.truePeak;
        measured.limitAvg = v.limitAvg;
        measured.limitMax = v.limitMax;
        measured.limitP95 = v.limitP95;
        measured.limitMaxAt = v.limitMaxAt;
        measured.measured = true;
        measured.heldBack = landing.heldBack;
        measured.stopBy = landing.stopBy;
        measured.stopValue = landing.stopValue;
        measured.stopBound = landing.stopBound;
        measured.targetLufs = s.targetLufs;
        lt::loudnessNotes(notes, cur.li, measured, s, planInLufs);

        // The sentence quotes the verification's figures, and from the landing
        // in force what its GAIN came from and what held it back.
        v.corrected = landing.corrected;
        v.heldBack = landing.heldBack;
        v.stopBy = landing.stopBy;
        v.stopValue = landing.stopValue;
        v.stopBound = landing.stopBound;
        const juce::String sentence
            = lt::verifiedSentence(v, s, heardWhole.load(), landing.origin, analysis.valid ? &analysis : nullptr);
        for (auto& f : findings)
        {
            if (f.kind != lt::Kind::loudness)
                continue;
            f.after = v.analysis.integrated;
            f.hasAfter = true;
            f.before = analysis.integrated;
            f.hasBefore = analysis.valid;
            f.applied = v.gain;
            f.did = sentence;
            // Short of the target: held back, at the GAIN's end stop, or at a
            // GAIN no check aimed for this chain.
            f.capped = landing.heldBack || lt::gainAtEndStop(v.gain, s.targetLufs, v.analysis.integrated)
                       || (landing.origin != lt::GainOrigin::aimed && s.targetLufs - v.analysis.integrated >= 0.5f);
            f.remaining = f.capped ? s.targetLufs - v.analysis.integrated : 0.0f;
        }
        restateLanding(cur.li, s);
    }
    verifiedHash = verifyHash = stamp;
    verifyPending.store(stamp != chainHash(), std::memory_order_release);
    {
        // The check of the master the self-check's plan set is in: that
        // change is no longer on its way.
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (selfChange.active && selfChange.placed)
            selfChange = SelfChange {};
    }
    ++verifyGen;

    float masterLoud = -100.0f, mixLoud = -100.0f;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        masterLoud = v.analysis.loudLoudness;
        mixLoud = analysis.loudLoudness;
    }
    if (masterLoud > -70.0f && mixLoud > -70.0f)
    {
        engine.abPlanGainDb.store(masterLoud - mixLoud, std::memory_order_release);
        engine.abPlanGainKnown.store(true, std::memory_order_release);
    }
    ++changeGen;
}

void lt::Assistant::restateLanding(const lt::LiP& li, const lt::SolveSettings& s)
{
    jassert(resultsLock.isHeldByCurrentThread());
    // Only the explanation of a Limiter the plan had on speaks of the GAIN.
    if (moduleWhy[7].startsWith("Always on"))
        moduleWhy[7] = lt::limiterExplanation(li, landing.landedLufs, landing.heldBack, landing.targetLufs, s);
    lt::restateLoudnessHeldBack(issues, landing.asPlan(), analysis, insight, s);
}

void lt::Assistant::reverifyWhenStill(juce::uint32 now)
{
    bool shown = false;
    RestoredCheck restored;
    {
        // A restored host state takes the shown verification away on the host's thread.
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        shown = verifyShownValid;
        restored = std::exchange(restoredCheck, RestoredCheck {});
    }
    if (restored.valid)
    {
        // A heard master's check, restored with it: the check of the chain
        // restored, or of one the knobs had left before the save.
        verifiedHash = verifyHash = restored.current ? restored.chain : ~restored.chain;
        verifyStamp = 0;
    }
    if (!shown || engine.jobState.load(std::memory_order_acquire) != lt::Engine::jobIdle)
        return;
    const juce::uint64 h = chainHash();
    // Without the audio (a heard master reopened with the project) there is
    // nothing to check again with: the check shown says whether it is still
    // the chain's, and a new one needs the track played again with LISTEN.
    if (!haveCapture.load(std::memory_order_acquire))
    {
        verifyPending.store(h != verifiedHash, std::memory_order_release);
        return;
    }
    if (h == verifiedHash)
    {
        // Back to the verified chain before a new verification was asked for:
        // the verification shown is the one of the chain playing. So is one
        // adopted meanwhile for a chain whose wait was stamped (a plan placed
        // and verified at once): the stamp waits for nothing.
        if ((verifyPending.load(std::memory_order_acquire) || verifyStamp != 0)
            && !reqVerify.load(std::memory_order_acquire)
            && workStage.load(std::memory_order_acquire) != workVerifying)
        {
            verifyStamp = 0;
            verifyHash = h;
            verifyPending.store(false, std::memory_order_release);
        }
        return;
    }
    verifyPending.store(true, std::memory_order_release);
    if (h != verifyHash)
    {
        verifyHash = h;
        verifyStamp = now;
        cancel.store(true, std::memory_order_release);
    }
    else if (verifyStamp != 0 && now - verifyStamp >= 1501 && !reqVerify.load(std::memory_order_acquire)
             && workStage.load(std::memory_order_acquire) != workVerifying)
    {
        verifyStamp = 0;
        requestVerify();
    }
}

namespace
{
constexpr int kSelfCheckLooks = 5; // changes the self-check makes to one mix's plan, at most
}

void lt::Assistant::guideAndSelfCheck()
{
    if (!guidePending)
        return;
    {
        // The follow-up of a mix whose state a host restore replaced.
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (guideEpoch != stateEpoch)
        {
            guidePending = false;
            return;
        }
    }
    if (!haveCapture.load(std::memory_order_acquire) || !insightValid.load(std::memory_order_acquire))
    {
        guidePending = false;
        return;
    }
    bool shown = false;
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        shown = verifyShownValid;
    }
    // Wait, too, while an AMOUNT waits for its solve (the check's own
    // halving, before a second look).
    if (!shown || reqVerify.load(std::memory_order_acquire) || amountStamp != 0
        || engine.jobState.load(std::memory_order_acquire) != lt::Engine::jobIdle
        || workStage.load(std::memory_order_acquire) != workIdle)
        return;
    if (verifyPending.load(std::memory_order_acquire) || chainHash() != verifiedHash)
    {
        // The master after this check's own change is looked at once its
        // check is in, and so is the first master of a mix just followed
        // (the chain it replaces may still be the one shown); after anyone
        // else's change there is nothing to look at.
        if (!selfChangeOnItsWay().active && !(lookAwaitsPlan && verifyPending.load(std::memory_order_acquire)))
            guidePending = false;
        return;
    }
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        if (!masterProblems.valid)
            return;
    }
    guidePending = false;
    lookAwaitsPlan = false;
    const lt::Guide g = guide();

    // Every line the master made worse, turned into what the solve set there:
    // the move its line holds responsible (a FROM MASTER line's finding), or
    // the moves of the module measured working against it most. A move at
    // the solver's own AMOUNT is halved; one this check halved before, which
    // still makes a line worse, is taken out. What the user set is left.
    bool halved = false, tookOut = false, atHalfAmount = true, sculptorTurned = false;
    juce::StringArray corrections, worse;
    std::vector<std::pair<lt::Kind, int>> done;
    std::vector<std::pair<std::pair<lt::Kind, int>, float>> amounts;
    for (const auto& item : g.items)
    {
        if (!item.madeWorse && !(item.state == lt::GuideState::fromMaster && item.findingIndex >= 0))
            continue;
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        // Each move to turn down, and whether its module was measured
        // switched off as a whole (every move of it shares the blame).
        std::vector<std::pair<size_t, bool>> moves;
        // The Sculptor the assistant set itself: its AMOUNT halved, then off.
        const auto turnSculptor = [&] {
            if (sculptorTurned || !scFix.valid || !scFix.autoSet)
                return;
            lt::AllP now;
            readParams(now);
            if (!lt::sculptorFixInForce(now.on[2], now.sc, scFix.sculptor))
                return;
            const bool off = scFix.turned.isNotEmpty() || now.sc.amount < 10.0f;
            const float amount = std::round(now.sc.amount * 0.5f);
            scFix.turned = off ? "switched off: at half its AMOUNT it still made \"" + item.title
                                     + "\" worse on the master"
                               : "AMOUNT halved to " + lt::wholeText(amount) + " %: at its full AMOUNT it made \""
                                     + item.title + "\" worse on the master";
            if (!off)
                scFix.sculptor.amount = amount;
            sculptorTurned = true;
            corrections.addIfNotAlreadyThere("SCULPTOR");
            worse.addIfNotAlreadyThere(item.title);
            tookOut = tookOut || off;
            halved = halved || !off;
            amounts.push_back({ { lt::Kind::loudness, off ? -1 : -2 }, amount });
        };
        // A module's moves: measured switched off as a whole, all of them (a
        // tonal line's own move brings its band toward the range, so the rest
        // of the module's moves are what pushed it out); else those in the
        // line's band (one that cannot reach it moved the figure only through
        // what plays after it).
        const auto movesOf = [&](int module, bool whole) {
            if (module < 0 || module >= lt::kNumModules || module == 7)
                return;
            if (module == 2)
            {
                turnSculptor();
                return;
            }
            for (size_t i = 0; i < findings.size(); ++i)
            {
                const auto& f = findings[i];
                if (f.mod != module || f.kind == lt::Kind::loudness || f.dropped)
                    continue;
                if (whole)
                {
                    const bool ownTone =
                        static_cast<int>(i) == item.findingIndex && lt::toneRowOf(f.kind) != nullptr;
                    if (!ownTone)
                        moves.push_back({ i, true });
                    continue;
                }
                const float upper = f.hzHi > f.hz ? f.hzHi : f.hz * 1.2f;
                if (!(item.hz > 0.0f) || !(f.hz > 0.0f) || (f.hz < std::max(item.hzHi, item.hz * 1.2f) && upper > item.hz))
                    moves.push_back({ i, false });
            }
        };
        if (item.state == lt::GuideState::fromMaster && item.findingIndex >= 0)
        {
            if (item.findingIndex < static_cast<int>(findings.size()))
                moves.push_back({ static_cast<size_t>(item.findingIndex), false });
        }
        else
            movesOf(item.againstModule, item.creditWhole);
        // The other modules the whole track shows pushing the figure by the
        // step: what the solve set in them for the style (the glue, the
        // colour, the drum peaks) is turned down as well. The Repair, EQ,
        // Stereo and Sculptor moves each answer a line of their own, which
        // turning the whole module down for this one would make worse; they
        // are turned down only as the module the line names.
        constexpr unsigned kStyleModules = 1u << 3 | 1u << 4 | 1u << 6;
        for (int m = 0; m < lt::kNumModules; ++m)
            if ((((item.alsoAgainst & kStyleModules) >> m) & 1u) != 0 && m != item.againstModule)
                movesOf(m, true);
        for (const auto& [i, wholeModule] : moves)
        {
            const auto& f = findings[i];
            // The high-pass stays whatever the line: what it takes out (a DC
            // offset, rumble under the music) no line is worth putting back.
            if (f.kind == lt::Kind::subsonic)
                continue;
            const std::pair<lt::Kind, int> key { f.kind, f.kind == lt::Kind::ring ? f.slot : 0 };
            if (f.kind == lt::Kind::loudness || f.handSet || f.dropped || std::abs(f.applied) < 0.05f
                || std::find(done.begin(), done.end(), key) != done.end())
                continue;
            const int noteKey = static_cast<int>(f.kind) * 16 + f.slot;
            const auto note = selfNotes.find(noteKey);
            // Halved by this check and still at that AMOUNT: an AMOUNT set
            // since (by the user, or a plan at 100 % again) is not its own.
            const bool halvedBefore = note != selfNotes.end() && note->second.startsWith("Lumentrace halved")
                                      && f.amount <= 0.51f;
            if (!halvedBefore && std::abs(f.amount - 1.0f) > 0.01f)
                continue; // an AMOUNT the user set is theirs
            float amount = 0.0f;
            // Blamed with the rest of its module (measured switched off as a
            // whole), the note says so: this one move alone need not reach
            // the line's band.
            const juce::String whose = wholeModule
                                           ? ", with the " + juce::String(lt::kModName[f.mod]) + "'s other moves"
                                           : juce::String();
            if (halvedBefore)
                selfNotes[noteKey] = "Lumentrace took this out itself: at half it still made \"" + item.title
                                     + "\" worse on the master" + whose + ".";
            else
            {
                // Half the move as it plays: a move held at its limit is half
                // its size only below that limit.
                const float size = std::abs(f.applied);
                amount = f.capped && f.remaining > 0.05f ? 0.5f * size / (size + f.remaining) : 0.5f;
                amount = std::round(amount * 100.0f) / 100.0f;
                selfNotes[noteKey] = "Lumentrace halved this itself: at 100 % it made \"" + item.title
                                     + "\" worse on the master" + whose + ".";
            }
            done.push_back(key);
            amounts.push_back({ key, amount });
            if (lt::profOn)
                std::fprintf(stderr, "  self-check: \"%s\" to %.2f for \"%s\"\n", f.title.toRawUTF8(), amount,
                             item.title.toRawUTF8());
            corrections.addIfNotAlreadyThere(f.title);
            worse.addIfNotAlreadyThere(item.title);
            tookOut = tookOut || halvedBefore;
            halved = halved || !halvedBefore;
            atHalfAmount = atHalfAmount && (halvedBefore || std::abs(amount - 0.5f) < 0.005f);
        }
    }
    for (const auto& [key, amount] : amounts)
    {
        if (key.first == lt::Kind::loudness)
        {
            // The Sculptor: its values go to the host, and the plan is solved
            // again with them.
            if (key.second == -1)
                writeParamValue("sc_on", 0.0f);
            else
                writeParamValue("sc_amount", amount);
            amountStamp = std::max<juce::uint32>(clockMs(), 1u);
            ++changeGen;
            continue;
        }
        setAmount(key.first, key.second, amount);
    }
    if (!halved && !tookOut)
        return;
    // The master kept of the chain just left plays no more: it is not held
    // while the chain that replaces it is solved and rendered.
    lt::letGoOfVerifiedMaster();
    // A move halved here that still makes a line worse is taken out once
    // the master with it at half is checked. Five looks: room for a second
    // module, once the first is halved and taken out, to get the same.
    if (++selfCheckRounds < kSelfCheckLooks)
        guidePending = true;
    // The re-solve these AMOUNTs ask for, and its check, are the
    // assistant's own change: the face says so until that check is in.
    const juce::uint64 key = settingsKey(currentSettings());
    {
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        selfChange = SelfChange {};
        selfChange.active = true;
        selfChange.corrections = corrections;
        selfChange.worse = worse;
        selfChange.tookOut = tookOut && !halved;
        selfChange.atHalfAmount = atHalfAmount;
        selfChange.settingsKey = key;
    }
    // The Sculptor's values are written to the host at once: the chain they
    // make is the check's own until its plan is in place.
    if (sculptorTurned)
    {
        const juce::uint64 written = chainHash();
        const lt::ResultsLock::ScopedLockType sl(resultsLock);
        selfChange.written = written;
    }
    ++changeGen;
}
