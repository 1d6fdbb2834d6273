#include "ui/screen/Readout.h"

namespace lt::ui
{

Readout::Readout(LumentraceProcessor& p) : processor(&p)
{
    setOpaque(false);
}

Readout::~Readout() = default;

void Readout::refresh() {}

} // namespace lt::ui
