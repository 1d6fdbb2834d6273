#include "ui/screen/Screen.h"

namespace lt::ui
{

Screen::Screen(LumentraceProcessor& p) : processor(&p)
{
    setOpaque(false);
}

Screen::~Screen() = default;

void Screen::refresh() {}

} // namespace lt::ui
