// A crew of worker processes for the play-test tools: each is this process
// forked, with a headless game and game tables of its own, so the
// independent pieces of a check (the jittered copies of a plan, the 50
// playings) play on every core. The game's tables are plain globals, one set
// per process, so the workers are processes, not threads.
//
// Work goes out as a request per worker and comes back as an answer per
// worker, in the workers' order, so what a search makes of the answers never
// depends on which worker finished first. With one job there is no process:
// the requests are served here, by the same code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// Bytes to and from a worker: plain values and vectors of them, in order.
class Message {
 public:
  Message() = default;
  explicit Message(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  template <typename T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    const auto* b = reinterpret_cast<const uint8_t*>(&value);
    bytes_.insert(bytes_.end(), b, b + sizeof value);
  }
  template <typename T>
  void PutVector(const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    Put(static_cast<uint32_t>(values.size()));
    const auto* b = reinterpret_cast<const uint8_t*>(values.data());
    bytes_.insert(bytes_.end(), b, b + values.size() * sizeof(T));
  }
  void PutText(const std::string& text) {
    Put(static_cast<uint32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }

  template <typename T>
  T Get() {
    T value{};
    Take(&value, sizeof value);
    return value;
  }
  template <typename T>
  std::vector<T> GetVector() {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    std::vector<T> values(Get<uint32_t>());
    Take(values.data(), values.size() * sizeof(T));
    return values;
  }
  std::string GetText() {
    std::string text(Get<uint32_t>(), '\0');
    Take(text.data(), text.size());
    return text;
  }
  bool AtEnd() const { return read_ >= bytes_.size(); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Take(void* out, size_t size);
  std::vector<uint8_t> bytes_;
  size_t read_ = 0;
};

// What a worker does with a request: `worker` is its number, from 0.
using CrewHandler = Message (*)(int worker, int workers, Message& request);

// The cores this process may run on (taskset, cgroups), the default number
// of jobs.
int MachineCores();

// Starts `jobs` workers (none for 1) that serve requests with `handler`
// until StopCrew. A crew that is running is stopped first. False when the
// processes cannot be made; the work is then served here, one job.
bool StartCrew(int jobs, CrewHandler handler);
int CrewSize();  // 1 when no crew is running
// Sends requests[w] to worker w and returns their answers, in that order.
// A worker that dies ends this process with a message.
std::vector<Message> AskCrew(std::vector<Message>& requests);
// The workers' peak resident memory, in kilobytes, summed over a crew: the
// largest of the crews started so far (0 without any).
long CrewPeakKilobytes();
void StopCrew();
