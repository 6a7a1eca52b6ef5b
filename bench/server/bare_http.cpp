// spellrun_bare_http: the floor the exchange is measured against, the same
// HTTP stack (libmicrohttpd's event loops, as many as the exchange runs)
// answering every request with the same small JSON body, no database.
//
//   spellrun_bare_http PORT THREADS
#include <microhttpd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char body[] = "{\"stages\":[]}";

MHD_Result Answer(void*, MHD_Connection* connection, const char*, const char*, const char*,
                  const char*, size_t* uploadSize, void** context) {
  if (!*context) {
    *context = connection;
    return MHD_YES;
  }
  if (*uploadSize) {
    *uploadSize = 0;
    return MHD_YES;
  }
  MHD_Response* response = MHD_create_response_from_buffer(strlen(body), const_cast<char*>(body),
                                                           MHD_RESPMEM_PERSISTENT);
  MHD_add_response_header(response, "Content-Type", "application/json");
  MHD_Result queued = MHD_queue_response(connection, 200, response);
  MHD_destroy_response(response);
  return queued;
}

volatile sig_atomic_t stopping = 0;
void Stop(int) { stopping = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: spellrun_bare_http PORT THREADS\n");
    return 2;
  }
  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, static_cast<uint16_t>(atoi(argv[1])),
      nullptr, nullptr, Answer, nullptr, MHD_OPTION_THREAD_POOL_SIZE,
      static_cast<unsigned>(atoi(argv[2])), MHD_OPTION_CONNECTION_LIMIT, 4096u,
      MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u, MHD_OPTION_END);
  if (!daemon) {
    fprintf(stderr, "spellrun_bare_http: cannot listen on %s\n", argv[1]);
    return 1;
  }
  while (!stopping) pause();
  MHD_stop_daemon(daemon);
  return 0;
}
