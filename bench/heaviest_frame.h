// The heaviest frame of play the tables allow, built directly in the game's
// globals: 100 enemies in play covering every move and fire pattern, all 200
// enemy shots and all 50 player shots in flight inside the view, every
// explosion slot running, and a stage full of tiles drawn from column 0.
#pragma once

// Every table except the image, sound and music handles, which keep what
// the caller loaded before (LoadAssets on the real platform) or are filled
// afterwards (AssignNumberedHandles on the headless one).
void BuildHeaviestFrame();

// Headless: every image and sound handle a distinct number.
void AssignNumberedHandles();
