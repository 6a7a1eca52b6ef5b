// The HTTP/1.1 side: libmicrohttpd's event loops (a slow, idle or half-open
// client costs a socket, never a thread), a bound on connections per
// address, a deadline and a size bound on reading each request, and a
// router of "GET /api/stages/{id}" patterns to handlers.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace exchange {

struct Request {
  std::string method, path, body;
  std::string address;  // of the client: the peer, or the proxy's X-Forwarded-For
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // names in lowercase
  std::vector<std::string> captures;           // the {…} parts of the route
  bool bodyTooLarge = false;
  std::string Header(const std::string& name) const;
  std::string Query(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string filePath;  // served from this file instead of body when set
};

using Handler = std::function<Response(const Request&)>;

struct HttpOptions {
  std::string address = "127.0.0.1";
  int port = 8417;
  int threads = 8;
  int connectionsPerAddress = 32;
  int connections = 4096;
  int idleSeconds = 15;                  // a connection that sends nothing this long is closed
  int requestSeconds = 20;               // reading one request (head and body) may take this long
  size_t bodyBytes = 1 << 20;            // larger bodies are refused unread (413)
  std::set<std::string> trustedProxies;  // whose X-Forwarded-For names the client
};

class HttpServer {
 public:
  explicit HttpServer(HttpOptions options);
  ~HttpServer();
  void Route(const std::string& method, const std::string& pattern, Handler handler);
  // Answers a GET that no route takes (the browser build at /).
  void Fallback(Handler handler);
  // Called once per request after it was answered, for the log and metrics.
  std::function<void(const Request&, const Response&, double seconds)> onAnswered;
  bool Start(std::string& error);
  void Stop();
  int Port() const { return port; }
  std::atomic<int64_t> refusedConnections{0};

  // Internal, for the library's callbacks.
  struct Pending;
  Response Dispatch(Request& request);
  bool AcceptFrom(const std::string& address);
  void Opened(const std::string& address);
  void Closed(const std::string& address);
  const HttpOptions& Options() const { return options; }

 private:
  struct Route_ {
    std::string method;
    std::vector<std::string> parts;
    Handler handler;
  };
  HttpOptions options;
  std::vector<Route_> routes;
  Handler fallback;
  void* daemon = nullptr;
  int port = 0;
  std::mutex countsMutex;
  std::map<std::string, int> connectionsOf;
};

// A JSON error body: {"error": "...", "reason": "..."}.
Response Error(int status, const std::string& error, const std::string& reason);
Response Json(int status, const std::string& body);

}  // namespace exchange
