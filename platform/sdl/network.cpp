// The desktop's network: libcurl, on a thread of its own, so the game's
// thread never waits on a connection or a slow answer. The game's thread
// fills a request's slot and hands it over; the network thread runs every
// handed-over request at once (a curl multi handle), writes the answer into
// the slot's fixed buffer and hands the slot back. A slot belongs to one
// side at a time (its phase, under a lock that is held only to change
// phases), so neither reads what the other writes. The thread starts with
// the first request: a game that asks for none starts nothing.
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/sdl/internal.h"
#include "platform/shared/platform_rules.h"

namespace {

// Free: the game's, unused. Queued: the game handed it over. Running: the
// network thread's. Done: the game's again, with its answer.
enum Phase { PhaseFree, PhaseQueued, PhaseRunning, PhaseDone };

struct NetSlot {
  Phase phase;
  bool cancel;  // the game forgot it while the network thread had it
  // The request, written by the game's thread before it is queued.
  char method[8];
  char url[MaxNetUrl + 1];
  char authorization[MaxNetKey + 32];
  char body[MaxNetRequestBody];
  int bodySize;
  int deadlineMs;
  // The answer, written by the network thread while it runs.
  CURL* easy;
  curl_slist* headers;
  char answer[MaxNetAnswer];
  int answerSize;
  bool tooLarge;
  int status;
};

NetSlot slots[MaxNetRequests];
std::mutex phases;  // guards every slot's phase and cancel
CURLM* multi;
std::thread worker;
std::atomic<bool> stopping{false};
bool started;

size_t TakeAnswer(char* data, size_t size, size_t count, void* context) {
  NetSlot* slot = static_cast<NetSlot*>(context);
  const size_t bytes = size * count;
  if (bytes > static_cast<size_t>(MaxNetAnswer - slot->answerSize)) {
    slot->tooLarge = true;
    return 0;  // ends the transfer
  }
  memcpy(slot->answer + slot->answerSize, data, bytes);
  slot->answerSize += static_cast<int>(bytes);
  return bytes;
}

void Begin(NetSlot* slot) {
  slot->answerSize = 0;
  slot->tooLarge = false;
  slot->status = NetUnreachable;
  slot->easy = curl_easy_init();
  if (!slot->easy) return;
  CURL* easy = slot->easy;
  curl_easy_setopt(easy, CURLOPT_URL, slot->url);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(slot->deadlineMs));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(slot->deadlineMs < 5000 ? slot->deadlineMs : 5000));
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxNetAnswer));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "spellrun");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, TakeAnswer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, slot);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, slot);
  slot->headers = curl_slist_append(nullptr, "Accept: application/json");
  slot->headers = curl_slist_append(slot->headers, "Expect:");
  if (slot->authorization[0]) slot->headers = curl_slist_append(slot->headers, slot->authorization);
  if (strcmp(slot->method, "GET") != 0) {
    slot->headers = curl_slist_append(slot->headers, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, slot->method);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, slot->body);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(slot->bodySize));
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, slot->headers);
  curl_multi_add_handle(multi, easy);
}

void Forget(NetSlot* slot) {
  if (slot->easy) {
    curl_multi_remove_handle(multi, slot->easy);
    curl_easy_cleanup(slot->easy);
  }
  curl_slist_free_all(slot->headers);
  slot->easy = nullptr;
  slot->headers = nullptr;
}

int StatusOf(NetSlot* slot, CURLcode result) {
  if (slot->tooLarge || result == CURLE_FILESIZE_EXCEEDED) return NetTooLarge;
  if (result == CURLE_OPERATION_TIMEDOUT) return NetTimedOut;
  if (result != CURLE_OK) return NetUnreachable;
  long code = 0;
  curl_easy_getinfo(slot->easy, CURLINFO_RESPONSE_CODE, &code);
  return code >= 100 && code <= 599 ? static_cast<int>(code) : NetUnreachable;
}

