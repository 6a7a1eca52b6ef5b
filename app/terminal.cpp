// What the program's entry says on a terminal: composed, then every byte of
// it from outside (an argument, a path, a file's text, a catalog's
// translation) through the platform's one escaping function.
#include <cstdarg>
#include <cstdio>

#include "app/app.h"
#include "platform/platform.h"

void PrintOnTerminal(FILE* to, const char* format, ...) {
  char text[16 * 1024], shown[64 * 1024];  // on the stack: no state of the game
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  if (length >= static_cast<int>(sizeof text)) length = static_cast<int>(sizeof text) - 1;
  EscapeForTerminal(text, length, shown, sizeof shown, true);
  fputs(shown, to);
  // Said at once, even where stdout is a pipe or a page that reads the
  // program's words as soon as main returns.
  fflush(to);
}
