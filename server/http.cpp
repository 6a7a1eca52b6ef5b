// HttpServer over libmicrohttpd.
#include "server/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace exchange {

// Takes requests from libmicrohttpd, gathers each body, picks a handler by method and path, and
// sends back the handler's Response. OnRequest is called several times per request and keeps its
// progress in a Pending until OnCompleted frees it; the last call builds a Request, passes it to
// Dispatch and queues the answer through Send. Apart from that, OnAccept, Opened and Closed share
// a count of open connections per address, guarded by countsMutex because library threads call
// them. Dispatch reads the routes without a lock, so Route and Fallback belong before Start.
std::string Request::Header(const std::string& name) const {
  auto found = headers.find(name);
  return found == headers.end() ? "" : found->second;
}

std::string Request::Query(const std::string& name) const {
  auto found = query.find(name);
  return found == query.end() ? "" : found->second;
}

Response Json(int status, const std::string& body) {
  Response r;
  r.status = status;
  r.body = body;
  return r;
}

namespace {

// Quotes text as a JSON string. Bytes are taken as unsigned so that those of UTF-8 sequences, 0x80
// and up, compare above 0x20 and pass through unchanged; as signed chars they would be negative
// and be escaped as controls.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Gives the numeric text of a socket address without its port, so connections from one host share
// one key. A null address or another family gives an empty string.
std::string AddressOf(const struct sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (!address) return "";
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

// Cuts a path at its slashes and drops empty pieces, so "/a//b/" gives "a" and "b", and "/" gives
// nothing. Patterns and request paths both go through here, which is why doubled or trailing
// slashes make no difference to matching.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

MHD_Result CollectValue(void* context, enum MHD_ValueKind, const char* key, const char* value) {
  auto& into = *static_cast<std::map<std::string, std::string>*>(context);
  std::string name = key ? key : "";
  // An argument without a value is stored as an empty string, and a repeated name keeps the value
  // seen last.
  into[name] = value ? value : "";
  return MHD_YES;
}

MHD_Result CollectHeader(void* context, enum MHD_ValueKind, const char* key, const char* value) {
  auto& into = *static_cast<std::map<std::string, std::string>*>(context);
  std::string name = key ? key : "";
  // Header names arrive in whatever case the client used. They are stored in lower case, so
  // Request::Header must be asked with a lower-case name, as OnRequest does for x-forwarded-for.
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  into[name] = value ? value : "";
  return MHD_YES;
}

MHD_Result Send(MHD_Connection* connection, const Response& r) {
  MHD_Response* response = nullptr;
  if (!r.filePath.empty()) {
    int fd = open(r.filePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      // The response now owns the descriptor and closes it when destroyed. Only the branch below,
      // for something that is not a regular file, has to close it here.
      response = MHD_create_response_from_fd(static_cast<uint64_t>(st.st_size), fd);
    } else if (fd >= 0) {
      close(fd);
    }
  }
  // Reached for plain bodies and also when the file could not be used. The library sends after
  // this function has returned and the caller's Response is gone, hence the copy.
  if (!response)
    response = MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()),
                                               MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", r.type.c_str());
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  // Any page may use the API: a player's key travels in a header the page
  // sets itself, never in a cookie, so no origin gains anything it was not given.
  MHD_add_response_header(response, "Access-Control-Allow-Origin", "*");
  for (const auto& [name, value] : r.headers)
    MHD_add_response_header(response, name.c_str(), value.c_str());
  MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(r.status), response);
  // Gives up only this function's reference; a queued response is kept alive by the library until
  // it has been sent.
  MHD_destroy_response(response);
  return queued;
}

}  // namespace

Response Error(int status, const std::string& error, const std::string& reason) {
  return Json(status,
              "{\"error\":" + JsonString(error) + ",\"reason\":" + JsonString(reason) + "}");
}

// What is remembered about one request between the library's calls to OnRequest. The steady clock
// keeps the deadline and the measured time unaffected by changes to the system clock.
struct HttpServer::Pending {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::string body;
  bool tooLarge = false;
  bool answered = false;
};

namespace {

HttpServer* ServerOf(void* context) { return static_cast<HttpServer*>(context); }

std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return info ? AddressOf(info->client_addr) : "";
}

