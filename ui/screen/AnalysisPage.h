#pragma once
// The arithmetic of the analysis page, apart from its drawing: how a map
// value turns into a cell, which seconds a pixel column covers, the time
// axis, the band a HEAR key plays, which problem a click on the map picks
// and how far the list scrolls to show it.

#include "explain/Problems.h"
#include "ui/screen/GuideTexts.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <vector>

namespace lt::ui
{

// The seven labels of the map's rows, in row order.
inline constexpr const auto& kMapRowNames = lt::MapRow::kLabels;

// The cell colour of a map value: nothing (transparent) below 0.2, amber
// growing from faint to bright up to 0.75, red from 0.75.
juce::Colour mapCellColour(float v);

// The largest value of one row over the seconds under each of `columns`
// pixel columns (0 for a column over no second). A track longer than the map
// is wide keeps its peaks: a column shows the worst second under it.
std::vector<float> mapColumns(const std::vector<std::array<float, lt::MapRow::count>>& timeline, int row,
                              int columns);

// The time axis step for a track of that many seconds: 30 s up to four
// minutes, 60 s up to ten, 120 s beyond.
int mapTimeStep(int seconds);
// The labelled times of the axis: 0, one step, two steps, ... up to the end.
std::vector<int> mapTimeMarks(int seconds);

// The problem a click at `t` seconds in map row `row` picks: among the
// problems of that row, those without spans and those with a span within
// two seconds of t; the highest score wins, the earlier one on a tie. -1 none.
int mapPick(const lt::ProblemReport& report, int row, float t);

// The list scroll that brings a block starting `offset` px into the list
// 10 px under the list's top, never past the end of the content.
float scrollToShow(float offset, float contentHeight, float listHeight);

} // namespace lt::ui
