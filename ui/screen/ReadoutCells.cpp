/*
 * Turns one tick's readings into the finished texts, bands and flags that the strip draws.
 * computeReadout picks the master's figures once, from the verification or from the live meters,
 * and the mix's figures likewise, then fills the eight cells from those two sets and the genre's
 * percentile row. Values that a source can't give travel as NaN and drop out of the texts. Two
 * late passes then overwrite cells, one when nothing was measured and one when the figures belong
 * to the chain before a change, so they must stay after the cell blocks. The source, genre,
 * streaming and equal-loudness lines are written around this from the same figures.
 */
#include "ui/screen/ReadoutCells.h"

#include "analysis/Genres.h"
#include "explain/Words.h"
#include "solver/Gain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt::ui
{
namespace
{
// Marks "no figure". NaN compares unequal to itself, so test for it with std::isnan; a plain ==
// kNone is never true.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

const juce::String& dot()
{
    // The separator is not ASCII, so it goes through CharPointer_UTF8; a plain char literal given
    // to juce::String is taken as ASCII. Being static, it is built once and can be handed out by
    // reference.
    static const juce::String s(juce::CharPointer_UTF8("  \xc2\xb7  "));
    return s;
}

const juce::String& wideDot()
{
    static const juce::String s(juce::CharPointer_UTF8("   \xc2\xb7   "));
    return s;
}

float dbOf(float linear)
{
    // The floor turns a silent peak of 0 into -240 dB instead of minus infinity. That is far below
    // the -90 the peak cells test for, so silence reads as no value.
    return 20.0f * std::log10(std::max(linear, 1e-12f));
}

float referenceOr(const std::vector<lt::Reference>& refs, const char* metric)
{
    float v = 0.0f;
    // The mean counts only when referenceMean returns true; otherwise the 0 in v must not pass for
    // a reference of 0 dB.
    return lt::referenceMean(refs, metric, v) ? v : kNone;
}

// The largest side-over-mid of bands 2..8, floored at -60.
float bassSideOf(const lt::Analysis& a)
{
    float m = -60.0f;
    for (int b = 2; b <= 8; ++b)
        m = std::max(m, a.sideOverMid[b]);
    return m;
}

juce::String upperFirst(const juce::String& s)
{
    // An empty string stays empty, since substring clips to the length.
    return s.substring(0, 1).toUpperCase() + s.substring(1);
}

// "+" before values above 0.049.
juce::String signedText(float v)
{
    // A value such as 0.04 would print as 0.0, so it gets no plus sign. Negative values bring
    // their own minus.
    return (v > 0.049f ? "+" : "") + fixed(v);
}

// The four edges go in ascending order. bandVerdict relies on that order, because it tests the
// outer edges before the inner ones.
void setBand(ReadoutCell& c, float lo, float zLo, float zHi, float hi)
{
    c.scaleLo = lo;
    c.zoneLo = zLo;
    c.zoneHi = zHi;
    c.scaleHi = hi;
}

void setPercentileBand(ReadoutCell& c, const lt::StandardRow& row, lt::StandardMetric m, float shift = 0.0f)
{
    // Takes the outer and inner pairs of the row's five figures and leaves out the middle one,
    // p[2]. The shift moves all four edges alike, so the widths of the band stay as they were.
    const float* p = row.pct(m);
    setBand(c, p[0] + shift, p[1] + shift, p[3] + shift, p[4] + shift);
}

// Word 1..4 or "typical" by where v sits in the cell's own band.
juce::String bandVerdict(const ReadoutCell& c, const char* const words[4])
{
    // Expects the words in the order far below, below, far above, above. The outer edge is tested
    // first on each side, since a value beyond it is beyond the inner one too. With edges 5, 7, 10
    // and 12, a value of 4 gets words[0], 6 gets words[1], 13 gets words[2] and 11 gets words[3];
    // 7 and 10 themselves are typical. NaN fails each comparison and would read as typical, so
    // callers check hasValue first.
    const float v = c.value;
    if (v < c.scaleLo)
        return words[0];
    if (v < c.zoneLo)
        return words[1];
    if (v > c.scaleHi)
        return words[2];
    if (v > c.zoneHi)
        return words[3];
    return "typical";
}

// The master's figures, from the verification or the live meters.
struct Figures
{
    // The verified path fills these by position, so a field added or moved here must be added or
    // moved in masterFigures as well. Levels are in dB or LUFS, while corrMin is a plain
    // correlation and loudShare a fraction that is printed times 100.
    float I, lra, S, M, TP, SP, rms, crest, plr, psr, monoLoss, corrMin, loudShare, bassSide;
    float limitAvg, limitMax, limitWhen;
};

Figures masterFigures(const ReadoutInputs& in, bool verifiedFigures)
{
    Figures f {};
    if (verifiedFigures)
    {
        // The time of the most limiting is stored relative to the measured audio. Adding songStart
        // gives song time: 12 s into audio that begins at 30 s is written as 42 s.
        const lt::Analysis& a = in.master;
        f = { a.integrated, a.loudnessRange, a.maxShortTerm, a.maxMomentary, a.truePeak, a.samplePeak, a.loudRms,
              a.crest,      a.plr,           a.psrLow,       a.monoLoss,     a.corrMin,  a.loudShare,  bassSideOf(a),
              in.limitAvg,  in.limitMax,     in.limitMaxAt + in.songStart };
        return f;
    }
    const ReadoutLive& l = in.live;
    f.I = l.integrated;
    f.lra = l.loudnessRange;
    f.S = l.maxShortTerm;
    f.M = l.maxMomentary;
    // The live peaks arrive linear, unlike the other live levels, and need converting before crest
    // and PLR can be formed as differences. A true peak of -1.0 over a loudness of -9.0 gives a
    // PLR of 8.0.
    f.TP = dbOf(l.truePeak);
    f.SP = dbOf(l.maxSamplePeak);
    f.rms = l.loudRmsDb;
    f.crest = f.SP - f.rms;
    f.plr = f.TP - f.I;
    // The live readings carry no PSR, loud share or bass side. NaN makes the cells leave those
    // words out rather than print a false 0.
    f.psr = kNone;
    // Both loudness meters need a reading, or the difference would set a real level against a
    // resting -100. A stereo loudness of -9.0 and a mono one of -9.6 give a loss of 0.6; with
    // either meter below the gate the loss is 0.
    f.monoLoss = (l.monoIntegrated > -70.0f && f.I >= -70.0f) ? f.I - l.monoIntegrated : 0.0f;
    f.corrMin = l.minCorrelation;
    f.loudShare = kNone;
    f.bassSide = kNone;
    f.limitAvg = l.meanLoudGr;
    f.limitMax = l.maxLoudGr;
    f.limitWhen = l.maxLoudGrSec;
    return f;
}

// The mix's figures: its analysis when valid, else the input meters. None is NaN.
struct InputFigures
{
    float I, plr, S, lra, rms;
};

InputFigures inputFigures(const ReadoutInputs& in)
{
    if (in.mix.valid)
        return { in.mix.integrated, in.mix.plr, in.mix.maxShortTerm, in.mix.loudnessRange, in.mix.loudRms };
    // The live PLR is a peak minus a loudness that may still rest at -100, so it means something
    // only once the loudness is above -70; the DYNAMICS cell checks inLoud before printing it.
    const float I = in.live.inIntegrated;
    return { I, dbOf(in.live.inTruePeak) - I, kNone, 0.0f, kNone };
}

bool above70(float v)
{
    // False for NaN as well as for a meter at rest, so one test decides whether an "in" figure is
    // written.
    return !std::isnan(v) && v > -70.0f;
}

// These four tables follow bandVerdict's order: far below, below, far above, above. The third
// entry is the extreme one, not the fourth.
const char* const kLoudWords[4] = { "much quieter than most", "quieter than most", "much louder than most",
                                    "louder than most" };
const char* const kLevelWords[4] = { "much quieter", "quieter than most", "much louder", "louder than most" };
const char* const kDynamicsWords[4] = { "squashed", "denser than most", "much more dynamic",
                                        "more dynamic than most" };
const char* const kRangeWords[4] = { "very steady", "steadier than most", "much more varied",
                                     "more varied than most" };
} // namespace

juce::String fixed(float v, int decimals)
{
    return juce::String(v, decimals);
}

float holdQualityLimit(int style, unsigned recipes)
{
    // Only style and recipes are set; the other solver settings keep their defaults and don't
    // follow the user's.
    lt::SolveSettings s;
    s.style = style;
    s.recipes = recipes;
    return lt::limitAllowance(s);
}

juce::String streamingPlatformText(float integrated, float truePeak, float level)
{
    // Positive when the master is louder than the platform's level. At -9.0 LUFS with a peak of
    // -1.0 and a level of -14, d is 5.0: the text says 5.0 dB quieter with peaks at -6.0 dBTP. The
    // 0.05 limits keep a change that would print as 0.0 out of the text.
    const float d = integrated - level;
    if (d >= 0.05f)
        return fixed(d) + " dB quieter, peaks at " + fixed(truePeak - d) + " dBTP";
    // A platform raises a quiet master only as far as its true peak stays under -1 dBTP.
    const float up = std::min(std::max(-1.0f - truePeak, 0.0f), -d);
    // The raise is the smaller of the headroom and the distance to the level. At -18.0 LUFS with a
    // peak of -3.0 and a level of -14, 4 dB are wanted but 2 are free, so it says 2.0 dB louder. A
    // peak at or above -1 leaves no room, and a master already at the level needs none; both reach
    // the last line.
    if (up > 0.05f)
        return fixed(up) + " dB louder";
    return "as it is (the peaks allow no more)";
}

float liveLoudnessRange(const std::uint32_t* counts, int bins)
{
    // The centre of a bin: bin 0 lies at -79.95 and bin 899 at 9.95 LUFS. The absolute gate at -70
    // therefore first lets in bin 100, at -69.95.
    auto centre = [](int i) { return -80.0 + 0.1 * i + 0.05; };
    double n = 0.0, E = 0.0;
    for (int i = 0; i < bins; ++i)
        if (centre(i) > -70.0 && counts[i] > 0)
        {
            n += counts[i];
            // Loudness is averaged as energy, not in dB. The 0.691 is the offset of the LUFS
            // formula, added here and taken off again when the mean is turned back into a level.
            E += counts[i] * std::pow(10.0, (centre(i) + 0.691) / 10.0);
        }
    if (n < 10.0)
        return 0.0f;
    // The relative gate lies 20 LU under the mean energy. A mean too small for the logarithm gives
    // -120, which the next line lifts to the absolute gate.
    double gate = E / n > 1e-20 ? 10.0 * std::log10(E / n) - 0.691 - 20.0 : -120.0;
    gate = std::max(gate, -70.0);
    // A second pass is needed because the relative gate is known only after the first has the
    // mean.
    double k = 0.0;
    for (int i = 0; i < bins; ++i)
        if (centre(i) > gate)
            k += counts[i];
    if (k < 10.0)
        return 0.0f;
    // Ranks of the 95th and 10th percentile among the k gated values, rounded up. With 10 values
    // in the bin at -19.95 and 10 at -9.95 the gate falls near -32.5, k is 20 and the ranks are 19
    // and 2; they land in the upper and lower bin, for a range of 10.0 LU.
    const double want95 = std::ceil(0.95 * k), want10 = std::ceil(0.10 * k);
    double p95 = 9.950002, p10 = 9.950002, running = 0.0;
    bool have95 = false, have10 = false;
    for (int i = 0; i < bins && !(have95 && have10); ++i)
    {
        // The same test that counted k. If the two differed, the running total and the ranks would
        // refer to different sets of values.
        if (!(centre(i) > gate))
            continue;
        running += counts[i];
        // Both ranks may be met in one bin, so the two checks are independent; a steady signal
        // then gives a range of 0.
        if (!have10 && running >= want10)
        {
            p10 = centre(i);
            have10 = true;
        }
        if (!have95 && running >= want95)
        {
            p95 = centre(i);
            have95 = true;
        }
    }
    return static_cast<float>(p95 - p10);
}

ReadoutTexts computeReadout(const ReadoutInputs& in)
{
    ReadoutTexts out;
    // The verification's figures stand while the chain playing is checked
    // again after a change, marked as the previous chain's: the live meters'
    // statistics since their reset mix both chains, and a master that plays
    // nothing would read as nothing measured.
    const bool verifiedFigures = in.verified;
    // True when figures are held but the chain has changed since. It alters the source line, the
    // cell verdicts, the streaming line and the equal-loudness line.
    const bool previous = in.verified && in.pending;
    // Whose change the figures are before: the user's, or the self-check's halving.
    const juce::String before = in.byLumentrace ? "before the halving" : "before your change";
    const lt::Analysis& mix = in.mix;

    // Source line.
    const juce::String src = (mix.valid && !mix.whole)
                                 ? juce::String(juce::roundToInt(mix.duration)) + " s HEARD"
                                 : juce::String("WHOLE TRACK");
    // The order decides the text. A verification that still stands comes first; the two waiting
    // states apply only while no check is running (stage 4). What reaches CHECKING is either a
    // running check or held figures waiting for one, and it says CHANGED if the chain is pending.
    // LIVE is left for when no verification is held and none is running.
    if (verifiedFigures && !previous)
        out.sourceLine = src + dot() + "VERIFIED";
    else if (in.verified && in.pending && !in.haveCapture && in.workStage != 4)
        out.sourceLine = "CHANGED" + dot() + "NOT CHECKED"; // reopened without the audio to check with
    else if (in.verified && in.pending && in.rebuilding && in.workStage != 4)
        out.sourceLine = "CHANGED" + dot() + juce::String(juce::CharPointer_UTF8("BUILDING\xe2\x80\xa6"));
    else if (in.workStage == 4 || in.verified)
        out.sourceLine = (in.pending ? juce::String("CHANGED") : src) + dot()
                         + juce::String(juce::CharPointer_UTF8("CHECKING\xe2\x80\xa6"));
    else
        out.sourceLine = (!mix.valid || in.haveCapture) ? juce::String("LIVE") : "SAVED ANALYSIS" + dot() + "LIVE";

    // Genre line and the genre source words.
    const int g = std::clamp(in.genre, 0, lt::kNumGenres - 1);
    // g is clamped before this index, so a genre number out of range takes the first or last row
    // instead of reading past the table.
    const lt::StandardRow& row = (in.standards != nullptr ? in.standards : lt::kStandards)[g];
    const bool loudEstimate = row.isEstimate(lt::StandardMetric::integrated);
    const juce::String genreName = lt::kGenreNames[g];
    // The count belongs to the loudness: when a cell shows an estimate beside
    // it, the line says whose count it is.
    bool anyEstimate = false;
    for (auto m : { lt::StandardMetric::truePeak, lt::StandardMetric::loudRms, lt::StandardMetric::plr,
                    lt::StandardMetric::loudnessRange, lt::StandardMetric::monoLoss })
        anyEstimate = anyEstimate || row.isEstimate(m);
    out.genreLine = genreName + dot()
                    + (loudEstimate  ? juce::String("estimate")
                       : anyEstimate ? "loudness from " + juce::String(row.tracks) + " tracks"
                                     : "from " + juce::String(row.tracks) + " tracks");
    // Each cell names its figures by their own source: a released loudness
    // beside an estimated loudest part says so cell by cell.
    auto source = [&](lt::StandardMetric m) { return lt::metricSource(g, m, &row); };
    // Kept because two cells need it: LOUDNESS directly, and LOUDEST PART joined with the source
    // of its shift.
    const lt::FigureSource loudSource = source(lt::StandardMetric::integrated);

    const Figures f = masterFigures(in, verifiedFigures);
    const InputFigures inF = inputFigures(in);
    const bool inLoud = above70(inF.I);
    const float limit = holdQualityLimit(in.style, in.recipes);

    for (auto& c : out.cells)
    {
        // A fresh cell has 0 in target, mark and reference, which would count as real figures.
        // They are set to NaN here, so a block below sets only those its cell has.
        c = ReadoutCell {};
        c.target = c.mark = c.reference = kNone;
    }

    // LOUDNESS
    {
        ReadoutCell& c = out.cells[cellLoudness];
        c.title = "LOUDNESS";
        setPercentileBand(c, row, lt::StandardMetric::integrated);
        c.estimate = !loudSource.released;
        c.hasValue = f.I > -70.0f;
        c.value = f.I;
        c.target = in.tgtLufs;
        // The level the streaming line uses for Spotify, YouTube and Tidal.
        c.mark = -14.0f;
        c.reference = referenceOr(in.references, "lufsI");
        c.valueText = c.hasValue ? fixed(f.I) : "--";
        c.inputText = (inLoud ? "in " + fixed(inF.I) : juce::String("in --")) + "  tgt " + fixed(in.tgtLufs);
        c.verdict = c.hasValue ? bandVerdict(c, kLoudWords) : juce::String("play or listen");
        c.help = "Integrated loudness (LUFS) of the master, the reading streaming services use. "
                 + upperFirst(loudSource.words()) + ": " + lt::typicalRangeText(c.zoneLo, c.zoneHi, "LUFS")
                 + " (lit zone); the line is the target. Outside the zone is not wrong: move the target, or let "
                   "HOLD QUALITY decide what the mix can carry.";
    }
    // LOUDEST PART: the loudness band shifted by how far the genre's drops sit over its average.
    {
        ReadoutCell& c = out.cells[cellLoudestPart];
        c.title = "LOUDEST PART";
        // Edges of -12, -10, -7 and -6 with a middle loudestPart figure of 1.5 become -10.5, -8.5,
        // -5.5 and -4.5.
        setPercentileBand(c, row, lt::StandardMetric::integrated, row.pct(lt::StandardMetric::loudestPart)[2]);
        // The band is built from two statistics, so its source is the two joined, and the cell
        // takes its estimate flag from that joint source.
        const lt::FigureSource shifted = lt::bothSources(loudSource, source(lt::StandardMetric::loudestPart));
        c.estimate = !shifted.released;
        c.hasValue = f.S > -70.0f;
        c.value = f.S;
        c.reference = referenceOr(in.references, "lufsSMax");
        c.valueText = c.hasValue ? fixed(f.S) : "--";
        c.inputText = (above70(inF.S) ? "in " + fixed(inF.S) + "  " : juce::String()) + "M "
                      + (f.M > -70.0f ? fixed(f.M) : juce::String("--"));
        if (c.hasValue)
            c.verdict = bandVerdict(c, kLevelWords);
        c.help = "The loudest 3 seconds (short-term LUFS), and the loudest 400 ms (M). This is what a DJ hears at the "
                 "drop. The range is "
                 + shifted.words() + "'s loudness range shifted by how far its drops sit over its average.";
    }
    // TRUE PEAK
    {
        ReadoutCell& c = out.cells[cellTruePeak];
        c.title = "TRUE PEAK";
        const float* p = row.pct(lt::StandardMetric::truePeak);
        // The outer edges are widened to reach at least from -6 to +1 dBTP. Outer percentiles of
        // -2.0 and 0.6 would become -6 and 1. The verdict is unaffected, as it looks at the
        // ceiling and not at the band.
        setBand(c, std::min(p[0], -6.0f), p[1], p[3], std::max(p[4], 1.0f));
        c.estimate = !source(lt::StandardMetric::truePeak).released;
        c.hasValue = f.TP > -90.0f;
        c.value = f.TP;
        // A tolerance of 0.05 keeps rounding from raising the flag: with a ceiling of -1.0, a peak
        // of -0.96 passes and -0.94 is over.
        c.bad = c.hasValue && f.TP > in.ceiling + 0.05f;
        c.target = in.ceiling;
        c.reference = referenceOr(in.references, "truePeak");
        c.valueText = c.hasValue ? fixed(f.TP) : "--";
        // The overs come from the live meters even when the peaks beside them are the
        // verification's.
        c.inputText = "sample " + (f.SP > -90.0f ? fixed(f.SP) : juce::String("--"))
                      + (in.live.overCount >= 1 ? "  overs " + juce::String(in.live.overCount) : juce::String());
        if (c.hasValue)
            c.verdict = c.bad ? "over the ceiling" : "under the ceiling";
        c.help = "The highest peak between the samples (dBTP); the line is the CEILING. Released tracks often peak "
                 "over 0 dBTP; Lumentrace holds the ceiling so one file is safe for club systems and for streaming "
                 "encoders.";
    }
    // RMS
    {
        ReadoutCell& c = out.cells[cellRms];
        c.title = "RMS";
        setPercentileBand(c, row, lt::StandardMetric::loudRms);
        c.estimate = !source(lt::StandardMetric::loudRms).released;
        c.hasValue = f.rms > -70.0f;
        c.value = f.rms;
        c.reference = referenceOr(in.references, "rms");
        c.valueText = c.hasValue ? fixed(f.rms) : "--";
        // "now" is a live reading in both modes, so it can move while the cell's value stands
        // still.
        c.inputText = (above70(inF.rms) ? "in " + fixed(inF.rms) + "  " : juce::String()) + "now "
                      + (in.live.rmsDb > -70.0f ? fixed(in.live.rmsDb) : juce::String("--"));
        if (c.hasValue)
            c.verdict = bandVerdict(c, kLevelWords);
        c.help = "Average level of the loud parts (dBFS, a full-scale sine reads -3.0), and over the last 300 ms "
                 "(now). It follows the bass more than LUFS does: a high RMS at a normal LUFS means a heavy low end.";
    }
    // DYNAMICS
    {
        ReadoutCell& c = out.cells[cellDynamics];
        c.title = "DYNAMICS";
        setPercentileBand(c, row, lt::StandardMetric::plr);
        const lt::FigureSource dynamics = source(lt::StandardMetric::plr);
        c.estimate = !dynamics.released;
        // PLR is a difference, so it needs both a peak and a loudness. The crest text below hangs
        // on the same flag.
        c.hasValue = f.TP > -90.0f && f.I > -70.0f;
        c.value = f.plr;
        c.reference = referenceOr(in.references, "plr");
        c.valueText = c.hasValue ? fixed(f.plr) : "--";
        c.inputText = (inLoud ? "in " + fixed(inF.plr) + "  " : juce::String()) + "crest "
                      + (c.hasValue ? fixed(f.crest) : juce::String("--"))
                      + (std::isnan(f.psr) ? juce::String() : "  PSR " + fixed(f.psr));
        if (c.hasValue)
            c.verdict = bandVerdict(c, kDynamicsWords);
        c.help = "Peak to loudness (PLR, dB): how far the peaks stand over the average. " + upperFirst(dynamics.words())
                 + ": " + lt::typicalRangeText(c.zoneLo, c.zoneHi, "dB", false)
                 + ". Under the outer band the master sounds squashed; at the same streaming level a more dynamic "
                   "master sounds bigger. Beside it: crest, the highest peak over the average level (RMS), and PSR, "
                   "the peaks over the short-term loudness; low figures mean squashed.";
    }
    // RANGE
    {
        ReadoutCell& c = out.cells[cellRange];
        c.title = "RANGE";
        setPercentileBand(c, row, lt::StandardMetric::loudnessRange);
        c.estimate = !source(lt::StandardMetric::loudnessRange).released;
        // A range of 0 can be real or mean too few values, so the loudness decides whether there
        // is a reading.
        c.hasValue = f.I > -70.0f;
        c.value = f.lra;
        c.reference = referenceOr(in.references, "lra");
        c.valueText = c.hasValue ? fixed(f.lra) : "--";
        c.inputText = (inLoud ? "in " + fixed(inF.lra) + "  " : juce::String())
                      + (std::isnan(f.loudShare)
                             ? juce::String()
                             : "loud " + juce::String(juce::roundToInt(100.0f * f.loudShare)) + " %");
        if (c.hasValue)
            c.verdict = bandVerdict(c, kRangeWords);
        c.help = "Loudness range (LU): how much the loudness moves between the quiet and loud parts of the track, "
                 "and the share of the track that is a loud part. Mastering changes it little; it is the "
                 "arrangement's.";
    }
    // LIMITING: against the HOLD QUALITY limit, no genre band.
    {
        ReadoutCell& c = out.cells[cellLimiting];
        c.title = "LIMITING";
        // No typical zone is measured here: the zone runs from 0 to the limit, with 1.5 dB of bar
        // beyond it for values past the limit. A limit of 2.0 gives edges of 0, 0, 2.0 and 3.5.
        setBand(c, 0.0f, 0.0f, limit, limit + 1.5f);
        c.target = limit;
        // With the limiter off there is no value, and the text says "off" rather than "--" so the
        // two cases can be told apart.
        c.hasValue = f.I > -70.0f && in.limiterOn;
        c.value = f.limitAvg;
        c.valueText = c.hasValue ? fixed(f.limitAvg) : (in.limiterOn ? juce::String("--") : juce::String("off"));
        if (c.hasValue)
        {
            // The value is the average; the most, where it happens in song time.
            c.inputText = "average  " + lt::limitingMostText(f.limitMax, f.limitWhen);
            c.verdict = f.limitAvg > limit + 0.05f ? "past the limit" : "inside the limit";
        }
        // Clamped because it indexes the table of style names.
        const int style = std::clamp(in.style, 0, lt::kNumStyles - 1);
        c.help = "Average limiting on the loud parts (dB) and the most, with where it happens. HOLD QUALITY keeps "
                 "the average under "
                 + fixed(limit) + " dB for the " + lt::kStyleNames[style]
                 + " style (the line); past it the master starts to sound flatter than the mix.";
    }
    // STEREO
    {
        ReadoutCell& c = out.cells[cellStereo];
        c.title = "STEREO";
        const float* p = row.pct(lt::StandardMetric::monoLoss);
        // The lower edge is kept at 0 or below, so a master that loses nothing in mono still lies
        // on the bar.
        setBand(c, std::min(p[0], 0.0f), p[1], p[3], p[4]);
        c.estimate = !source(lt::StandardMetric::monoLoss).released;
        c.upperOnly = true;
        c.hasValue = f.I > -70.0f;
        c.value = f.monoLoss;
        c.bad = c.hasValue && f.corrMin < 0.0f;
        c.reference = referenceOr(in.references, "monoLoss");
        c.valueText = c.hasValue ? fixed(f.monoLoss, 2) : "--";
        // Without a reading of the master, the mix's own correlation when it
        // was measured; never a correlation nothing was measured for.
        if (f.I > -70.0f || verifiedFigures)
            c.inputText = "corr " + fixed(f.corrMin, 2)
                          + (std::isnan(f.bassSide) ? juce::String()
                                                    : "  bass side " + juce::String(juce::roundToInt(f.bassSide)));
        else
            c.inputText = mix.valid ? "in corr " + fixed(mix.corrMin, 2) : juce::String("corr --");
        // A negative correlation outranks the loss itself. After that only a loss above the outer
        // edge is called out; one between zoneHi and scaleHi still reads mono-safe.
        if (c.hasValue)
            c.verdict = c.bad ? "out of phase" : (f.monoLoss > c.scaleHi ? "loses level in mono" : "mono-safe");
        c.help = "Loudness lost when the master is summed to mono (LU), the lowest correlation (under 0: out of "
                 "phase), and how much side there is below 125 Hz (dB re the mid). Club systems and phones play "
                 "mono.";
    }

    // No reading: every cell but LIMITING loses its value.
    if (f.I < -70.0f && !verifiedFigures)
        for (int i = 0; i < kReadoutCells; ++i)
        {
            // LIMITING has already tested the loudness itself, and its text may be "off", which
            // the "--" below would wipe out.
            if (i == cellLimiting)
                continue;
            ReadoutCell& c = out.cells[i];
            // Needed because some cells test their own reading: a peak can be above -90 while the
            // loudness has none yet.
            c.hasValue = false;
            c.valueText = "--";
            c.verdict = i == cellLoudness ? "play or listen" : "";
        }

    // The figures of the chain before a change say so in every cell.
    if (previous)
        for (auto& c : out.cells)
            if (c.hasValue)
            {
                // This replaces the verdict worked out above, so it has to run after the cells are
                // filled. Cells without a value keep their text, since there is no old figure to
                // mark.
                c.previous = true;
                c.verdict = before;
            }

    // Streaming line.
    if (f.I > -70.0f)
        out.streamingLine = juce::String("ON STREAMING   ") + (previous ? before + ": " : juce::String())
                            + "Spotify, YouTube, Tidal: " + streamingPlatformText(f.I, f.TP, -14.0f)
                            + wideDot() + "Apple Music: " + streamingPlatformText(f.I, f.TP, -16.0f) + wideDot()
                            + "Beatport, Bandcamp, clubs: as it is";
    else
        out.streamingLine = "ON STREAMING   open the mix (under LISTEN), drop it on the screen, or play the track";

    // Equal-loudness line, while A/B compare is on.
    if (in.abOn)
    {
        // The comparison needs both analyses, and the master's must belong to the chain now
        // playing; otherwise the differences would describe a sound A/B no longer plays.
        if (mix.valid && verifiedFigures && !previous)
        {
            // Differences are master minus mix, so a plus means the master has more of it. PLR and
            // bass side are written as mix, arrow, master instead.
            const lt::Analysis& m = in.master;
            juce::StringArray regions;
            for (int r = 0; r < 6; ++r)
                regions.add(juce::String(lt::kRegionNames[r]) + " " + signedText(m.regionLevel[r] - mix.regionLevel[r]));
            out.equalLine = "AT EQUAL LOUDNESS the master differs by:  tone " + regions.joinIntoString("  ") + wideDot()
                            + "dynamics PLR " + fixed(mix.plr) + juce::String(juce::CharPointer_UTF8(" \xe2\x86\x92 "))
                            + fixed(m.plr) + wideDot() + "width " + signedText(m.sideOverMidHigh - mix.sideOverMidHigh)
                            + " dB" + wideDot() + "bass side " + juce::String(juce::roundToInt(bassSideOf(mix)))
                            + juce::String(juce::CharPointer_UTF8(" \xe2\x86\x92 "))
                            + juce::String(juce::roundToInt(bassSideOf(m))) + " dB";
        }
        else
        {
            out.equalLine = "AT EQUAL LOUDNESS: listen for tone, punch and width, not level. (The differences show "
                            "once the master is checked on the track.)";
        }
    }
    return out;
}

} // namespace lt::ui
