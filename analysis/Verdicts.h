#pragma once
// Verdicts on a track's measurements that the solve, the diagnosis and the
// guide all read, so that each judges alike: which bands the track carries,
// and whether a ring may be a held note of the music.

#include "analysis/Analysis.h"

namespace lt
{

// One verdict per tonal region, settled before the solve: the EQ's rows, the
// region checks and every line about a region judge it alike, and on the
// bands the track carries.
//
// The highest third-octave band the track carries: a codec's cut or a
// low-pass leaves the bands above it empty and the band it falls in only
// partly there, so neither is judged; a low-pass's steady slope (18 dB an
// octave or steeper, 25 dB or more down by 16 kHz) is judged from where it
// starts; a lossy file's top (above 12.5 kHz) is not judged either.
int topBandHad(const Analysis& analysis);

// The lowest band of the low end (from 40 Hz) the track carries: a band 24 dB
// or more under the loudest of 40 to 160 Hz holds next to nothing of the mix
// (a track without sub, its bass high-passed), and a row is not judged there.
int lowestBandHad(const Analysis& analysis);

// A tonal region whose bands the track carries all (a region reaching over
// the track's top is not judged).
bool regionHad(int region, const Analysis& analysis);

// A ring that may be a note of the music rather than a resonance: low (under
// 500 Hz, where the bass and drones sit), there in at least half of the loud
// parts and in tune (within 15 cents of a note of A = 440 Hz).
bool ringMayBeNote(float hz, float presence);

} // namespace lt
