// RunChild: fork, limits in the child, then exec; the parent feeds its
// input, reads its output and keeps the deadline.
#include "server/sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace exchange {

namespace {

// No sockets at all: the child has no business with a network. Any other
// call goes through.
bool ForbidSockets() {
  // Jump offsets count from the next instruction, so one added in between changes them. The
  // architecture is checked first because call numbers differ between architectures. A match on
  // socket skips 2 and one on io_uring_setup skips 1, both landing on the EPERM return. io_uring
  // is refused because its rings can open sockets without the socket call.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  // Without privileges the kernel accepts a filter only after no_new_privs is set, so the order of
  // the two calls counts.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// With a null attribute, size 0 and the version flag, the call creates nothing and returns the ABI
// version, or -1 where Landlock is missing or switched off.
int LandlockAbi() {
  return static_cast<int>(
      syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION));
}

constexpr uint64_t ReadAccess = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t ExecuteAccess = ReadAccess | LANDLOCK_ACCESS_FS_EXECUTE;
constexpr uint64_t AllAccess =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;

void Allow(int ruleset, const char* path, uint64_t access) {
  int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  struct landlock_path_beneath_attr rule = {access, fd};
  syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  close(fd);
}

// The child reads the system's libraries, the program and what it is
// given, and writes only in its own folder.
void KeepToFiles(const std::string& program, const std::string& workDir,
                 const std::vector<std::string>& readable) {
  if (LandlockAbi() < 1) return;
  struct landlock_ruleset_attr attr = {AllAccess};
  int ruleset = static_cast<int>(syscall(__NR_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) return;
  for (const char* system : {"/usr", "/lib", "/lib64", "/etc/ld.so.cache", "/proc/self"})
    Allow(ruleset, system, ExecuteAccess);
  Allow(ruleset, "/dev/null", ReadAccess | LANDLOCK_ACCESS_FS_WRITE_FILE);
  Allow(ruleset, "/dev/urandom", ReadAccess);
  Allow(ruleset, program.c_str(), ExecuteAccess);
  for (const std::string& folder : readable) Allow(ruleset, folder.c_str(), ExecuteAccess);
  Allow(ruleset, workDir.c_str(), AllAccess);
  syscall(__NR_landlock_restrict_self, ruleset, 0);
  close(ruleset);
}

// AddressSanitizer reserves terabytes of address space for its shadow, so a
// sanitizer build (the test suite's second run) cannot limit it; the other
// limits stand.
constexpr bool AddressSanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

void Limit(int resource, rlim_t value) {
  struct rlimit limit = {value, value};
  setrlimit(resource, &limit);
}

[[noreturn]] void BecomeChild(const std::vector<std::string>& argv, const std::string& workDir,
                              const ChildLimits& limits, int in, int out, int err) {
  // The child leads a process group of its own, numbered by its pid, which is what the kill(-pid)
  // in RunChild aims at.
  setsid();
  // If the parent dies, the kernel kills the child too, so it does not run on without its
  // deadline.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Copies made by dup2 lack the close-on-exec flag, so 0, 1 and 2 survive execve while the pipe
  // ends do not.
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  syscall(__NR_close_range, 3, ~0u, 0);
  if (chdir(workDir.c_str()) != 0) _exit(126);
  // The soft CPU limit sends SIGXCPU, the hard one a second later SIGKILL.
  struct rlimit cpu = {static_cast<rlim_t>(limits.cpuSeconds),
                       static_cast<rlim_t>(limits.cpuSeconds + 1)};
  setrlimit(RLIMIT_CPU, &cpu);
  if (!AddressSanitized()) Limit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes));
  // RunServer ignores SIGXFSZ, and an ignored signal stays ignored across exec, so a write past
  // this size fails with EFBIG unless the program sets the signal itself.
  Limit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.fileBytes));
  Limit(RLIMIT_NOFILE, 64);
  Limit(RLIMIT_CORE, 0);
  KeepToFiles(argv[0], workDir, limits.readable);
  if (!ForbidSockets()) _exit(126);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char* const environment[] = {const_cast<char*>("LANG=C"), nullptr};
  execve(argv[0].c_str(), args.data(), environment);
  // Reached only if execve failed. _exit skips the exit handlers and the buffers copied from the
  // server.
  _exit(127);
}

}  // namespace

