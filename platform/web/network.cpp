// The browser's network: fetch, from js/network.js. The page's glue runs a
// request and writes its answer straight into the slot's fixed buffer here,
// then its status, so the game only ever looks at a number; a request the
// game forgets is aborted, and a late answer of it is dropped by the glue.
#include <cstring>

#include "platform/platform.h"
#include "platform/shared/platform_rules.h"
#include "platform/web/internal.h"

namespace {

struct WebNetSlot {
  bool used;
  volatile int32_t status;  // written by the glue: NetPending until the answer is whole
  volatile int32_t size;
  char answer[MaxNetAnswer];
};
WebNetSlot slots[MaxNetRequests];

int SlotOf(int request) {
  const int index = HandleIndex(HandleNet, request, MaxNetRequests);
  return index >= 0 && slots[index].used ? index : -1;
}

}  // namespace

int StartNetRequest(const char* method, const char* url, const char* bearerKey, const char* body,
                    int bodySize, int timeoutMs) {
  if (!NetRequestAcceptable(method, url, bearerKey, body, bodySize)) return NetRefused;
  for (int i = 0; i < MaxNetRequests; i++) {
    WebNetSlot& slot = slots[i];
    if (slot.used) continue;
    slot.used = true;
    slot.status = NetPending;
    slot.size = 0;
    web_net_start(i, method, url, bearerKey ? bearerKey : "", body, bodySize,
                  NetDeadlineMs(timeoutMs), slot.answer, MaxNetAnswer, &slot.status, &slot.size);
    return MakeHandle(HandleNet, i);
  }
  return NetRefused;
}

int NetRequestStatus(int request) {
  const int index = SlotOf(request);
  return index < 0 ? NetRefused : slots[index].status;
}

const char* NetAnswer(int request, int* size) {
  *size = 0;
  if (NetRequestStatus(request) <= 0) return "";
  *size = slots[SlotOf(request)].size;
  return slots[SlotOf(request)].answer;
}

void EndNetRequest(int request) {
  const int index = SlotOf(request);
  if (index < 0) return;
  web_net_forget(index);
  slots[index].used = false;
}

int ProgramOrigin(char* out, int size) { return web_page_origin(out, size); }

void KeepPlayerFiles() { web_keep_files(); }
