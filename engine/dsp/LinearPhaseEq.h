#pragma once
// The Eq's linear-phase engine: a symmetric FIR kernel with the magnitude of
// the minimum-phase EQ, run as a uniformly partitioned overlap-save
// convolution with a frequency-domain delay line. Kernels are built off the
// audio thread into a spare set and handed over through an atomic flag; the
// audio thread switches sets at a block boundary with a one-block crossfade.

#include "engine/dsp/Fft.h"
#include "params/Params.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <complex>
#include <memory>
#include <vector>

namespace lt::dsp
{

class LinearPhaseEq
{
public:
    // One kernel: partition p of each spectrum starts at p * bins.
    struct Set
    {
        std::vector<std::complex<float>> direct; // each channel to itself
        std::vector<std::complex<float>> cross;  // each channel to the other
        bool hasCross = false;
    };

    // Kernel length for a rate: 8192 up to 50 kHz, 16384 up to 100 kHz, 32768 above.
    static int fftSizeFor(double sampleRate) noexcept;

    // Sizes everything for the rate, makes the transforms, computes the
    // window and builds a neutral kernel (a unit impulse at fftSize / 2) into
    // set 0. Takes `lock`; never on the audio thread.
    void prepare(double sampleRate);
    // Clears the input, history and output buffers, `ring` and `pos`; keeps
    // both kernel sets, `active` and `pending`.
    void clear() noexcept;
    // True once prepare has made the transforms.
    bool prepared() const noexcept { return fftBlock != nullptr; }
    // Delay the streaming adds: fftSize / 2 + block.
    int latency() const noexcept
    {
        return fftSize.load(std::memory_order_acquire) / 2 + block.load(std::memory_order_acquire);
    }

    // Fills target from an EQ setting. Callers hold `lock` and choose a set
    // the audio thread is not using. Allocates; never on the audio thread.
    void build(const EqP& eq, Set& target);
    // Builds into the active set and clears any pending exchange (audio
    // stopped). False before prepare.
    bool buildActive(const EqP& eq);
    // Builds into the spare set and raises `pending`. False while an earlier
    // exchange is still pending or before prepare (try again later).
    bool buildSpare(const EqP& eq);
    // Takes a pending kernel at once, without a crossfade; only for the
    // thread that streams, while it is not streaming.
    void adoptPending() noexcept;

    // One block of the convolution from the current history (audio thread).
    void convolve(const Set& s, float* outLeft, float* outRight) noexcept;
    // Streams n samples of both channels in place (audio thread).
    void process(float* left, float* right, int n) noexcept;

    // Written by prepare, read by the audio thread and by the screen (atomic).
    std::atomic<int> fftSize { 8192 }; // N: kernel length and kernel transform size
    std::atomic<int> block { 512 };    // B = N / 16: partition and streaming block
    int partSize = 1024; // 2B: partition transform size
    int partitions = 16; // P
    int bins = 513;      // B + 1
    double rate = 48000.0;

    std::unique_ptr<RealFft> fftBlock;  // 2B, audio thread
    std::unique_ptr<RealFft> fftKernel; // N, build
    std::unique_ptr<RealFft> fftBuild;  // 2B, build

    Set set[2];
    std::atomic<int> active { 0 };
    std::atomic<int> pending { 0 };

    std::vector<float> inL, inR;                              // 2B: last two blocks of input
    std::vector<std::complex<float>> historyL, historyR;      // P x bins: input window spectra
    std::vector<float> outL, outR;                            // B: block being played
    std::vector<float> spectrum;                              // 2B: inverse-transform scratch
    std::vector<float> fadeL, fadeR;                          // B: new set's block during a switch
    std::vector<std::complex<float>> accL, accR;              // bins: spectrum accumulators
    std::vector<std::complex<double>> kernelScratch;          // N / 2 + 1: magnitude spectrum
    std::vector<double> kernelTime;                           // N: zero-phase response
    std::vector<double> partScratch;                          // 2B: partition samples
    std::vector<std::complex<double>> partSpectrum;           // bins: partition spectrum
    std::vector<double> window;                               // N: Kaiser, beta 6, periodic about N / 2
    int ring = 0; // history slot of the newest input window
    int pos = 0;  // position inside the current streaming block

    // Taken by prepare and by every caller of build; never by the audio thread.
    juce::CriticalSection lock;

private:
    void blockStep() noexcept;
};

} // namespace lt::dsp