bool FileLimitsAvailable() { return LandlockAbi() >= 1; }

// Feeds the input and collects both outputs in one poll loop, then kills the group and reaps the
// child. A failed pipe or fork returns early, with started still false and the descriptors closed.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& workDir,
                     const std::string& input, const ChildLimits& limits) {
  ChildResult result;
  const auto start = std::chrono::steady_clock::now();
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) BecomeChild(argv, workDir, limits, in[0], out[1], err[1]);
  // The parent must drop its copies of the child's ends: with out[1] or err[1] open here, the
  // reads would never see the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(in[1]), close(out[0]), close(err[0]);
    return result;
  }
  result.started = true;
  // A blocking write could wait on a full pipe while the child waits for its output to be read,
  // and neither would move.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  int toChild = in[1];
  if (input.empty()) {
    close(toChild);
    toChild = -1;
  }
  int fromChild[2] = {out[0], err[0]};
  const auto deadline = start + std::chrono::seconds(limits.wallSeconds);
  char chunk[8192];
  // Runs until both outputs are closed, by the child and by whatever inherited them, or until the
  // deadline.
  while (fromChild[0] >= 0 || fromChild[1] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      break;
    }
    struct pollfd fds[3];
    int n = 0;
    for (int f : fromChild)
      if (f >= 0) fds[n++] = {f, POLLIN, 0};
    if (toChild >= 0) fds[n++] = {toChild, POLLOUT, 0};
    if (poll(fds, n, static_cast<int>(std::min<int64_t>(left.count(), 1000))) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < n; i++) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == toChild) {
        ssize_t sent = write(toChild, input.data() + written, input.size() - written);
        if (sent > 0) written += static_cast<size_t>(sent);
        // A child that closed its input gives EPIPE; the rest is counted as written so that the
        // pipe is closed below and not polled again.
        if (sent < 0 && errno != EAGAIN) written = input.size();
        if (written >= input.size()) {
          close(toChild);
          toChild = -1;
        }
        continue;
      }
      const bool isOut = fds[i].fd == fromChild[0];
      ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        close(fds[i].fd);
        fromChild[isOut ? 0 : 1] = -1;
        continue;
      }
      std::string& into = isOut ? result.out : result.err;
      // Output beyond the limit is still read but dropped, so the child does not block on a full
      // pipe. With a limit of 1048576 and 1048000 held, a chunk of 8192 adds 576 bytes.
      if (into.size() < limits.outputBytes)
        into.append(chunk, std::min(static_cast<size_t>(got), limits.outputBytes - into.size()));
    }
  }
  if (toChild >= 0) close(toChild);
  for (int f : fromChild)
    if (f >= 0) close(f);
  kill(-pid, SIGKILL);  // its whole group: nothing it started lives on
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// The order of the tests matters: a timeout comes first because it too ends in SIGKILL, sent by
// RunChild.
std::string ChildResult::Trouble(const ChildLimits& limits) const {
  if (!started) return "the verification could not be started";
  if (timedOut)
    return "it took longer than the " + std::to_string(limits.wallSeconds) +
           " s a verification may take";
  // SIGKILL is put down to the processor limit only when the run lasted at least cpuSeconds on the
  // clock: with a limit of 60, one after 5 s falls to the next case.
  if (signal == SIGXCPU || (signal == SIGKILL && seconds >= limits.cpuSeconds))
    return "it used more than the " + std::to_string(limits.cpuSeconds) +
           " s of processor time a verification may use";
  if (signal != 0)
    return "the verification ended with signal " + std::to_string(signal) +
           " (it may have asked for more than the " + std::to_string(limits.memoryBytes >> 20) +
           " MB a verification may have)";
  // BecomeChild leaves with 126 when its preparation fails and with 127 when execve does. Other
  // exit codes, zero or not, give an empty text.
  if (exitCode == 127 || exitCode == 126) return "the verification program could not be run";
  return "";
}

}  // namespace exchange
