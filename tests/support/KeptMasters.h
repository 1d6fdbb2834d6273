#pragma once
// While one of these lives, each finished verification keeps its master; the
// switch goes off again however the test leaves its scope.

#include "solver/VerifiedMaster.h"

namespace lt::test
{

struct KeptVerifiedMasters
{
    KeptVerifiedMasters() { lt::keepVerifiedMasters(true); }
    ~KeptVerifiedMasters() { lt::keepVerifiedMasters(false); }
    KeptVerifiedMasters(const KeptVerifiedMasters&) = delete;
    KeptVerifiedMasters& operator=(const KeptVerifiedMasters&) = delete;
};

} // namespace lt::test
