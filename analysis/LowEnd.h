#pragma once

#include "analysis/Analysis.h"

namespace lt
{

// Whether a band is where the kick and the bass live: one of their
// fundamentals' bands (31.5 to 125 Hz) carrying the low end's energy, within
// 6 dB of the loudest of those bands. Side above them, or on a band far
// quieter, is the bass's harmonics, pads, reverbs or noise, not moving bass.
bool lowEndBand(const Analysis& a, int band) noexcept;

struct StandardRow;

// The side of the bass against its mid (dB, over the loud parts) over which
// the bass moves between the speakers: its left/right correlation falls under
// about 0.7 and its mono sum loses 0.6 dB or more. A normal stereo mix keeps
// the side of its kick and bass far under it (-20 dB and lower), and a touch
// of width from a reverb or a chorus stays under it too; at 0 dB the side is
// as loud as the mid and the bass starts to cancel in mono.
inline constexpr float kBassSideMovesDb = -8.0f;

// Where the stereo bass judgement starts for a genre: kBassSideMovesDb, or
// the genre's own P90 of the bass's side where its released tracks carry
// more (a genre of wide, ambient low ends).
float bassSideEdge(const StandardRow& row) noexcept;

// What a part (a band, the bass) whose side stands `sideDb` against its mid
// loses in mono: its mono sum ((L + R) / 2, the mid) against its stereo level
// (mid and side), dB. Exact whatever the two sides hold.
float sideMonoLossDb(float sideDb) noexcept;

// A part of the mix cancels in mono where its left/right correlation (as
// (Pm - Ps) / (Pm + Ps)) falls under this: its mono sum falls 4.6 dB or more
// under its stereo level, where a wide part whose sides are merely unrelated
// (correlation 0) loses 3.0 dB and a centred one nothing.
inline constexpr float kCancelsCorrelation = -0.3f;

// Whether a part whose side stands `sideDb` against its mid cancels in mono:
// it loses as much as a part at kCancelsCorrelation (its side 2.7 dB or more
// over its mid).
bool sideCancelsInMono(float sideDb) noexcept;

} // namespace lt
