// The solve settings as they stand now, and the loudness-target match.

#include "assistant/Targets.h"
#include "assistant/Assistant.h"

lt::SolveSettings lt::Assistant::currentSettings() const
{
    lt::AllP cur;
    readParams(cur);

    lt::SolveSettings s;
    int choice = lt::kTargetCustom;
    bool armed = false;
    lt::SolveSettings fit;
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        s = settings;
        s.songStart = heardFrom > 0.0 ? static_cast<float>(heardFrom) : 0.0f;
        choice = target;
        armed = fitArmed;
        // Copied in the same locked section as the flag, so the two belong together.
        if (armed)
            fit = fitSettings;
    }

    s.targetLufs = cur.tgt_lufs;
    s.ceiling = cur.li.ceil;
    // Row 5 is Vinyl at -12 LUFS. The choice alone is not enough: with the knob at -11.97 it
    // holds, at -11.9 it counts as custom.
    s.vinylTarget = lt::matchTarget(choice, cur.tgt_lufs, s.genre, s.hasRef, s.refLufs) == 5;
    s.genreTarget = choice == lt::kTargetGenre && std::abs(cur.tgt_lufs - lt::genreLevel(s.genre)) < 0.05f;
    s.playingLufs = engine.inLoudness.shortTerm.load();
    s.gain = cur.li.gain;
    s.sculptorOn = cur.on[2];
    s.sculptor = cur.sc;
    s.sculptorTail = cur.scCurve;

    s.fitted = armed;
    // An armed fit replaces the starting parameters and what is known of their origin; the target,
    // ceiling and gain still come from the knobs as read above.
    if (armed)
    {
        s.params = fit.params;
        s.amKnown = fit.amKnown;
        std::copy(fit.amMb, fit.amMb + 3, s.amMb);
        s.amClip = fit.amClip;
        s.basisName = fit.basisName;
    }
    return s;
}

int lt::Assistant::targetIndex() const
{
    // Stands in for the knob if the host has no such parameter.
    float t = -9.0f;
    if (auto* raw = paramHost.rawValue("tgt_lufs"))
        t = raw->load();
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    return lt::matchTarget(target, t, settings.genre, settings.hasRef, settings.refLufs);
}
