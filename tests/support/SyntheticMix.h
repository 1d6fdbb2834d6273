#pragma once
// A deterministic synthetic electronic mix for solver tests and benchmarks:
// a four-to-the-floor kick, a bass line with one booming note, a harsh held
// band around 3 kHz, a wide pad, and some bass in the side channel.

#include "analysis/Capture.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace lt::test
{

struct MixOptions
{
    double seconds = 60.0;
    double sampleRate = 48000.0;
    float bpm = 124.0f;
    float gainDb = -6.0f;       // overall level of the mix
    bool boomingNote = true;    // one note of the bass line much louder
    bool harshBand = true;      // a held narrow band at 3.15 kHz
    bool sideBass = true;       // a low tone in the side channel
    unsigned seed = 1234;
};

inline Capture syntheticMix(const MixOptions& o = {})
{
    constexpr double twoPi = 6.283185307179586;
    const double sr = o.sampleRate;
    const auto n = static_cast<size_t>(o.seconds * sr);
    Capture c;
    c.sampleRate = sr;
    c.tempo = o.bpm;
    c.whole = o.seconds >= 60.0;
    c.left.assign(n, 0.0f);
    c.right.assign(n, 0.0f);

    std::mt19937 rng(o.seed);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    const double beat = 60.0 / o.bpm;
    const double gain = std::pow(10.0, o.gainDb / 20.0);

    // Bass line: eight notes per bar cycle, in semitones over A1 (55 Hz); the
    // fourth note (E2, 82.4 Hz) booms when asked.
    const int notes[8] = { 0, 0, 3, 7, 5, 5, 3, 10 };
    double noteHz[8];
    for (int k = 0; k < 8; ++k)
        noteHz[k] = 55.0 * std::pow(2.0, notes[k] / 12.0);
    double bassPhase = 0.0, padPhase[6] = {}, sidePhase = 0.0, harshPhase = 0.0;
    const double padHz[6] = { 220.0, 261.63, 329.63, 220.7, 262.4, 330.4 };
    float noiseLp = 0.0f;

    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / sr;
        const double inBeat = std::fmod(t, beat);
        // Sections: a quieter break in the middle fifth of the track.
        const double pos = t / o.seconds;
        const bool breakdown = pos > 0.4 && pos < 0.6;

        // Kick: a pitch-swept sine, 120 Hz falling to 48 Hz, fast decay.
        double kick = 0.0;
        if (!breakdown)
        {
            const double env = std::exp(-inBeat * 18.0);
            // Phase of 48 + 72 e^(-30 t) Hz, integrated.
            kick = 0.9 * env * std::sin(twoPi * (48.0 * inBeat + 72.0 / 30.0 * (1.0 - std::exp(-inBeat * 30.0))));
        }

        // Bass: off-beat notes, half a beat long.
        const int step = static_cast<int>(t / (beat * 0.5)) % 8;
        const double hz = noteHz[step];
        bassPhase += twoPi * hz / sr;
        const double inHalf = std::fmod(t, beat * 0.5);
        const double bassEnv = std::min(1.0, inHalf * 200.0) * std::exp(-inHalf * 3.0);
        const double boom = o.boomingNote && notes[step] == 7 ? 2.8 : 1.0;
        const double bass = (breakdown ? 0.0 : 0.32) * boom * bassEnv
                            * (std::sin(bassPhase) + 0.25 * std::sin(2.0 * bassPhase));

        // Pad: two detuned triads of soft tones (four partials each), one
        // per side, slowly swelling.
        double padL = 0.0, padR = 0.0;
        for (int k = 0; k < 6; ++k)
        {
            padPhase[k] = std::fmod(padPhase[k] + twoPi * padHz[k] / sr, twoPi);
            const double s1 = std::sin(padPhase[k]), c1 = std::cos(padPhase[k]);
            const double s2 = 2.0 * s1 * c1, c2 = 1.0 - 2.0 * s1 * s1;
            const double s3 = s1 * (3.0 - 4.0 * s1 * s1), s4 = 2.0 * s2 * c2;
            (k < 3 ? padL : padR) += s1 + s2 / 2.0 + s3 / 3.0 + s4 / 4.0;
        }
        const double padEnv = 0.06 * (0.7 + 0.3 * std::sin(twoPi * t / 8.0));

        // Hats: short noise bursts on the off-beats.
        const double offBeat = std::fmod(t + beat * 0.5, beat);
        const float white = uni(rng);
        noiseLp += 0.5f * (white - noiseLp);
        const double hat = (breakdown ? 0.0 : 0.25 * std::exp(-offBeat * 40.0) + 0.004) * (white - noiseLp);

        // Harsh held band: a steady tone at 3.15 kHz with a little noise.
        double harsh = 0.0;
        if (o.harshBand)
        {
            harshPhase += twoPi * 3150.0 / sr;
            harsh = 0.05 * std::sin(harshPhase);
        }

        // Side bass: a 60 Hz tone in opposite phase on the two channels.
        double side = 0.0;
        if (o.sideBass && !breakdown)
        {
            sidePhase += twoPi * 60.0 / sr;
            side = 0.08 * std::sin(sidePhase);
        }

        const double mid = kick + bass + hat + harsh;
        c.left[i] = static_cast<float>(gain * (mid + padEnv * padL + side));
        c.right[i] = static_cast<float>(gain * (mid + padEnv * padR - side));
    }
    return c;
}


} // namespace lt::test
