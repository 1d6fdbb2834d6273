#pragma once
// How large the editor opens: the face scaled to the main display's usable
// area, never above its own size and never below 60 % of it.

namespace lt::ui
{

struct FitResult
{
    float scale = 1.0f;
    int width = 0, height = 0; // the editor's size in screen pixels
};

// The panel of w x h pixels on a main display whose user area is
// userWidth x userHeight; hasDisplay false when no main display was found.
FitResult fitToDisplay(bool hasDisplay, float userWidth, float userHeight, int w, int h) noexcept;

} // namespace lt::ui