// The library calls this first with the headers alone, then with each piece of the body, then with
// an upload size of zero once the body is complete. A null request context marks the first call.
// Returning MHD_NO closes the connection without an answer.
MHD_Result OnRequest(void* context, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char* upload, size_t* uploadSize, void** requestContext) {
  HttpServer& server = *ServerOf(context);
  auto* pending = static_cast<HttpServer::Pending*>(*requestContext);
  if (!pending) {
    pending = new HttpServer::Pending;
    *requestContext = pending;
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
    // A declared length over the limit marks the request before any body is stored. A chunked body
    // declares none, so the running size is checked below as well.
    if (length && strtoull(length, nullptr, 10) > server.Options().bodyBytes) {
      pending->tooLarge = true;
    }
    return MHD_YES;
  }
  const auto waited = std::chrono::steady_clock::now() - pending->start;
  if (*uploadSize > 0) {
    // A body that trickles in past the deadline ends the connection.
    if (waited > std::chrono::seconds(server.Options().requestSeconds)) return MHD_NO;
    // With a limit of 100 bytes, 60 held and 40 arriving are kept; one byte more drops the whole
    // body. Later pieces are still consumed and discarded, so the request reaches Dispatch and can
    // be answered with 413. Setting the upload size to zero tells the library that the piece was
    // taken.
    if (!pending->tooLarge && pending->body.size() + *uploadSize <= server.Options().bodyBytes) {
      pending->body.append(upload, *uploadSize);
    } else {
      pending->tooLarge = true;
      pending->body.clear();
    }
    *uploadSize = 0;
    return MHD_YES;
  }
  if (pending->answered) return MHD_YES;
  pending->answered = true;
  Request request;
  request.method = method ? method : "";
  request.path = url ? url : "/";
  request.body = std::move(pending->body);
  request.bodyTooLarge = pending->tooLarge;
  MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectValue, &request.query);
  MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &request.headers);
  request.address = ClientAddress(connection);
  // The header counts only when the connection itself comes from a listed proxy; from anyone else
  // it is ignored, since a client can write what it likes there.
  if (server.Options().trustedProxies.count(request.address)) {
    // The proxy appends the client it saw: the last address is the one to trust.
    std::string forwarded = request.Header("x-forwarded-for");
    size_t comma = forwarded.rfind(',');
    // From "a, b" this takes " b", and the loop below strips the space. An empty or overlong
    // result leaves the proxy's own address in place.
    std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.erase(0, 1);
    if (!last.empty() && last.size() < 64) request.address = last;
  }
  const Response response = server.Dispatch(request);
  // Counted from the first call, so the time includes receiving the body. Dispatch has filled in
  // the captures by now, and onAnswered sees them.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pending->start).count();
  if (server.onAnswered) server.onAnswered(request, response, seconds);
  return Send(connection, response);
}

// Called when a request ends, whether answered or broken off, so the Pending is freed here and
// nowhere else. Deleting null is harmless if none was made.
void OnCompleted(void*, MHD_Connection*, void** requestContext, enum MHD_RequestTerminationCode) {
  delete static_cast<HttpServer::Pending*>(*requestContext);
  *requestContext = nullptr;
}

MHD_Result OnAccept(void* context, const struct sockaddr* address, socklen_t) {
  return ServerOf(context)->AcceptFrom(AddressOf(address)) ? MHD_YES : MHD_NO;
}

void OnConnection(void* context, MHD_Connection* connection, void** socketContext,
                  enum MHD_ConnectionNotificationCode code) {
  HttpServer& server = *ServerOf(context);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    // The address is kept with the socket so that Closed lowers exactly the count that Opened
    // raised.
    auto* address = new std::string(ClientAddress(connection));
    *socketContext = address;
    server.Opened(*address);
  } else if (code == MHD_CONNECTION_NOTIFY_CLOSED && *socketContext) {
    auto* address = static_cast<std::string*>(*socketContext);
    server.Closed(*address);
    delete address;
    *socketContext = nullptr;
  }
}

void OnLibraryError(void*, const char*, va_list) {
  // Its messages are about single connections (a peer gone, a bad request
  // line); the request log says what matters.
}

}  // namespace

HttpServer::HttpServer(HttpOptions o) : options(std::move(o)) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Route(const std::string& method, const std::string& pattern, Handler handler) {
  routes.push_back({method, Split(pattern), std::move(handler)});
}

void HttpServer::Fallback(Handler handler) { fallback = std::move(handler); }

