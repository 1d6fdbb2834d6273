#pragma once
// When a verified master needs the whole-track credit: the track rendered
// again with each playing module off in turn costs a render of the whole
// track per module, and only a guide line the master made worse, whose figure
// stands outside the range it prints, ever reads it.

#include "analysis/Insight.h"
#include "explain/Problems.h"

namespace lt
{

// Whether some line of the guide can ask the whole-track credit which module
// made its figure worse: a problem of the master's report that the master
// brought in or made worse by the smallest audible step (the mix's report
// not speaking for it) with its figure outside its typical range as printed,
// or a problem of the mix's report whose figure the master moved the step or
// more the wrong way and left outside that range. mix and masterInsight are
// the insights of the mix and of the master the reports were found on.
bool wholeCreditCanBeAsked(const ProblemReport& master, const ProblemReport& mixProblems, const Insight& mix,
                           const Insight& masterInsight);

} // namespace lt
