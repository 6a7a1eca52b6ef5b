// The crew: worker processes forked from the tool, each reading requests
// from a pipe and writing answers to another, one at a time.
#include "tools/playtest/crew.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Forks a set of worker processes and trades one request and one answer with each over a pair of
// pipes. StartCrew builds the table of workers that the other functions share, and an empty table
// means the handler runs in the calling process. AskCrew and the memory count both go through
// Exchange, which writes a framed request to each worker and then collects the answers in table
// order, while Serve is the matching loop in the worker. StopCrew asks for peak memory first, then
// closes the pipes, which ends those loops, and reaps the processes.
enum Kind : uint32_t { KindWork = 1, KindPeak = 2 };

// Header sent as raw bytes ahead of the payload; size counts the payload alone. Both ends are
// forks of one program, so the layout agrees.
struct Frame {
  uint32_t kind;
  uint32_t size;
};

struct Worker {
  pid_t pid = -1;
  int toWorker = -1;    // the crew writes requests here
  int fromWorker = -1;  // and reads answers here
};

std::vector<Worker> crew;
CrewHandler crewHandler = nullptr;

[[noreturn]] void Fatal(const char* what) {
  std::fprintf(stderr, "a worker of the play-test tool %s; the check cannot go on\n", what);
  std::fflush(stderr);
  std::_Exit(70);
}

// A pipe may accept only part of the data, so this loops until all is written, retrying when a
// signal interrupts.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// End of file before the last byte counts as failure; that is how either side learns that the
// other has closed its end.
bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteFrame(int fd, uint32_t kind, const std::vector<uint8_t>& bytes) {
  const Frame frame = {kind, static_cast<uint32_t>(bytes.size())};
  return WriteAll(fd, &frame, sizeof frame) && WriteAll(fd, bytes.data(), bytes.size());
}

bool ReadFrame(int fd, Frame& frame, std::vector<uint8_t>& bytes) {
  if (!ReadAll(fd, &frame, sizeof frame)) return false;
  bytes.resize(frame.size);
  return ReadAll(fd, bytes.data(), bytes.size());
}

long PeakKilobytes() {
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

[[noreturn]] void Serve(int number, int workers, int in, int out) {
  Frame frame;
  std::vector<uint8_t> bytes;
  while (ReadFrame(in, frame, bytes)) {
    Message answer;
    if (frame.kind == KindPeak) {
      answer.Put(PeakKilobytes());
    } else {
      Message request(std::move(bytes));
      answer = crewHandler(number, workers, request);
    }
    if (!WriteFrame(out, KindWork, answer.Bytes())) break;
    bytes.clear();
  }
  std::_Exit(0);  // the crew was stopped: no exit handlers, no stdio of the tool's
}

// Writes to a worker that has gone away fail rather than raise SIGPIPE.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  // A blocked SIGPIPE stays pending, so it is consumed here before the old mask returns; otherwise
  // unblocking would deliver it.
  ~NoBrokenPipeSignal() {
    const struct timespec none = {0, 0};
    while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
};

// Needs a request for each worker. Writing them all before reading lets the workers run in
// parallel, and a worker reads its whole request before answering, so large messages don't leave
// both sides stuck writing.
std::vector<Message> Exchange(uint32_t kind, std::vector<Message>& requests) {
  std::vector<Message> answers(crew.size());
  {
    NoBrokenPipeSignal guard;
    for (size_t w = 0; w < crew.size(); w++) {
      if (!WriteFrame(crew[w].toWorker, kind, requests[w].Bytes())) Fatal("has gone away");
    }
  }
  Frame frame;
  std::vector<uint8_t> bytes;
  for (size_t w = 0; w < crew.size(); w++) {
    if (!ReadFrame(crew[w].fromWorker, frame, bytes)) Fatal("ended before it answered");
    answers[w] = Message(std::move(bytes));
    bytes = {};
  }
  return answers;
}

}  // namespace

void Message::Take(void* out, size_t size) {
  // Testing read_ first keeps the subtraction from wrapping. With 10 bytes held and 8 read, asking
  // for 4 fails because 2 < 4.
  if (read_ > bytes_.size() || bytes_.size() - read_ < size) Fatal("sent a message cut short");
  if (size > 0) std::memcpy(out, bytes_.data() + read_, size);
  read_ += size;
}

int MachineCores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return CPU_COUNT(&allowed);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

bool StartCrew(int jobs, CrewHandler handler) {
  StopCrew();
  crewHandler = handler;
  if (jobs <= 1) return true;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  for (int w = 0; w < jobs; w++) {
    int requests[2], answers[2];
    if (pipe2(requests, O_CLOEXEC) != 0) break;
    if (pipe2(answers, O_CLOEXEC) != 0) {
      close(requests[0]), close(requests[1]);
      break;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      for (int fd : {requests[0], requests[1], answers[0], answers[1]}) close(fd);
      break;
    }
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The death signal covers only a parent that dies after prctl, so this catches one that died
      // before it.
      if (getppid() != parent) std::_Exit(1);
      // An inherited write end would keep an earlier worker's request pipe open after the crew
      // closes its own.
      for (const Worker& other : crew) close(other.toWorker), close(other.fromWorker);
      close(requests[1]);
      close(answers[0]);
      dup2(STDERR_FILENO, STDOUT_FILENO);  // the tool's answers are its own
      Serve(w, jobs, requests[0], answers[1]);
    }
    close(requests[0]);
    // Leaves the worker as the sole writer, so its death shows as end of file in Exchange.
    close(answers[1]);
    crew.push_back({pid, requests[1], answers[0]});
  }
  if (static_cast<int>(crew.size()) == jobs) return true;
  StopCrew();
  crewHandler = handler;
  return false;
}

int CrewSize() { return crew.empty() ? 1 : static_cast<int>(crew.size()); }

std::vector<Message> AskCrew(std::vector<Message>& requests) {
  if (crew.empty()) {
    std::vector<Message> answers;
    answers.push_back(crewHandler(0, 1, requests[0]));
    return answers;
  }
  return Exchange(KindWork, requests);
}

long largestCrew = 0;  // kilobytes, of the crews stopped so far

long RunningCrewKilobytes() {
  if (crew.empty()) return 0;
  std::vector<Message> asks(crew.size());
  long total = 0;
  for (Message& answer : Exchange(KindPeak, asks)) total += answer.Get<long>();
  return total;
}

long CrewPeakKilobytes() { return std::max(largestCrew, RunningCrewKilobytes()); }

void StopCrew() {
  // Must come before the closes, since the workers report their peaks through these pipes.
  largestCrew = std::max(largestCrew, RunningCrewKilobytes());
  for (Worker& w : crew) {
    close(w.toWorker);
    close(w.fromWorker);
  }
  for (Worker& w : crew) {
    int status;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  crew.clear();
}