// Tries the routes in the order they were added, and the first with a fitting path and method
// wins. A fixed pattern that a "{...}" pattern would also match must therefore be added before it.
Response HttpServer::Dispatch(Request& request) {
  const std::vector<std::string> parts = Split(request.path);
  bool pathKnown = false;
  for (const Route_& route : routes) {
    if (route.parts.size() != parts.size()) continue;
    std::vector<std::string> captures;
    bool match = true;
    for (size_t i = 0; i < parts.size() && match; i++) {
      const std::string& want = route.parts[i];
      if (want.size() > 1 && want.front() == '{' && want.back() == '}') {
        // A part in braces matches any one path part. Captures are stored by position, not by
        // name: "/a/{x}/b/{y}" on "/a/1/b/2" gives "1" and "2".
        captures.push_back(parts[i]);
      } else {
        match = want == parts[i];
      }
    }
    if (!match) continue;
    pathKnown = true;
    // A browser's preflight is answered for any path that has a route, whatever the route's
    // method, without running its handler.
    if (request.method == "OPTIONS") {
      Response preflight;
      preflight.status = 204;
      preflight.headers = {{"Access-Control-Allow-Methods", "GET, POST, DELETE"},
                           {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                           {"Access-Control-Max-Age", "86400"}};
      return preflight;
    }
    // HEAD is served by the GET handler; the library leaves out the body when sending.
    if (route.method != request.method && !(route.method == "GET" && request.method == "HEAD"))
      continue;
    request.captures = std::move(captures);
    if (request.bodyTooLarge)
      return Error(
          413, "too large",
          "a request body may hold at most " + std::to_string(options.bodyBytes) + " bytes");
    return route.handler(request);
  }
  // A path known under another method gets 405 here, so the fallback sees only paths that no route
  // matches.
  if (pathKnown) return Error(405, "method not allowed", request.method + " is not served here");
  if (fallback && (request.method == "GET" || request.method == "HEAD")) return fallback(request);
  return Error(404, "not found", "no such resource");
}

// Decides before the connection is counted: with a limit of 2, an address holding one connection
// gets a second, and the third is refused. Listed proxies are exempt because many clients share
// their address.
bool HttpServer::AcceptFrom(const std::string& address) {
  if (options.trustedProxies.count(address)) return true;
  std::lock_guard<std::mutex> lock(countsMutex);
  auto found = connectionsOf.find(address);
  if (found == connectionsOf.end() || found->second < options.connectionsPerAddress) return true;
  refusedConnections++;
  return false;
}

void HttpServer::Opened(const std::string& address) {
  std::lock_guard<std::mutex> lock(countsMutex);
  connectionsOf[address]++;
}

void HttpServer::Closed(const std::string& address) {
  std::lock_guard<std::mutex> lock(countsMutex);
  auto found = connectionsOf.find(address);
  // Erasing at zero keeps the map to addresses with open connections, instead of growing with
  // every address ever seen.
  if (found != connectionsOf.end() && --found->second <= 0) connectionsOf.erase(found);
}

// The listening address must be numeric, IPv4 or IPv6; host names are not looked up. On failure it
// returns false with the reason in error.
bool HttpServer::Start(std::string& error) {
  struct sockaddr_in6 address6 = {};
  struct sockaddr_in address4 = {};
  struct sockaddr* address = nullptr;
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
  if (inet_pton(AF_INET, options.address.c_str(), &address4.sin_addr) == 1) {
    address4.sin_family = AF_INET;
    address4.sin_port = htons(static_cast<uint16_t>(options.port));
    address = reinterpret_cast<sockaddr*>(&address4);
  } else if (inet_pton(AF_INET6, options.address.c_str(), &address6.sin6_addr) == 1) {
    address6.sin6_family = AF_INET6;
    address6.sin6_port = htons(static_cast<uint16_t>(options.port));
    address = reinterpret_cast<sockaddr*>(&address6);
    flags |= MHD_USE_IPv6;
  } else {
    error = "not an address to listen on: " + options.address;
    return false;
  }
  // A pool of threads runs the callbacks, so handlers may run at the same time, and a slow one
  // holds up the other connections on its thread. They all receive this object as context, so it
  // must stay in place until Stop.
  daemon = MHD_start_daemon(
      flags, static_cast<uint16_t>(options.port), OnAccept, this, OnRequest, this,
      MHD_OPTION_SOCK_ADDR, address, MHD_OPTION_THREAD_POOL_SIZE,
      static_cast<unsigned>(options.threads), MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(options.connections), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(options.idleSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      static_cast<size_t>(64 * 1024), MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
      MHD_OPTION_NOTIFY_COMPLETED, OnCompleted, this, MHD_OPTION_NOTIFY_CONNECTION, OnConnection,
      this, MHD_OPTION_EXTERNAL_LOGGER, OnLibraryError, this, MHD_OPTION_END);
  if (!daemon) {
    error = "cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " +
            strerror(errno);
    return false;
  }
  const MHD_DaemonInfo* info =
      MHD_get_daemon_info(static_cast<MHD_Daemon*>(daemon), MHD_DAEMON_INFO_BIND_PORT);
  // Reads back the port actually bound, which differs from the option when that is 0 and the
  // system picks one.
  port = info ? info->port : options.port;
  return true;
}

// Stopping waits for the library's threads, so no callback uses the object afterwards. Clearing
// the pointer lets the destructor call this again after an explicit stop.
void HttpServer::Stop() {
  if (daemon) MHD_stop_daemon(static_cast<MHD_Daemon*>(daemon));
  daemon = nullptr;
}

}  // namespace exchange
