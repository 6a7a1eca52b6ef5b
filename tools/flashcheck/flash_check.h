// Whether a run of pictures flashes in a way that can harm a player with
// photosensitive epilepsy: more than three flashes in any one second over a
// quarter of the screen.
//
// A transition is a change of at least a tenth of the largest relative
// luminance (0.1 of 1.0) in one direction, whether it comes in one picture
// or builds up over several, where the darker side is below 0.8; a flash is
// a pair of opposing transitions. The screen is looked at in cells of 2 x 2
// pixels, each with its own run of changes; a picture in which cells making
// up at least a quarter of the screen complete a transition in the same
// direction is a transition of the screen. Transitions of the screen in the
// same direction one after another count as one. More than six of them (more
// than three flashes) within any 60 pictures (a second at 60 passes a
// second) fail.
//
// Pure: pictures come in as RGB bytes, and nothing but the figures below
// comes out.
#pragma once

#include <cstdint>
#include <vector>

struct FlashLimits {
  double transition = 0.1;     // of the relative luminance, 0..1
  double darkerBelow = 0.8;    // a change between two brighter shades is no flash
  double screenShare = 0.25;   // of the screen's cells changing at once
  int picturesPerSecond = 60;  // the window transitions are counted over
  int mostFlashes = 3;         // a second may hold this many, no more
};

struct FlashCheck {
  FlashLimits limits;
  int width = 0, height = 0;  // in cells
  int pictures = 0;
  std::vector<float> luminance;   // each cell's in the last picture
  std::vector<float> from;        // where its run of changes in one direction began
  std::vector<int8_t> direction;  // that run's: 1 brighter, -1 darker, 0 none yet
  std::vector<int> transitions;   // pictures of the screen's transitions still in the window
  std::vector<uint8_t> last;  // the last picture's bytes: cells that kept theirs kept their light
  int lastDirection = 0;
  // The findings so far.
  int mostTransitionsInASecond = 0;
  int worstPicture = -1;    // where the window with the most of them ended
  double largestShare = 0;  // of the screen that completed a transition in one picture
  int largestSharePicture = -1;
  double largestShareBelow = 0;  // the same, of the pictures short of a screen's transition
};

// For pictures of width x height pixels.
void StartFlashCheck(FlashCheck* check, int width, int height, const FlashLimits& limits = {});
// One picture: 8-bit red, green and blue per pixel, rows `pitch` bytes apart.
void AddPicture(FlashCheck* check, const uint8_t* rgb, int pitch);
// The same of a picture of 32-bit pixels 0xXXRRGGBB (SDL's ARGB8888 and
// RGB888, as a software renderer draws), rows `pitch` bytes apart.
void AddPicture32(FlashCheck* check, const uint32_t* pixels, int pitch);
int MostFlashesInASecond(const FlashCheck& check);  // whole pairs of transitions
bool FlashCheckPassed(const FlashCheck& check);

// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(int red, int green, int blue);
