// Helper programs on a POSIX system, for the backends that can start them
// (the desktop's and the headless one): spawned without a shell, fed their
// input through a pipe, their output read without waiting, ended with
// SIGKILL and reaped without the game's thread waiting on them.
#pragma once

#include "platform/platform.h"

// What StartHelper, ReadHelper and EndHelper do on such a system.
int StartHelperProgram(const char* path, const char* const* args, const char* input, int inputSize);
int ReadHelperProgram(int helper, char* buffer, int size);
int EndHelperProgram(int helper);
// Every helper still running is stopped and reaped (at shut-down).
void EndAllHelperPrograms();
