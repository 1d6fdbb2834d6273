#pragma once
// What the module pages read of the processor besides the parameters: the
// modules' published meters and sizes, the monitoring switches they show and
// the assistant settings two pages need. One record, filled once per tick by
// the screen's feed (ProcessorFeed.h) for the page shown, so each page draws
// from plain values and a test can set any reading it wants.

#include "engine/dsp/Meters.h"
#include "params/Bands.h"

namespace lt::ui
{

struct PageReadings
{
    // The engine's rate as published; not positive (or not finite) until a
    // host has given one. Curves then use 48 kHz and latency texts read "--".
    double sampleRate = 48000.0;

    // Repair, per ring: the cut now, its slow average and its held peak (dB, 0 or above).
    float cutNow[6] {}, cutAvg[6] {}, cutPeak[6] {};
    bool analysisValid = false;
    float auditionHz = 0.0f;

    // Eq: the linear-phase engine's kernel size and block; the output's
    // short-term loudness (LUFS).
    int lpFftSize = 0, lpBlock = 0;
    float outShortTerm = -100.0f;

    // The assistant's settings the Eq, Sculptor and Limiter pages show.
    int genre = 0, style = 0;
    unsigned recipes = 0;
    bool useRef = false, hasRef = false;
    float refTone[lt::kNumBands] {};
    bool holdQuality = true;

    // Sculptor, in kBandHz order: gains now (mid, side), the balance now, the
    // target's centre and half width, the track's long-term balance.
    float gainMid[lt::kNumBands] {}, gainSide[lt::kNumBands] {};
    float balance[lt::kNumBands] {}, target[lt::kNumBands] {}, width[lt::kNumBands] {},
        longTermBalance[lt::kNumBands] {};
    float activity = 0.0f;
    bool learning = false, noCurve = false;
    int bandCount = 0;
    int sculptorListen = 0;

    // Multiband gain reduction per band; Saturation level; output correlation.
    float mbGr[3] {};
    float saturationDb = -100.0f;
    float correlation = 1.0f;

    // Clipper and Limiter histories (null: nothing drawn), the Limiter's
    // reduction now and held part, its latency parts and DELTA monitoring.
    const lt::dsp::MeterRing* clipDepth = nullptr;
    const lt::dsp::MeterRing* limIn = nullptr;
    const lt::dsp::MeterRing* limOut = nullptr;
    const lt::dsp::MeterRing* limGr = nullptr;
    float grNow = 0.0f, releaseNow = 0.0f;
    int lookSamples = 0, ispDelay = 0;
    bool fast = false;
    bool monitorDelta = false;
};

} // namespace lt::ui
