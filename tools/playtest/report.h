// The fairness check's input and its report, apart from the searches: what
// spellrun-fairness takes as a stage pair (and why it refuses anything
// else), and where in the stage it places the end of an attempt, so every
// mark it sends the editor lies inside the stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The fairness check's input: a stage pair in the stage files' format, the
// tiles' rows then the enemies' (2 x StageCells values, each a whole number
// followed by a comma or a line feed; comment lines anywhere). False, with
// the reason, for anything else; `grids` then holds what was read.
constexpr size_t FairnessMaxInput = 1 << 20;
bool ReadStagePair(const std::string& text, std::vector<int32_t>& grids, std::string& why);

// How the end of an attempt is placed: where it was, or, for a fall below
// the stage or over a column with no ground under the player, at the edge
// the jump left from (the lowest floor of the nearest column at or left of
// the fall that has one, where the wizard would stand), or, with no such
// floor, on the bottom row where it fell. Reads tileGrid.
enum class Placed { Inside, AtTheEdge, AtTheBottom };
Placed PlaceInStage(float x, float y, float* placeX, float* placeY);
// What stopped an attempt, told from its place: the search's words, or for
// a fall the pit's columns and the edge.
std::string WhyStopped(const std::string& searchSays, float x, float placeX, float placeY,
                       Placed placed);
