#pragma once
// The whole-track credit of the figures a verified master made worse: the
// track rendered again with each playing module off in turn, so that a line
// names the module whose removal moves its figure back. The Limiter's render
// comes first; where it alone gives every such figure back, the others are
// not rendered.

#include "analysis/Insight.h"
#include "explain/Problems.h"
#include "params/Params.h"
#include "solver/Plan.h"

#include <functional>

namespace lt
{

// Renders the whole track through the verified chain with each module marked
// in `which` switched off in turn: the credit of those modules alone.
using CreditRenders = std::function<WholeCredit(const bool (&which)[kNumModules])>;

// One figure the master made worse by the smallest audible step or more: the
// problem it is read for, and its value on the mix and on the master.
struct WorseFigure
{
    Problem problem;
    float mix = 0.0f;
    float master = 0.0f;
};

// The figures the master left the smallest audible step or more further
// toward their problem than the mix has them, read as the guide's lines read
// them: a problem of the master's report against the mix's insight, and a
// problem of the mix's report against the master's insight.
std::vector<WorseFigure> figuresMadeWorse(const ProblemReport& master, const ProblemReport& mixProblems,
                                          const Insight& mix, const Insight& masterInsight);

// Whether the render with the Limiter off gives every figure made worse back
// by the smallest audible step or more, to within that step of the mix's
// figure: the Limiter alone then accounts for what the master made worse.
// False without figures or without the Limiter's render.
bool limiterAloneGivesBack(const std::vector<WorseFigure>& worse, const WholeCredit& credit);

// The credit of every module that plays in `verified` (the Dither aside):
// the Limiter's render first; the other modules' only where the Limiter
// alone does not give every figure made worse back.
WholeCredit creditWhereWorse(const std::vector<WorseFigure>& worse, const AllP& verified,
                             const CreditRenders& render);

} // namespace lt