// Takes what the game handed over or forgot.
void TakeRequests() {
  std::lock_guard<std::mutex> lock(phases);
  for (NetSlot& slot : slots) {
    if (slot.cancel && (slot.phase == PhaseQueued || slot.phase == PhaseRunning)) {
      Forget(&slot);
      slot.cancel = false;
      slot.phase = PhaseFree;
    } else if (slot.phase == PhaseQueued) {
      Begin(&slot);
      slot.phase = slot.easy ? PhaseRunning : PhaseDone;
    }
  }
}

void GiveBackFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    NetSlot* slot = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&slot));
    if (!slot) continue;
    const int status = StatusOf(slot, message->data.result);
    Forget(slot);
    std::lock_guard<std::mutex> lock(phases);
    slot->status = status;
    if (status <= 0) slot->answerSize = 0;
    if (slot->cancel) {
      slot->cancel = false;
      slot->phase = PhaseFree;
    } else {
      slot->phase = PhaseDone;
    }
  }
}

void RunNetwork() {
  while (!stopping.load()) {
    TakeRequests();
    int running = 0;
    curl_multi_perform(multi, &running);
    GiveBackFinished();
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  for (NetSlot& slot : slots) Forget(&slot);
}

bool Start() {
  if (started) return multi != nullptr;
  started = true;
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
  multi = curl_multi_init();
  if (!multi) return false;
  stopping = false;
  worker = std::thread(RunNetwork);
  return true;
}

int SlotOf(int request) { return HandleIndex(HandleNet, request, MaxNetRequests); }

}  // namespace

int StartNetRequest(const char* method, const char* url, const char* bearerKey, const char* body,
                    int bodySize, int timeoutMs) {
  if (!NetRequestAcceptable(method, url, bearerKey, body, bodySize)) return NetRefused;
  if (!Start()) return NetRefused;
  std::lock_guard<std::mutex> lock(phases);
  for (int i = 0; i < MaxNetRequests; i++) {
    NetSlot& slot = slots[i];
    if (slot.phase != PhaseFree) continue;
    snprintf(slot.method, sizeof slot.method, "%s", method);
    snprintf(slot.url, sizeof slot.url, "%s", url);
    slot.authorization[0] = '\0';
    if (bearerKey && bearerKey[0])
      snprintf(slot.authorization, sizeof slot.authorization, "Authorization: Bearer %s",
               bearerKey);
    if (bodySize > 0) memcpy(slot.body, body, bodySize);
    slot.bodySize = bodySize;
    slot.deadlineMs = NetDeadlineMs(timeoutMs);
    slot.cancel = false;
    slot.answerSize = 0;
    slot.phase = PhaseQueued;
    curl_multi_wakeup(multi);
    return MakeHandle(HandleNet, i);
  }
  return NetRefused;
}

int NetRequestStatus(int request) {
  const int index = SlotOf(request);
  if (index < 0) return NetRefused;
  std::lock_guard<std::mutex> lock(phases);
  const NetSlot& slot = slots[index];
  if (slot.phase == PhaseFree || slot.cancel) return NetRefused;
  return slot.phase == PhaseDone ? slot.status : NetPending;
}

const char* NetAnswer(int request, int* size) {
  *size = 0;
  if (NetRequestStatus(request) <= 0) return "";
  const NetSlot& slot = slots[SlotOf(request)];
  *size = slot.answerSize;
  return slot.answer;
}

void EndNetRequest(int request) {
  const int index = SlotOf(request);
  if (index < 0) return;
  std::lock_guard<std::mutex> lock(phases);
  NetSlot& slot = slots[index];
  if (slot.phase == PhaseDone) {
    slot.phase = PhaseFree;
  } else if (slot.phase == PhaseQueued || slot.phase == PhaseRunning) {
    slot.cancel = true;
    curl_multi_wakeup(multi);
  }
}

void NetworkEnd() {
  if (!started) return;
  if (multi) {
    stopping = true;
    curl_multi_wakeup(multi);
    worker.join();
    curl_multi_cleanup(multi);
    multi = nullptr;
  }
  curl_global_cleanup();
  for (NetSlot& slot : slots) {
    slot.phase = PhaseFree;
    slot.cancel = false;
  }
  started = false;
}

int ProgramOrigin(char* out, int size) {
  if (size > 0) out[0] = '\0';
  return 0;
}

// The desktop writes the player's files to disk as they are written.
void KeepPlayerFiles() {}
