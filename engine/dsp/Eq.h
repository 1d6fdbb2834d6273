#pragma once
// The Eq, module 1: high cut, low shelf, three bells, high shelf and low cut;
// every shelf and bell on both channels, the mid or the side. Two paths: the
// minimum-phase one (smoothed biquads updated every 32 samples) and the
// linear-phase engine, chosen by `linear`.

#include "engine/dsp/Filters.h"
#include "engine/dsp/LinearPhaseEq.h"
#include "engine/dsp/Module.h"
#include "params/Params.h"

#include <vector>

namespace lt::dsp
{

class Eq : public Module
{
public:
    struct Band
    {
        Smoothed logF, gain, logQ;
        BQ coef;
        BQState state[2];
        int ms = 0; // 0 both channels, 1 mid only, 2 side only
        bool active = false;
        double designedLogF = -1e9, designedGain = -1e9, designedLogQ = -1e9;
    };

    struct Cut
    {
        Smoothed logF, amount;
        int type = -1; // slope index the sections were made for
        int count = 0;
        BQ sections[4];
        BQState state[4][2];
        double designedLogF = -1e9;
        bool active = false;
    };

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void process(float* left, float* right, int n) override;
    int latency() const override { return linear ? linearLatency() : 0; }

    // Latency of the linear-phase path at the prepared rate.
    int linearLatency() const { return linearPhase.latency(); }
    // Builds the linear-phase kernel for p straight into the active set and
    // clears any pending exchange (while audio is stopped). False before prepare.
    bool buildActiveKernel(const EqP& p) { return linearPhase.buildActive(p); }
    // Builds a kernel for p into the spare set and marks it pending; false
    // while an earlier exchange is still pending or before prepare.
    bool buildSpareKernel(const EqP& p) { return linearPhase.buildSpare(p); }
    // While the minimum-phase path runs nothing is convolved, so a pending
    // kernel can be taken at once; call from the audio thread.
    void adoptPendingKernel() noexcept
    {
        if (!linear)
            linearPhase.adoptPending();
    }

    // Per control block coefficient updates of the minimum-phase path.
    void updateCut(Cut& cut, bool highPass, bool on, float frequency, int slope) noexcept;
    void updateBand(int index) noexcept;

    // The sections of one channel (0 left/right or mid, 1 side) for the
    // static settings: low shelf, bells 1-3, high shelf, high cut, low cut.
    // Shelves and bells within 0.001 dB of 0 are left out. Allocates.
    static void sections(const EqP& eq, double sampleRate, int channel, std::vector<BQ>& out);
    // The EQ's gain in dB at hz for the static settings (channel 0: the
    // stereo and mid bands). Frequencies above 0.499 x sampleRate read as that.
    static double responseDb(const EqP& eq, double hz, double sampleRate, int channel);

    LinearPhaseEq linearPhase;
    Band band[5]; // low shelf, bells 1-3, high shelf
    Cut hp, lp;   // high cut (a high-pass) and low cut (a low-pass)
    EqP params;
    double rate = 48000.0;
    bool snapped = false;
    bool linear = false;

private:
    void processMinimum(float* left, float* right, int n) noexcept;
};

} // namespace lt::dsp
