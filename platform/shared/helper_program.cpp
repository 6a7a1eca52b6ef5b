// Helper programs (see helper_program.h). Each lives in a slot: its process,
// the read end of its output and, once it has been ended, whether it is
// still to be reaped. A killed helper that has not finished dying is reaped
// when it dies (SIGCHLD), so Escape in the editor never waits for a search's
// gigabyte to be unmapped, and no ended helper stays a zombie however long
// the game runs on without another.
#include "platform/shared/helper_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/shared/platform_rules.h"

extern char** environ;

namespace {

struct HelperSlot {
  pid_t pid;   // 0: the slot is free
  int output;  // read end of its standard output; -1 once closed
  bool ended;  // EndHelper was called: only reaping is left
  int status;  // once reaped
};

HelperSlot slots[MaxHelpers * 2];  // the live ones, and those killed but not yet reaped
// The ended helpers' processes, for the SIGCHLD handler to reap; 0 for none.
// A helper not ended is never reaped there: EndHelper reaps it for its status.
volatile sig_atomic_t dying[MaxHelpers * 2];

void ReapDying(int) {
  const int saved = errno;
  for (volatile sig_atomic_t& pid : dying) {
    if (pid > 0 && waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) != 0) pid = 0;
  }
  errno = saved;
}

void HandleChildren() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = ReapDying;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

void CloseOutput(HelperSlot& slot) {
  if (slot.output >= 0) close(slot.output);
  slot.output = -1;
}

// Reaps every ended helper that has died by now.
void ReapEnded() {
  for (int i = 0; i < static_cast<int>(sizeof slots / sizeof slots[0]); i++) {
    HelperSlot& slot = slots[i];
    if (slot.pid <= 0 || !slot.ended) continue;
    int waitStatus = 0;
    // Reaped by the handler already: its process id may be another's by now.
    pid_t got = dying[i] == 0 ? slot.pid : waitpid(slot.pid, &waitStatus, WNOHANG);
    if (got == slot.pid || (got < 0 && errno == ECHILD)) {
      dying[i] = 0;
      slot = HelperSlot{0, -1, false, 0};
    }
  }
}

int LiveCount() {
  int live = 0;
  for (const HelperSlot& slot : slots) live += slot.pid > 0 && !slot.ended;
  return live;
}

HelperSlot* SlotOf(int helper) {
  int index = HandleIndex(HandleHelper, helper, static_cast<int>(sizeof slots / sizeof slots[0]));
  if (index < 0 || slots[index].pid <= 0 || slots[index].ended) return nullptr;
  return &slots[index];
}

}  // namespace

int StartHelperProgram(const char* path, const char* const* args, const char* input,
                       int inputSize) {
  ReapEnded();
  if (!path || !*path || !args || !args[0] || inputSize < 0 || inputSize > MaxHelperInput ||
      (inputSize > 0 && !input) || LiveCount() >= MaxHelpers) {
    return -1;
  }
  int index = -1;
  for (int i = 0; i < static_cast<int>(sizeof slots / sizeof slots[0]) && index < 0; i++) {
    if (slots[i].pid == 0) index = i;
  }
  if (index < 0) return -1;
  HandleChildren();
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return -1;
  }
  // The whole input fits in the pipe, so writing it never waits on the helper.
  if (inputSize > 0 && fcntl(in[1], F_SETPIPE_SZ, inputSize) < inputSize) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The game ignores SIGPIPE; the helper gets the usual dispositions back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int failed =
      posix_spawn(&pid, path, &actions, &attributes, const_cast<char* const*>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  close(out[1]);
  if (failed != 0) {
    close(in[1]), close(out[0]);
    return -1;
  }
  HelperSlot& slot = slots[index];
  slot = HelperSlot{pid, out[0], false, -1};
  const bool fed = WriteWhole(in[1], input, inputSize);
  close(in[1]);
  fcntl(slot.output, F_SETFL, fcntl(slot.output, F_GETFL) | O_NONBLOCK);
  const int handle = MakeHandle(HandleHelper, index);
  if (!fed) {
    EndHelperProgram(handle);
    return -1;
  }
  return handle;
}

int ReadHelperProgram(int helper, char* buffer, int size) {
  ReapEnded();
  HelperSlot* slot = SlotOf(helper);
  if (!slot || slot->output < 0 || !buffer || size <= 0) return -1;
  for (;;) {
    ssize_t n = read(slot->output, buffer, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    CloseOutput(*slot);
    return -1;
  }
}

int EndHelperProgram(int helper) {
  ReapEnded();
  HelperSlot* slot = SlotOf(helper);
  if (!slot) return -1;
  // A helper whose output has closed is ending by itself: it gets a moment
  // to do so, so its own exit status is the one reported.
  const bool finishing = slot->output < 0;
  CloseOutput(*slot);
  int waitStatus = 0;
  pid_t got = waitpid(slot->pid, &waitStatus, WNOHANG);
  for (int tries = 0; finishing && got == 0 && tries < 100; tries++) {
    const timespec pause = {0, 2000000};
    nanosleep(&pause, nullptr);
    got = waitpid(slot->pid, &waitStatus, WNOHANG);
  }
  if (got == slot->pid) {
    *slot = HelperSlot{0, -1, false, 0};
    return StatusOf(waitStatus);
  }
  kill(slot->pid, SIGKILL);
  got = waitpid(slot->pid, &waitStatus, WNOHANG);
  if (got == slot->pid) {
    *slot = HelperSlot{0, -1, false, 0};
    return StatusOf(waitStatus);
  }
  // Dying: reaped by the SIGCHLD handler, or on a later call. The handler
  // may have missed a death before it was told of the process, so look once
  // more.
  slot->ended = true;
  dying[slot - slots] = slot->pid;
  ReapEnded();
  return 128 + SIGKILL;
}

void EndAllHelperPrograms() {
  for (HelperSlot& slot : slots) {
    if (slot.pid <= 0) continue;
    CloseOutput(slot);
    if (!slot.ended) kill(slot.pid, SIGKILL);
    int waitStatus = 0;
    while (waitpid(slot.pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    slot = HelperSlot{0, -1, false, 0};
  }
}
