// The Sculptor page's pointer: the option chips, the LOW and HIGH handles of the
// action region, and hover help for what lies under the pointer.

#include "ui/screen/ModulePages.h"
#include "ui/screen/ProcessorFeed.h"
#include "ui/screen/Screen.h"

#include "text/Quantities.h"

#include <algorithm>
#include <cmath>

namespace lt::ui
{

// True means the event is used and the shared node code is skipped. A press near an edge stores
// the handle and its parameter in rangeHandle and rangeParam; the drag works from these two, and
// the release closes the gesture and clears them.
bool Screen::sculptorMouse(const juce::MouseEvent& e, int type)
{
    if (type == 4)
        return false;
    const juce::Point<float> pos = e.position;
    const float lo = std::min(params.sc.lo, params.sc.hi), hi = std::max(params.sc.lo, params.sc.hi);
    const float xLo = freqX(plot, lo), xHi = freqX(plot, hi);
    auto help = [&](const juce::String& title, const juce::String& text) {
        if (onHelp)
            onHelp(title, text);
    };
    auto inPlot = [&] {
        return pos.x >= plot.getX() && pos.y >= plot.getY() && pos.x < plot.getRight() && pos.y < plot.getBottom();
    };
    auto chipAt = [&]() -> const Chip* {
        for (const Chip& c : chips)
            if (c.area.contains(pos))
                return &c;
        return nullptr;
    };
    auto reread = [&] {
        if (processor != nullptr)
            ProcessorFeed { *processor }.readParams(params);
        repaint();
    };

    if (type == 0)
    {
        if (const Chip* c = chipAt())
        {
            setMouseCursor(juce::MouseCursor::PointingHandCursor);
            static const char* const captions[4] = { "PROCESS", "CHANNEL", "RANGE", "LISTEN" };
            help(captions[std::clamp(c->group, 1, 4) - 1], c->help);
            return true;
        }
        if (!inPlot())
            return false;
        if (std::abs(pos.x - xLo) < 6.0f || std::abs(pos.x - xHi) < 6.0f)
        {
            setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
            help("RANGE SELECTORS",
                 "Drag LOW and HIGH to set where SCULPTOR acts; the edges fade over a third of an octave.");
            return true;
        }
        if (!onHelp)
            return false;
        const int b = sculptorBandAt(freqAt(plot, pos.x));
        onHelp("BAND " + lt::formatHz(lt::kBandHz[b]), sculptorBandHelp(readings, b));
        setMouseCursor(juce::MouseCursor::NormalCursor);
        return true;
    }

    if (type == 1)
    {
        if (const Chip* c = chipAt())
        {
            const int group = c->group, value = c->value;
            if (processor != nullptr)
            {
                // LISTEN, group 4, has no parameter id and goes through setSculptorListen()
                // instead; a press on the value already active writes 0, after which neither of
                // its chips is lit.
                static const char* const ids[4] = { "sc_process", "sc_ms", "sc_max", nullptr };
                if (group >= 1 && group <= 3)
                    setAsGesture(*processor, ids[group - 1], static_cast<float>(value));
                else if (group == 4)
                    setSculptorListen(*processor, sculptorListenNow(*processor) == value ? 0 : value);
            }
            reread();
            return true;
        }
        if (!inPlot())
            return false;
        const float dLo = std::abs(pos.x - xLo), dHi = std::abs(pos.x - xHi);
        if (std::min(dLo, dHi) >= 8.0f)
            return false;
        // The nearer edge is taken, and the left one on a tie.
        rangeHandle = dHi < dLo ? 1 : 0;
        // The parameter that holds the edge under the handle, whatever the order of the two.
        const bool ordered = params.sc.lo <= params.sc.hi;
        // With sc.lo at 5000 and sc.hi at 200 the order is reversed, so the left handle (0) stands
        // at 200 Hz and moves "sc_hi". With the usual order the left handle moves "sc_lo".
        rangeParam = (rangeHandle == 0) == ordered ? "sc_lo" : "sc_hi";
        if (processor != nullptr)
            gesture(*processor, rangeParam, true);
        return true;
    }

    if (type == 2)
    {
        if (rangeHandle < 0 || rangeParam == nullptr)
            return false;
        const float f = static_cast<float>(std::clamp(freqAt(plot, pos.x), 20.0, 20000.0));
        // The edges keep a ratio of at least 1.26, about a third of an octave: with the upper edge
        // at 1000 Hz the left handle stops near 794. As the handles cannot pass each other, the
        // parameter chosen at the press stays right for the whole drag.
        const float value = rangeHandle == 0 ? std::min(f, hi / 1.26f) : std::max(f, lo * 1.26f);
        if (processor != nullptr)
            setPlain(*processor, rangeParam, value);
        help(juce::String(rangeParam) == "sc_lo" ? "LOW EDGE" : "HIGH EDGE", lt::formatHz(value));
        reread();
        return true;
    }

    // With types 0, 1, 2 and 4 answered above, this is the release. If no handle was grabbed there
    // is no gesture to end.
    if (rangeHandle < 0)
        return false;
    if (processor != nullptr && rangeParam != nullptr)
        gesture(*processor, rangeParam, false);
    rangeHandle = -1;
    rangeParam = nullptr;
    return true;
}

} // namespace lt::ui
