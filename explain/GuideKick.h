#pragma once
// The kick-and-lead verdict: whether the mix has a kick and a lead, which
// modules hold the kick's hits down against the held bass (measured by
// switching each off on the loudest part), what to turn down for it, and one
// verdict on the low end between the kick's line and the tonal lines. Reads
// the mix's analysis and insight and the tonal credit.

#include "explain/GuideBuild.h"

#include <vector>

namespace lt::guide
{

// One verdict on whether the mix has a kick and a lead, which every text
// reads: from the mix's analysis and insight, none when neither is there.
bool mixHasKick(const Build& b);

// The mix has a lead (from its insight).
bool mixHasLead(const Build& b);

// The mix was measured and has no kick.
bool mixHasNoKick(const Build& b);

// Why a kick stands lower against the bass on the master, where no one move
// is measured to have done it.
inline constexpr const char* kKickHeldDownText =
    "No single move of the master is measured to have done it: its level moves as a whole held the kick's hits down "
    "against the held bass";

// The modules whose switching off on the loudest part gives the kick's hits
// back against the held bass by the smallest audible step or more (as
// printed, to a tenth), as the solve measured them with the chain that
// plays; none where no module alone does, or where nothing was measured.
std::vector<int> kickHolders(const Build& b);

// The measured holders with their settings, each with the figure its
// switching off gave, and the span and figures they are measured against:
// "Works against it on the loudest part, where the kick's hits stand -7.3 dB
// over the held bass through the master (-5.3 dB on the mix): LIMITER: its
// limiting (-5.6 dB with LIMITER off)."
juce::String kickHoldersText(const Build& b, const std::vector<int>& holders, bool fromMaster);

// Of the holders, the one whose switching off gives the hits back the most.
int mainKickHolder(const Build& b, const std::vector<int>& holders);

// What to turn down in the master for a kick its modules hold down: each
// module's moves by their setting and AMOUNT, the Limiter by its transients.
juce::String kickHoldersAdvice(const Build& b, const std::vector<int>& holders, bool inTheMaster);

// Whether the mix's kick is measured buried under the bass, or kick and bass
// as one block: raising the low end then means raising the kick, since more
// of the bass (or of the sub under it) buries it further.
bool kickUnderBass(const Build& b);

// One verdict on the low end: the kick line cuts the bass in its band only
// where no tonal line of the guide judges that band. Beside a line that asks
// a raise there, the cut would contradict it; beside one that asks a cut,
// that line's amount (from the range it prints) is the one amount given.
void oneLowEndVerdict(Build& b);

// The low end's own advice where the kick is buried under the bass (or kick
// and bass play as one block): raise the kick, not the bass that buries it.
void kickFirst(Build& b);

} // namespace lt::guide
