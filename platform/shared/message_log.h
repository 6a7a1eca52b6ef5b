// The on-screen message log the windowed backends draw over every frame:
// ScreenMessage's text, written to stderr too, split into lines, the last
// MessageLogLines kept, each cut to whole UTF-8 characters. Fixed tables.
#pragma once

#include <cstdarg>

constexpr int MessageLogLines = 24;
constexpr int MessageLogLineLength = 200;

// ScreenMessage's work: formats the text, adds it to the log and says it on
// stderr. -1 for a null format or a format that fails.
int LogScreenMessage(const char* format, va_list args);
// The lines to draw, oldest first: the finished ones, then the one still
// being written, if any.
int MessageLogShown();
const char* MessageLogLine(int index);
void ClearMessageLog();
