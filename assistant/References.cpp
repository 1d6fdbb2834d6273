// Reference tracks: what is learned from an analysed reference, and the tone
// and loudness targets all references together give.

#include "assistant/Targets.h"
#include "assistant/Assistant.h"
#include "solver/Texts.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kMaxReferences = 8;

constexpr const char* kStreamWarning =
    "Stream: its level is the service's, not the release's. Only tone, dynamics and stereo are used.";

// Six significant digits without trailing zeros: 45, 183.275.
juce::String generalNumber(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

// Sources 1 and 2 both count as lossy whatever the analysis says. Source 2 never has a trusted
// level, while source 1 loses it only when its loudness sits near one of the normalisation levels.
lt::Reference referenceOf(const lt::Analysis& a, const juce::String& name, int source)
{
    lt::Reference r;
    r.name = name;
    r.source = source;
    r.lossy = a.lossy || source != 0;
    r.levelTrusted = a.levelTrusted && source != 2;
    // A capture of 59 s is not whole even if the analysis says so, and neither is one without any
    // loud share.
    r.whole = a.whole && a.duration >= 60.0f && a.loudShare > 0.0f;
    r.seconds = a.duration;

    // The highest side-over-mid value of bands 2 to 8, with -60 as the floor.
    float bassSide = -60.0f;
    for (int b = 2; b <= 8; ++b)
        bassSide = std::max(bassSide, a.sideOverMid[b]);
    // The order here fixes what each index of r.values means, so readers of that array depend on
    // it. A value left out would still compile: the others would move up and the last would become
    // zero.
    const float values[lt::Reference::kNumValues] = { a.integrated, a.maxShortTerm, a.truePeak, a.loudRms,
                                                      a.plr,        a.crest,        a.loudnessRange,
                                                      a.psrLow,     a.monoLoss,     a.corrMin,
                                                      bassSide,     a.sideOverMidHigh, a.kickProminence,
                                                      a.kickHz };
    std::copy(values, values + lt::Reference::kNumValues, r.values);
    r.kickValid = a.kickValid;
    std::copy(a.regionLevel, a.regionLevel + 6, r.region);

    // Subtracting the mean of the 19 bands 7 to 25 removes the loudness from the tone. A reference
    // played 6 dB louder raises each band and the mean by 6, so ltas stays the same.
    double mid = 0.0;
    for (int b = 7; b <= 25; ++b)
        mid += a.bandLevel[b];
    mid /= 19.0;
    for (int b = 0; b < lt::kNumBands; ++b)
        r.ltas[b] = static_cast<float>(a.bandLevel[b] - mid);

    if (source == 2)
    {
        r.warning = kStreamWarning;
    }
    else if (source == 1)
    {
        // Spotify's normalisation levels, loudest match first in this order.
        for (const int level : { -14, -11, -19 })
            if (std::abs(a.integrated - static_cast<float>(level)) < 0.7f)
            {
                // The levels lie at least 3 LU apart, so at most one can match within 0.7. A
                // reading of -13.5 is 0.5 from -14 and loses its trust; -12.5 is 1.5 from both -14
                // and -11 and keeps it.
                r.levelTrusted = false;
                r.warning = "This reads " + lt::fmt1(a.integrated) + " LUFS, Spotify's " + juce::String(level)
                            + " LUFS setting: it looks normalised. Check Spotify's Normalize volume setting; its "
                              "level is not used.";
                break;
            }
    }
    return r;
}
} // namespace

void lt::Assistant::learnReference(const lt::Analysis& a, const juce::String& name, int source)
{
    {
        const lt::ResultsLock::ScopedLockType lock(resultsLock);
        // An analysis that is not valid only adds a note: the references held and useRef stay as
        // they are.
        if (!a.valid)
        {
            notes.insert(notes.begin(),
                         lt::Note { -1, "Not enough signal to learn a reference. Play at least 6 seconds.", false });
        }
        else
        {
            // The oldest references go first, and room is made before the new one is added, so the
            // list never leaves here with more than kMaxReferences.
            while (static_cast<int>(references.size()) >= kMaxReferences)
                references.erase(references.begin());
            const lt::Reference r = referenceOf(a, name, source);
            references.push_back(r);
            settings.useRef = true;

            juce::String text = "Reference '" + name + "' learned from " + generalNumber(r.seconds) + " s";
            if (!r.whole)
                text << " (partial: under a minute)";
            text << ". ";
            if (r.levelTrusted)
                text << lt::fmt1(a.integrated) << " LUFS. ";
            text << r.warning;
            notes.insert(notes.begin(), lt::Note { -1, text, false });
        }
    }
    // Has to follow the change to the list, because the target is worked out anew from all
    // references held. It takes the lock itself.
    refreshReferenceTarget();
    ++changeGen;
}

void lt::Assistant::refreshReferenceTarget()
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    auto& s = settings;
    s.hasRef = !references.empty();
    const auto& row = lt::kStandards[lt::clampGenre(s.genre)];
    if (references.empty())
    {
        // Without references the tone falls back to the genre's median, column 2 of the band row.
        for (int b = 0; b < lt::kNumBands; ++b)
            s.refTone[b] = row.band[b][2];
        s.refLufs = -100.0f;
        // Switched off only when the list is empty; with references present this method leaves
        // useRef as it stands.
        s.useRef = false;
        return;
    }

    for (int b = 0; b < lt::kNumBands; ++b)
    {
        const bool topBand = b >= 29; // 16 and 20 kHz: lossy references cannot tell
        double sum = 0.0;
        int count = 0;
        for (const auto& r : references)
            if (!topBand || !r.lossy)
            {
                sum += r.ltas[b];
                ++count;
            }
        // If all references are lossy, the count for the top bands is zero and the genre's median
        // is used, which also avoids a division by zero. With one lossless and one lossy
        // reference, the lossless one alone sets these bands.
        s.refTone[b] = count > 0 ? static_cast<float>(sum / count) : row.band[b][2];
    }

    // -100 stands for no reference level; it is also stored when referenceMean finds none to give.
    float lufs = -100.0f;
    s.refLufs = lt::referenceMean(references, "lufsI", lufs) ? lufs : -100.0f;
}

void lt::Assistant::copyReferences(std::vector<lt::Reference>& out) const
{
    const lt::ResultsLock::ScopedLockType lock(resultsLock);
    out = references;
}
