/*
 * Builds two fixed inputs by hand, an analysis and a plan, without measuring audio or running a
 * solver. faultyAnalysis takes the cells from cellAnalysis and overwrites chosen measures, while
 * fullPlan fills an empty plan through one local helper. They share no state and return fresh
 * values, so they can be called in any order. The plan is not derived from the analysis: figures
 * that agree between them do so only because both were typed in.
 */
#pragma once
// A long mix with something to say in most checks, and a plan with a decision
// of every kind (six of them Repair rings), for the guide's benchmarks and the
// panel's long-guide fixture.

#include "WanderingMix.h"
#include "explain/Guide.h"
#include "solver/Plan.h"
#include "text/Quantities.h"

namespace lt::bench
{

// A mix with something to say in most checks.
inline lt::Analysis faultyAnalysis(int seconds)
{
    lt::Analysis a = lt::bench::cellAnalysis(seconds);
    const float regions[6] = { 8.0f, 14.0f, 6.0f, -3.5f, -2.0f, -15.0f };
    std::copy(std::begin(regions), std::end(regions), a.regionLevel);
    a.integrated = -11.0f;
    a.truePeak = 0.4f;
    a.clipRuns = 12;
    a.firstClipTime = 95.0f;
    a.plr = 7.5f;
    a.psrLow = 5.0f;
    a.subsonicPeak = 3.5f;
    a.kickValid = true;
    a.kickBoxiness = -2.0f;
    a.kickProminence = 2.5f;
    a.kickDecay = 0.8f;
    a.ringCount = 8;
    // Three more than the eight entries filled below, so the number found and the length of the
    // list differ.
    a.ringsFound = 11;
    // Runs from 300, 20 and 0 at k = 0 to 2400, 13 and 1 at k = 7. The bound has to match
    // ringCount.
    for (int k = 0; k < 8; ++k)
        a.rings[k] = { 300.0f * static_cast<float>(k + 1), 20.0f - static_cast<float>(k), 0.6f, 9.0f, k % 2 };
    for (int b = 0; b < lt::Analysis::kBands; ++b)
    {
        // One band stands out in each measure, 5 here and 16 in the correlation; the others share
        // one plain value.
        a.sideOverMid[b] = b == 5 ? -8.0f : -30.0f;
        a.bandCorrelation[b] = b == 16 ? -0.2f : 0.8f;
    }
    a.monoLoss = 2.0f;
    a.balance = -1.6f;
    a.dcLeft = -42.0f;
    a.strayPeakCount = 5;
    for (int k = 0; k < 5; ++k)
        a.strayPeaks[k] = { 60.0f + 90.0f * static_cast<float>(k), 7.0f - static_cast<float>(k) };
    return a;
}

// A decision of every kind, six of them rings, each measured before and after.
inline lt::Plan fullPlan()
{
    lt::Plan plan;
    // The landing stays 1.4 short of the target (-9.4 against -8.0), which goes with heldBack.
    plan.heldBack = true;
    plan.targetLufs = -8.0f;
    plan.landedLufs = -9.4f;
    auto add = [&plan](lt::Kind kind, int slot, int mod, float hz, float hzHi, float applied, float before,
                       float after) {
        lt::Finding f;
        f.kind = kind;
        f.slot = slot;
        f.mod = mod;
        f.hz = hz;
        f.hzHi = hzHi;
        f.applied = applied;
        f.measured = before;
        f.before = before;
        f.after = after;
        // Set for each finding, even where before and after are both 0, as for glue.
        f.hasBefore = f.hasAfter = true;
        f.rangeLo = -1.0f;
        f.rangeHi = 1.0f;
        f.amount = 1.0f;
        f.unit = "dB";
        f.title = "Ring " + lt::formatHz(hz);
        f.why = "The measurement stood outside the range of released tracks of the genre.";
        f.did = "Moved " + juce::String(applied, 1) + " at " + lt::formatHz(hz);
        plan.findings.push_back(f);
    };
    add(lt::Kind::subsonic, 0, 1, 20.0f, 30.0f, 1.0f, 3.0f, 0.5f);
    add(lt::Kind::low, 0, 1, 40.0f, 150.0f, -2.0f, 3.0f, 1.4f);
    add(lt::Kind::lowmid, 0, 1, 250.0f, 500.0f, -1.5f, 2.5f, 1.2f);
    add(lt::Kind::mid, 0, 1, 500.0f, 2000.0f, 1.0f, -2.0f, -0.8f);
    add(lt::Kind::presence, 0, 1, 2000.0f, 6000.0f, -1.8f, 3.0f, 1.1f);
    add(lt::Kind::top, 0, 1, 6000.0f, 13000.0f, 1.5f, -3.0f, -1.2f);
    add(lt::Kind::air, 0, 1, 16000.0f, 20000.0f, -1.0f, 2.0f, 0.5f);
    // The slot tells the six rings apart, from 300 to 1800 Hz.
    for (int k = 0; k < 6; ++k)
        add(lt::Kind::ring, k, 0, 300.0f * static_cast<float>(k + 1), 0.0f, -4.0f, 14.0f, 6.0f);
    add(lt::Kind::harsh, 0, 3, 6000.0f, 12000.0f, -2.0f, 4.0f, 2.0f);
    add(lt::Kind::stereobass, 0, 5, 30.0f, 120.0f, 110.0f, -8.0f, -25.0f);
    add(lt::Kind::width, 0, 5, 1000.0f, 5000.0f, 90.0f, -0.2f, 0.1f);
    add(lt::Kind::glue, 0, 3, 30.0f, 120.0f, 1.0f, 0.0f, 0.0f);
    add(lt::Kind::colour, 0, 4, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f);
    add(lt::Kind::peaks, 0, 6, 0.0f, 0.0f, 1.5f, 0.0f, 0.0f);
    add(lt::Kind::loudness, 0, 7, 0.0f, 0.0f, 8.0f, -11.0f, -9.4f);
    // back() is the loudness finding only while it is added last; a finding added after it would
    // take the unit and the cap instead.
    plan.findings.back().unit = "LUFS";
    plan.findings.back().capped = true;
    for (int m = 0; m < lt::kNumModules; ++m)
        plan.moduleWhy[static_cast<size_t>(m)] = "On: " + juce::String(lt::kModuleRule[m]);
    return plan;
}

} // namespace lt::bench
