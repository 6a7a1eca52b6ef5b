// The platform's lines on stderr, each "spellrun: ...". Nothing here floods:
// a line repeated back to back is printed once and counted, and a library's
// messages (SDL, the synthesizer) are printed once per distinct text and then
// only counted. Safe to call from any thread. The game never includes this.
#pragma once

// One line; a trailing line break in the text is dropped.
void StderrLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A message of a library, e.g. LibraryLine("fluidsynth", text).
void LibraryLine(const char* library, const char* text);

// Prints the counts still owed (repeats of the last line, library messages
// seen again). Called at shut-down.
void FlushStderrLines();

// Lets a library that writes its own errors straight to stderr (libpng does)
// say them into a buffer instead, while one file is being decoded.
void BeginStderrCapture();
// Ends the capture; `out` gets what was written, as one line.
void EndStderrCapture(char* out, int outSize);
