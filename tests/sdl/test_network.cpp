// The desktop's network operation (libcurl on its own thread) against a
// real HTTP server this test starts on 127.0.0.1: answers of every kind come
// whole and in time, bodies and keys go out as given, deadlines and the
// answer's size bound hold, and a forgotten request frees its place.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// The server, its thread and its port are static, so one server answers the whole suite. The
// handlers keep no state between requests, so the tests may run in any order.
class NetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new httplib::Server;
    server->Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("stage files", "text/plain");
    });
    server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("{\"error\":\"no such stage\"}", "application/json");
    });
    server->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_content(req.get_header_value("Authorization") + "|" +
                          req.get_header_value("Content-Type") + "|" + req.body,
                      "text/plain");
    });
    // Answers after 1500 ms. The deadline test wants its requests over within 1400, so a client
    // that waited for this answer would fail there.
    server->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("late", "text/plain");
    });
    server->Get("/exactly", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(MaxNetAnswer, 'x'), "text/plain");
    });
    server->Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(MaxNetAnswer + 1, 'x'), "text/plain");
    });
    // Chunked, so no length warns beforehand: the bound holds as it reads.
    server->Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      // The provider never tells the sink it is done, so the stream has no end of its own. It
      // stops when a write fails, once the client has closed the connection.
      res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, 'y');
        return sink.write(block.data(), block.size());
      });
    });
    // Binding comes before the thread starts, so the port the system picked is known to the tests.
    // listen_after_bind blocks until stop, hence a thread of its own.
    port = server->bind_to_any_port("127.0.0.1");
    thread = new std::thread([] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  static void TearDownTestSuite() {
    PlatformEnd();  // first: the connections it keeps open would hold the server
    // stop makes listen_after_bind return; without it join would wait for ever. The server is
    // deleted after the join because its thread uses it until then.
    server->stop();
    thread->join();
    delete thread;
    delete server;
  }

  static std::string Url(const char* path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  // Polls as the game does, once a pass, until the request is done.
  static int Await(int request, int withinMs = 10000) {
    // A request that never ends gives NetPending back after withinMs, so the caller's comparison
    // fails instead of the test hanging.
    const auto end = Clock::now() + std::chrono::milliseconds(withinMs);
    int status = NetPending;
    while ((status = NetRequestStatus(request)) == NetPending && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return status;
  }

  static std::string Answer(int request) {
    int size = 0;
    const char* body = NetAnswer(request, &size);
    return std::string(body, size);
  }

  static httplib::Server* server;
  static std::thread* thread;
  static int port;
};
httplib::Server* NetworkTest::server;
std::thread* NetworkTest::thread;
int NetworkTest::port;

TEST_F(NetworkTest, AnswersComeWholeWithTheirStatus) {
  // The sizes are byte counts: "stage files" is 11 and the JSON error text 25. An answer over the
  // bound reports NetTooLarge and leaves nothing to read, not even a first part.
  struct {
    const char* path;
    int status;
    size_t size;
  } cases[] = {
      {"/text", 200, 11},
      {"/missing", 404, 25},
      {"/exactly", 200, static_cast<size_t>(MaxNetAnswer)},
      {"/huge", NetTooLarge, 0},
      {"/endless", NetTooLarge, 0},
  };
  for (const auto& c : cases) {
    const int request = StartNetRequest("GET", Url(c.path).c_str(), nullptr, nullptr, 0, 10000);
    ASSERT_GT(request, 0) << c.path;
    EXPECT_EQ(Await(request), c.status) << c.path;
    EXPECT_EQ(Answer(request).size(), c.size) << c.path;
    EndNetRequest(request);
  }
}

TEST_F(NetworkTest, ABodyAndAKeyGoOutAsGiven) {
  const std::string body = "{\"title\":\"Cliffs\",\"bytes\":\"\\u0000\"}";
  const int request = StartNetRequest("POST", Url("/echo").c_str(), "k3y_-A", body.data(),
                                      static_cast<int>(body.size()), 5000);
  ASSERT_GT(request, 0);
  EXPECT_EQ(Await(request), 201);
  // The key is given bare and goes out with "Bearer " in front; the content type is JSON although
  // the test names none.
  EXPECT_EQ(Answer(request), "Bearer k3y_-A|application/json|" + body);
  EndNetRequest(request);
}

TEST_F(NetworkTest, NothingListeningOrTooSlowEndsByTheDeadline) {
  // A port with nothing behind it: bound, then let go.
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address lets the system choose a port, and getsockname then tells which.
  // The socket never listens, so after close a connection to that port is refused.
  ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(socketFd);
  const int freePort = ntohs(address.sin_port);
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(freePort) + "/";
  const auto start = Clock::now();
  const int refused = StartNetRequest("GET", nowhere.c_str(), nullptr, nullptr, 0, 5000);
  // Both requests start before either is awaited, so their waits overlap and the 1400 ms bound
  // covers the two together.
  const int slow = StartNetRequest("GET", Url("/slow").c_str(), nullptr, nullptr, 0, 300);
  EXPECT_EQ(Await(refused), NetUnreachable);
  EXPECT_EQ(Await(slow), NetTimedOut);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1400)) << "the deadline was not kept";
  EndNetRequest(refused);
  EndNetRequest(slow);
}

TEST_F(NetworkTest, AtMostSoManyAtOnceAndAForgottenOneFreesItsPlace) {
  int requests[MaxNetRequests];
  // The slow address keeps these requests pending while the loop fills the places, so that the
  // extra start below finds none free.
  for (int& request : requests) {
    request = StartNetRequest("GET", Url("/slow").c_str(), nullptr, nullptr, 0, 5000);
    ASSERT_GT(request, 0);
    EXPECT_EQ(NetRequestStatus(request), NetPending);
  }
  EXPECT_EQ(StartNetRequest("GET", Url("/text").c_str(), nullptr, nullptr, 0, 5000), NetRefused);
  EndNetRequest(requests[0]);
  EXPECT_EQ(NetRequestStatus(requests[0]), NetRefused) << "a forgotten request is unknown";
  // Its place comes back once the network thread has let it go.
  int next = NetRefused;
  const auto end = Clock::now() + std::chrono::seconds(5);
  // EndNetRequest need not free the place at once, so NetRefused may come back for a while and is
  // retried; the five seconds keep a lost place from hanging the test.
  while ((next = StartNetRequest("GET", Url("/text").c_str(), nullptr, nullptr, 0, 5000)) ==
             NetRefused &&
         Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(next, 0);
  EXPECT_EQ(Await(next), 200);
  EXPECT_EQ(Answer(next), "stage files") << "the slot's old request wrote nothing into it";
  EndNetRequest(next);
  for (int i = 1; i < MaxNetRequests; i++) EndNetRequest(requests[i]);
}

}  // namespace
