#pragma once
// The face in the states a user meets: a processor prepared at 48 kHz with
// 512-sample blocks, a few seconds of a synthetic programme played through it
// (so meters, rings and histories hold values), the assistant put into one of
// four states, and a Panel built on it. The worker is stopped, so nothing
// moves unless the test moves it; ticks run with the fixture's clock.

#include "plugin/PluginProcessor.h"
#include "ui/Panel.h"

#include <memory>

namespace lt::test
{

enum class PanelState
{
    noMix,          // a fresh instance
    measuredMix,    // the 40 s synthetic mix measured, its problems found and one real solve applied
    verifiedMaster, // the same, verified on the whole track
    longGuide       // a 12-minute mix with a finding of every kind, six Repair rings on
};

inline constexpr PanelState kPanelStates[] = { PanelState::noMix, PanelState::measuredMix, PanelState::verifiedMaster,
                                               PanelState::longGuide };

// The fixture's folder name under build/screens.
const char* fixtureName(PanelState s);

// A whole-track check of the chain playing, handed over as the worker hands
// it over (the measured mix's analysis and insight as the master's, or the
// analysis given, with these figures): the next timer tick takes it. The
// request it answers is left as it stands.
struct MasterFigures
{
    float lufs = -100.0f, peak = -100.0f; // -100: the analysis's own
    float average = 1.2f, p95 = 2.4f, most = 3.1f, at = 21.5f;
    const lt::Analysis* analysis = nullptr; // null: the measured mix's
};
void handOverCheck(LumentraceProcessor& p, const MasterFigures& m);

// The master checked on the whole track with its regions and bands a little
// off the mix's (so the figures checked again differ from the solve's own),
// handed over and taken by one timer tick.
void checkMasterOffTheSolve(LumentraceProcessor& p);

// The clock every fixture processor reads (milliseconds); tests may set it.
void setFixtureClock(juce::uint32 ms);

// With a genre (0..8) the fixture's genre is that one, chosen by hand before
// the mix is measured; -1 leaves it to the assistant (the genre picked from
// the mix).
std::unique_ptr<LumentraceProcessor> fixtureProcessor(PanelState s, int genre = -1);

struct PanelFixture
{
    std::unique_ptr<LumentraceProcessor> proc;
    std::unique_ptr<lt::ui::Panel> panel;

    explicit PanelFixture(PanelState s, int genre = -1);
    ~PanelFixture();
    // Runs the panel's tick n times.
    void tick(int n = 1);
};

} // namespace lt::test
