// What the player typed, gathered between two TakeTypedText calls while the
// game asks for typing: every backend keeps it alike. Bounded: what does not
// fit is dropped a whole character at a time, never cut inside one.
#pragma once

constexpr int MaxTypedBytes = 256;

void SetTypedTextGathered(bool on);
bool TypedTextGathered();
// Adds UTF-8 text as a backend hears it; control characters and broken
// sequences are left out.
void AddTypedText(const char* text);
int TakeGatheredText(char* out, int size);
