/*
 * Runs an HTTP server that plays the middleware for tests: it records requests, can spoil an
 * answer with a queued fault, and otherwise checks the signature and calls the matching route's
 * handler. A request passes from the connection loop to serve(), which matches, records and takes
 * a fault, then to answer(), then through the caching rules and a writer. Faults, records,
 * counters and the stopping flag share one mutex, and one condition variable announces both
 * finished requests and the stop. The constructor installs the routes; start() and stop() exclude
 * each other and can be repeated.
 */
#include "sim/Middleware.h"

#include "sim/CachePolicy.h"
#include "sim/HttpCaching.h"
#include "sim/HttpLibrary.h"
#include "sim/OAuth.h"
#include "sim/PushChannel.h"
#include "sim/Streams.h"
#include "sim/Routes.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <strings.h>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace lumidor::sim {

using nlohmann::json;

// ---------------------------------------------------------------------------
// RecordedRequest

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
  for (const auto& entry : headers) {
    if (equalsIgnoringCase(entry.first, name)) return true;
  }
  return false;
}

std::multimap<std::string, std::string> RecordedRequest::queryParams() const {
  std::multimap<std::string, std::string> out;
  for (auto& pair : parseFormPairs(query)) out.insert(std::move(pair));
  return out;
}

std::multimap<std::string, std::string> RecordedRequest::formParams() const {
  // The body is parsed as form fields whatever its Content-Type says; serve() by contrast asks
  // isFormBody() before it adds body fields to a request's params.
  std::multimap<std::string, std::string> out;
  for (auto& pair : parseFormPairs(body)) out.insert(std::move(pair));
  return out;
}

// ---------------------------------------------------------------------------

namespace {

bool hasHeader(const Response& out, const char* header) {
  return std::any_of(out.headers.begin(), out.headers.end(),
                     [header](const auto& h) { return strcasecmp(h.first.c_str(), header) == 0; });
}

// A route that sets its own caching headers keeps them.
bool answersOwnValidators(const Response& out) {
  return hasHeader(out, "Cache-Control") || hasHeader(out, "Last-Modified") || hasHeader(out, "ETag");
}

// Members that are not strings are left out. An unreadable file or broken JSON throws with the
// file's name in the message, and since Impl builds its route table from this, the Middleware
// constructor then throws.
std::map<std::string, std::string> readEndpoints(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  json values;
  try {
    values = json::parse(in);
  } catch (const json::exception& e) {
    throw std::runtime_error(file + ": " + e.what());
  }
  std::map<std::string, std::string> endpoints;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (it.value().is_string()) endpoints[it.key()] = it.value().get<std::string>();
  }
  return endpoints;
}

// Headers the server library adds to a request on its own.
bool addedByServer(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

bool isFormBody(const Request& r) {
  // A prefix test, because a charset may follow, as in "application/x-www-form-urlencoded;
  // charset=UTF-8". The media type itself is compared with its case.
  return r.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

// What a handler may do to the connection it answers on.
struct Connection {
  bool drop = false;  // close without writing anything more
  // Set for an answer that waits for a slow client rather than giving up
  // after the write timeout: whether to go on waiting (the middleware has
  // not stopped). A client that closed ends the wait at once.
  std::function<bool()> keepWaiting;
};
// The library hands a handler no access to its connection, so the connection loop leaves it here
// for the time of one process_request() call. Thread-local, as each worker serves one connection
// at a time; null outside that call, where dropCurrentConnection() does nothing.
thread_local Connection* tlConnection = nullptr;

void dropCurrentConnection() {
  if (tlConnection) tlConnection->drop = true;
}

std::string addressText(const sockaddr_storage& address, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  return text;
}

// True when poll() reports something within the time, which includes a hang-up or an error: the
// recv() or send() that follows then finds out. 0 seconds and 100000 microseconds make 100 ms. A
// signal restarts the wait with its full length.
bool waitFor(int sock, short events, time_t seconds, time_t microseconds) {
  pollfd p{sock, events, 0};
  const int ms = static_cast<int>(seconds * 1000 + microseconds / 1000);
  int r;
  do {
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// One accepted connection. It stops writing once its handler drops the
// connection, so the client sees the close without any answer.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, time_t readSec, time_t readUsec, time_t writeSec, time_t writeUsec,
                   const Connection& connection)
      : sock_(sock), readSec_(readSec), readUsec_(readUsec), writeSec_(writeSec), writeUsec_(writeUsec),
        connection_(connection) {}

  bool is_readable() const override { return waitFor(sock_, POLLIN, readSec_, readUsec_); }
  bool is_writable() const override {
    // A dropped connection refuses before any wait, so write() returns -1 and the library's
    // attempt to send the handler's answer puts nothing on the wire.
    if (connection_.drop) return false;
    if (!connection_.keepWaiting) return waitFor(sock_, POLLOUT, writeSec_, writeUsec_);
    // Waits in steps of 100 ms and asks keepWaiting() after each, so a stop is noticed within
    // about one step even if the client reads nothing.
    while (!waitFor(sock_, POLLOUT, 0, 100000)) {
      if (!connection_.keepWaiting()) return false;
    }
    return true;
  }

  ssize_t read(char* ptr, size_t size) override {
    // Buffered bytes go first to keep the stream in order. With the buffer empty, a large read
    // (4096 bytes or more) goes straight into the caller's memory; a smaller one fills the buffer,
    // so that parsing a head byte by byte does not cost a system call per byte.
    if (bufferStart_ < bufferEnd_) return takeBuffered(ptr, size);
    if (!is_readable()) return -1;
    if (size >= sizeof buffer_) return receive(ptr, size);
    const ssize_t n = receive(buffer_, sizeof buffer_);
    if (n <= 0) return n;
    bufferStart_ = 0;
    bufferEnd_ = static_cast<size_t>(n);
    return takeBuffered(ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
      // SIGPIPE, which by default ends the process. Less than `size` may be sent; the returned
      // count tells the caller how much went out.
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) ip = addressText(address, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) ip = addressText(address, port);
  }

  socket_t socket() const override { return sock_; }

 private:
  ssize_t receive(char* ptr, size_t size) {
    ssize_t n;
    do {
      n = ::recv(sock_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  ssize_t takeBuffered(char* ptr, size_t size) {
    const size_t n = std::min(size, bufferEnd_ - bufferStart_);
    std::memcpy(ptr, buffer_ + bufferStart_, n);
    bufferStart_ += n;
    return static_cast<ssize_t>(n);
  }

  int sock_;
  time_t readSec_, readUsec_, writeSec_, writeUsec_;
  // A reference, since handlers set `drop` and `keepWaiting` while this stream is in use;
  // process_and_close_socket() declares the Connection first so that it outlives the stream.
  const Connection& connection_;
  char buffer_[4096];
  size_t bufferStart_ = 0;
  size_t bufferEnd_ = 0;
};

// The server library's own connection loop, with two changes: a handler can
// drop its connection without answering, and idle kept-alive connections end
// as soon as the server stops instead of after their keep-alive timeout.
class Server final : public httplib::Server {
 public:
  // The library listens with a queue of 5 connections not yet accepted. The
  // app's parallel fetches open more at once; the kernel then drops the
  // extra handshakes and each client waits out a retransmission, a whole
  // second. A real middleware's server keeps a queue of hundreds.
  void widenListenQueue() {
    // Calling listen() again on a listening socket only changes its queue length. This has to come
    // after the bind, when the library has its socket.
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
  }

 private:
  // Runs on a worker for as long as the connection lives and owns the socket: each way out of the
  // loop reaches the shutdown and close at the end.
  bool process_and_close_socket(socket_t sock) override {
    bool ok = false;
    {
      Connection connection;
      ConnectionStream stream(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                              write_timeout_usec_, connection);
      // With keep_alive_max_count_ at 3, `left` runs 3, 2, 1, and the third request is processed
      // with left == 1, which tells the library that the connection closes after it.
      for (size_t left = keep_alive_max_count_; left > 0 && nextRequestArrives(sock); --left) {
        bool closed = false;
        // Cleared per request, so that an answer which waits for slow clients does not lift the
        // write timeout from those after it.
        connection.keepWaiting = nullptr;
        tlConnection = &connection;
        ok = process_request(stream, left == 1, closed, nullptr);
        tlConnection = nullptr;
        if (!ok || closed || connection.drop) break;
      }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // Polls in slices of 10 ms and looks at svr_sock_ between them, which the library's stop() sets
  // to INVALID_SOCKET; one long poll would hold up the stop for the whole keep-alive time. False
  // means the connection ends: stopped, timed out or failed.
  bool nextRequestArrives(socket_t sock) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
      pollfd p{sock, POLLIN, 0};
      const int r = ::poll(&p, 1, 10);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
    return false;
  }
};

// Builds the answer for the kinds that serve() does not handle itself. A status of 400 or more
// with no body gets the usual error form, so a plain 503 yields JSON with the General code, while
// a plain 200 yields an empty 200.
Response faultAnswer(const Fault& fault) {
  switch (fault.kind) {
    case Fault::Kind::ErrorBody:
      return Response::error(fault.status, fault.errorCode, fault.errorMessage, fault.exceptionMessage);
    case Fault::Kind::Malformed:
      // Cut off inside a string, so it cannot be parsed, though the announced length matches what
      // is sent: only the JSON is broken, unlike a Truncated answer.
      return Response::text("{\"list\":[{\"id\":1,\"name\":\"Cut of", "application/json;charset=UTF-8");
    default:
      break;
  }
  if (fault.body.empty() && fault.status >= 400) {
    return Response::error(fault.status, ErrorCode::General, "Service temporarily unavailable",
                           "Simulated failure with status " + std::to_string(fault.status));
  }
  Response r = Response::empty(fault.status);
  r.body = fault.body;
  r.contentType = fault.contentType.empty() && !fault.body.empty() ? "text/plain" : fault.contentType;
  r.headers.insert(r.headers.end(), fault.headers.begin(), fault.headers.end());
  return r;
}

void writeAnswer(const Response& out, httplib::Response& res) {
  res.status = out.status;
  for (const auto& [name, value] : out.headers) res.set_header(name, value);
  // An answer with neither body nor type, such as a 304 from HttpCaching, sets no content, so no
  // Content-Type goes out with it.
  if (!out.body.empty() || !out.contentType.empty()) {
    res.set_content(out.body, out.contentType.empty() ? "application/octet-stream" : out.contentType);
  }
}

// Announces the whole body but sends half of it; returning false from the
// provider makes the library close the connection there.
void writeTruncated(const Response& out, httplib::Response& res) {
  res.status = out.status;
  for (const auto& [name, value] : out.headers) res.set_header(name, value);
  // Shared with the provider, because the library calls it after the handler has returned and
  // `out` is gone. An empty body becomes "{}" so that there is something to cut: 2 bytes
  // announced, 1 sent.
  auto body = std::make_shared<std::string>(out.body.empty() ? std::string("{}") : out.body);
  res.set_content_provider(body->size(),
                           out.contentType.empty() ? "application/octet-stream" : out.contentType,
                           [body](size_t, size_t, httplib::DataSink& sink) {
                             sink.write(body->data(), body->size() / 2);
                             return false;
                           });
}

// Announces half the body and sends all of it: what follows the announced
// length is left on the connection, where the next answer would be read.
void writeOverlong(const Response& out, httplib::Response& res) {
  res.status = out.status;
  for (const auto& [name, value] : out.headers) res.set_header(name, value);
  auto body = std::make_shared<std::string>(out.body.empty() ? std::string("{}") : out.body);
  // A body of 10 bytes is announced as 5 and sent as 10.
  res.set_content_provider(body->size() / 2,
                           out.contentType.empty() ? "application/octet-stream" : out.contentType,
                           [body](size_t offset, size_t, httplib::DataSink& sink) {
                             if (offset > 0) return true;
                             return sink.write(body->data(), body->size());
                           });
}

// A valid JSON body of `fault.size` bytes, made piece by piece as it is
// written: tens of megabytes built and copied whole took longer than a
// request's timeout under ThreadSanitizer, and a client that refuses the
// body stops reading long before its end.
void writeOversized(const Fault& fault, httplib::Response& res) {
  static constexpr std::string_view kHead = "{\"list\":[],\"padding\":\"";
  static constexpr std::string_view kEnd = "\"}";
  // Not smaller than the frame itself: 22 bytes of head and 2 of end. For a size of 100, offsets 0
  // to 21 carry the head, 98 and 99 the end, and the rest is "x".
  const std::size_t size = std::max(fault.size, kHead.size() + kEnd.size());
  res.status = 200;
  res.set_content_provider(size, "application/json;charset=UTF-8",
                           [size](size_t offset, size_t length, httplib::DataSink& sink) {
                             // At most 64 KiB per call; the library calls again with the new
                             // offset. Each byte is worked out from its absolute offset, so the
                             // head and the end come out right however the pieces fall.
                             std::string piece(std::min<std::size_t>(length, 64 * 1024), 'x');
                             for (std::size_t i = 0; i < piece.size(); ++i) {
                               const std::size_t at = offset + i;
                               if (at < kHead.size()) piece[i] = kHead[at];
                               else if (at >= size - kEnd.size()) piece[i] = kEnd[at - (size - kEnd.size())];
                             }
                             return sink.write(piece.data(), piece.size());
                           });
}

}  // namespace

// ---------------------------------------------------------------------------

struct Middleware::Impl {
  // Members are initialised in the order they are declared: `options` first, so that the catalogue
  // and the route table can read their paths from it after `o` has been moved away.
  explicit Impl(Options o)
      : options(std::move(o)), catalogue(options.dataDir), routes(readEndpoints(options.configurationFile)) {}

  // `method` "*" fits all methods; `target` is an exact path, a route's name or its template, as
  // targets() compares them.
  struct FaultEntry {
    std::string method;
    std::string target;
    Fault fault;
  };
  // Held by shared_ptr, because serve() keeps its entry until the answer is decided, while
  // clearRequests() may empty the list meanwhile.
  struct Entry {
    RecordedRequest request;
    std::string pattern;  // template of the route that took it
    bool finished = false;
  };

  Options options;
  Catalogue catalogue;
  RouteTable routes;

  std::atomic<int> pinErrorStyle{static_cast<int>(PinErrorStyle::HtmlPage)};
  std::atomic<bool> nonceCheck{true};

  mutable std::mutex mutex;  // faults, records, stopping
  mutable std::condition_variable changed;
  std::vector<FaultEntry> faults;
  std::vector<std::shared_ptr<Entry>> records;
  bool stopping = false;
  std::map<std::string, size_t> hits;    // by route name and by template
  std::map<std::string, int> maxAges;    // caching switched per route by tests
  std::vector<nlohmann::json> guideProgrammes;  // under mutex
  HttpCaching caching;

  std::mutex lifecycle;  // start and stop
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<int> port{0};
  std::unique_ptr<Streams> streams;
  std::unique_ptr<PushChannel> pushChannel;  // destroyed first: its streams stop before the catalogue goes

  std::string baseUrl() const { return "http://" + options.host + ":" + std::to_string(port.load()); }

  void serve(const httplib::Request& req, httplib::Response& res);
  Response answer(Request& r, const RouteMatch& m);
  std::optional<Response> authorise(Request& r, const Route& route);
  std::optional<Response> checkPlaceholders(const Request& r);
  std::optional<Fault> takeFaultLocked(const Request& r, const Route* route);
  bool targets(const std::string& target, const std::string& path, const std::string& routeName,
               const Route* route) const;
  void finish(const std::shared_ptr<Entry>& entry, int status);
  bool sleepUnlessStopping(std::chrono::milliseconds delay);
  void writeDripped(const Response& out, const Fault& fault, httplib::Response& res);
};

// The whole answer announced, its body sent a few bytes at a time with a
// pause before each: the client sees steady progress that takes as long
// as the body's length says. A client that gives up, or a stopping
// middleware, ends it.
void Middleware::Impl::writeDripped(const Response& out, const Fault& fault, httplib::Response& res) {
  res.status = out.status;
  for (const auto& [name, value] : out.headers) res.set_header(name, value);
  auto body = std::make_shared<std::string>(out.body);
  // At least one byte per call, since a step of 0 would never get to the end. A 100-byte body with
  // steps of 10 and pauses of 200 ms takes ten pauses, about 2 seconds.
  const std::size_t step = std::max<std::size_t>(fault.dripBytes, 1);
  const auto every = fault.dripEvery;
  res.set_content_provider(body->size(), out.contentType.empty() ? "application/octet-stream" : out.contentType,
                           [this, body, step, every](size_t offset, size_t length, httplib::DataSink& sink) {
                             if (!sleepUnlessStopping(every)) return false;
                             const std::size_t n = std::min({step, length, body->size() - offset});
                             return sink.write(body->data() + offset, n);
                           });
}

void Middleware::Impl::serve(const httplib::Request& req, httplib::Response& res) {
  Request r;
  r.method = req.method;
  // The target as sent, because the library's req.path is already decoded and a signature covers
  // the encoded form. "/a%20b?x=1" becomes the path "/a%20b" and the query "x=1".
  const std::string& target = req.target.empty() ? req.path : req.target;
  const size_t mark = target.find('?');
  r.path = target.substr(0, mark);
  r.query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
  for (const auto& [name, value] : req.headers) {
    if (!addedByServer(name)) r.headers.emplace_back(name, value);
  }
  r.body = req.body;
  r.server = baseUrl();
  // Query and form fields share one multimap; for a name in both, the query's values come first,
  // as equal keys keep the order of insertion.
  for (auto& pair : parseFormPairs(r.query)) r.params.insert(std::move(pair));
  if (isFormBody(r)) {
    for (auto& pair : parseFormPairs(r.body)) r.params.insert(std::move(pair));
  }

  const RouteMatch match = routes.match(r.method, r.path);
  auto entry = std::make_shared<Entry>();
  entry->request = {r.method, r.path, r.query, r.headers, r.body, match.route ? match.route->name : "", 0};
  if (match.route) entry->pattern = match.route->pattern;
  bool stopped;
  std::optional<Fault> fault;
  {
    // Counted and given its fault in one step: a test that saw the request
    // arrive knows which fault it took.
    std::lock_guard lock(mutex);
    records.push_back(entry);
    if (match.route) {
      // A request can count under the route's name, the method with that name, the template and
      // the literal path. The comparisons keep keys with the same text from being counted twice:
      // when name, template and path are all equal, only the first two counters move.
      ++hits[match.route->name];
      ++hits[r.method + " " + match.route->name];
      if (match.route->pattern != match.route->name) ++hits[match.route->pattern];
      if (r.path != match.route->pattern && r.path != match.route->name) ++hits[r.path];
    }
    stopped = stopping;
    if (!stopped) fault = takeFaultLocked(r, match.route.get());
  }
  // A stopping middleware answers nothing more. A client whose held request
  // was just dropped sends it again at once, on a new connection or one it
  // kept alive; answered, that copy would pass a fault that still holds.
  if (stopped) {
    dropCurrentConnection();
    finish(entry, 0);
    return;
  }

  bool truncate = false;
  bool drip = false;
  bool overlong = false;
  bool invalidUtf8 = false;
  // Acted on as usual; what the client hears is the fault's (a Delay or a
  // Truncated answer then sends this very answer, acting once).
  std::optional<Response> carried;
  // The handler runs before any delay or hold, so its effects show while the client still waits,
  // and `carried` keeps its answer so that it does not run a second time below.
  if (fault && fault->carryOut) carried = answer(r, match);
  if (fault) {
    switch (fault->kind) {
      // Delay and Held only postpone: once the wait is over, the code after the switch sends the
      // normal answer. A stop during the wait drops the connection instead.
      case Fault::Kind::Delay:
        if (!sleepUnlessStopping(fault->delay)) {
          dropCurrentConnection();
          finish(entry, 0);
          return;
        }
        break;
      case Fault::Kind::Held: {
        // A Held fault without a gate holds nothing. Otherwise the gate is tried in steps of 50
        // ms, with a look at `stopping` after each; the mutex is taken only for that look, as
        // holding it while waiting would block all other requests.
        bool open = !fault->gate;
        while (!open) {
          open = fault->gate->waitFor(std::chrono::milliseconds(50));
          std::lock_guard lock(mutex);
          if (!open && stopping) break;
        }
        if (!open) {
          dropCurrentConnection();
          finish(entry, 0);
          return;
        }
        break;
      }
      case Fault::Kind::CloseConnection:
        // The result is ignored because both outcomes lead to the same closed connection; an open
        // gate or a stop ends the loop that follows.
        if (fault->delay.count() > 0) (void)sleepUnlessStopping(fault->delay);
        while (fault->gate && !fault->gate->waitFor(std::chrono::milliseconds(50))) {
          std::lock_guard lock(mutex);
          if (stopping) break;
        }
        dropCurrentConnection();
        finish(entry, 0);
        res.status = 500;
        return;
      // This kind and the next three only set a flag: the route runs as usual, and its answer is
      // altered or written differently after the caching rules.
      case Fault::Kind::Truncated:
        truncate = true;
        break;
      case Fault::Kind::Drip:
        drip = true;
        break;
      case Fault::Kind::Overlong:
        overlong = true;
        break;
      case Fault::Kind::InvalidUtf8:
        invalidUtf8 = true;
        break;
      case Fault::Kind::Redirect: {
        Response out = Response::empty(302);
        // Points back to the same address, so a client that follows it comes here again; with a
        // sticky fault it goes round until the client gives up.
        out.headers.emplace_back("Location", baseUrl() + r.path + (r.query.empty() ? "" : "?" + r.query));
        writeAnswer(out, res);
        finish(entry, out.status);
        return;
      }
      case Fault::Kind::Oversized:
        writeOversized(*fault, res);
        finish(entry, 200);
        return;
      case Fault::Kind::Endless:
        // Chunked, so no length tells the client what is coming; written
        // until the client closes the connection or the middleware stops. A
        // client slow to read is waited for: the body must reach its limit,
        // not end early as a lost connection.
        if (tlConnection) {
          // The provider below runs inside the same process_request() call, so this still applies
          // while the body is written; the connection loop clears it before the next request.
          tlConnection->keepWaiting = [this] {
            std::lock_guard lock(mutex);
            return !stopping;
          };
        }
        res.status = 200;
        res.set_chunked_content_provider("application/json;charset=UTF-8", [this](size_t offset, httplib::DataSink& sink) {
          {
            std::lock_guard lock(mutex);
            if (stopping) return false;
          }
          std::string piece(64 * 1024, 'x');
          if (offset == 0) piece.replace(0, 22, "{\"list\":[],\"padding\":\"");
          return sink.write(piece.data(), piece.size());
        });
        finish(entry, 200);
        return;
      default: {
        // An answer of the fault's own may come late too.
        if (fault->delay.count() > 0 && !sleepUnlessStopping(fault->delay)) {
          dropCurrentConnection();
          finish(entry, 0);
          return;
        }
        const Response out = faultAnswer(*fault);
        writeAnswer(out, res);
        finish(entry, out.status);
        return;
      }
    }
  }

  Response out = carried ? std::move(*carried) : answer(r, match);
  if (match.route) {
    int maxAge = match.route->options.maxAge;
    {
      std::lock_guard lock(mutex);
      // An age set through setMaxAge() under the route's name wins, then one under its template,
      // then the route's own. A route without one (below 0) falls back to the endpoint policy, and
      // only with endpoint caching on.
      if (auto it = maxAges.find(match.route->name); it != maxAges.end()) maxAge = it->second;
      else if (auto pit = maxAges.find(match.route->pattern); pit != maxAges.end()) maxAge = pit->second;
      else if (maxAge < 0 && options.endpointCaching) {
        const int policy = endpointMaxAge(match.route->name);
        // The policy's age applies only to an answer without caching headers of its own; with them
        // `maxAge` stays below 0 and HttpCaching::apply() does nothing, apart from the no-store
        // cases that follow.
        if (!answersOwnValidators(out)) {
          maxAge = policy;
        } else if (policy == kNoStore && !hasHeader(out, "Cache-Control")) {
          // Its validators stay for the client's own use; nothing is to be stored.
          maxAge = kNoStore;
        }
        // An error is never to be kept.
        if (policy != -1 && out.status != 200 && out.status != 304) maxAge = kNoStore;
      }
    }
    // no-store is added to GET answers only, and not over a Cache-Control the handler has set. In
    // the other branch apply() may turn the answer into a 304 without a body, so the writers have
    // to come after it.
    if (maxAge == kNoStore) {
      if (r.method == "GET" && !hasHeader(out, "Cache-Control")) out.headers.emplace_back("Cache-Control", "no-store");
    } else {
      caching.apply(r, maxAge, out);
    }
  }
  if (invalidUtf8) {
    // A lone continuation byte and a cut-off sequence: no reader may take
    // them for text.
    static const std::string kKey = "\"title\":\"";
    // Runs after the caching step, so the ETag belongs to the body without these bytes. The search
    // goes on from at + 1, past the key just handled. A title "A" gets the three bytes between its
    // opening quote and the A.
    for (std::size_t at = out.body.find(kKey); at != std::string::npos; at = out.body.find(kKey, at + 1)) {
      out.body.insert(at + kKey.size(), "\x80\xC3(");
    }
  }
  if (truncate) {
    writeTruncated(out, res);
  } else if (drip) {
    writeDripped(out, *fault, res);
  } else if (overlong) {
    writeOverlong(out, res);
  } else {
    writeAnswer(out, res);
  }
  // The library writes the answer only after this function returns, so a finished record means
  // that the answer is decided, not that the client has it.
  finish(entry, out.status);
}

Response Middleware::Impl::answer(Request& r, const RouteMatch& m) {
  if (!m.route) {
    if (m.otherMethodMatches) {
      return Response::error(405, ErrorCode::BadRequest, "Method not allowed",
                             r.method + " is not supported on " + r.path);
    }
    return Response::error(404, ErrorCode::NotFound, "Not found", "No resource at " + r.path);
  }
  const Route& route = *m.route;
  r.pathParams = m.pathParams;
  // The order of the checks decides which error a request with several problems gets: on a signed
  // route, a missing signature together with a wrong Accept gives 401, not 406. Placeholders come
  // later still, because checkPlaceholders() compares them with the session that authorise() fills
  // in.
  if (auto denied = authorise(r, route)) return *denied;
  if (route.options.versioned && r.header("Accept") != catalogue.mediaType()) {
    return Response::error(406, ErrorCode::NotAcceptable, "Not acceptable",
                           "Accept must be " + catalogue.mediaType() + ", was \"" + r.header("Accept") + "\"");
  }
  if (route.options.auth == Auth::AccessToken) {
    if (auto denied = checkPlaceholders(r)) return *denied;
  }
  // An exception derived from std::exception becomes a 500 with its text, so the client still gets
  // an answer when a handler throws one.
  try {
    return route.handler(r);
  } catch (const std::exception& e) {
    return Response::error(500, ErrorCode::General, "Internal server error", e.what());
  }
}

// Returns nothing when the request may go on and the refusal otherwise. Fills r.session only for
// access tokens, after all checks have passed.
std::optional<Response> Middleware::Impl::authorise(Request& r, const Route& route) {
  Auth auth = route.options.auth;
  if (auth == Auth::None) return std::nullopt;
  if (auth == Auth::AccessTokenIfSigned) {
    // Without a header the request goes on with no session; with one, it must pass as a full
    // access-token request, so a bad signature is refused rather than treated as anonymous.
    if (r.header("Authorization").empty()) return std::nullopt;
    auth = Auth::AccessToken;
  }
  auto refuse = [](int code, const std::string& message) {
    return Response::error(401, code, "Unauthorized", message);
  };
  const std::string header = r.header("Authorization");
  if (header.empty()) return refuse(ErrorCode::NotAuthorized, "Missing OAuth Authorization header");
  const auto params = parseOAuthHeader(header);
  if (!params) return refuse(ErrorCode::NotAuthorized, "Malformed OAuth Authorization header");
  if (oauthParam(*params, "oauth_signature_method") != "HMAC-SHA1") {
    return refuse(ErrorCode::NotAuthorized, "Signature method must be HMAC-SHA1");
  }
  const auto consumer = catalogue.consumer(oauthParam(*params, "oauth_consumer_key").value_or(""));
  if (!consumer) return refuse(ErrorCode::UnknownConsumer, "Unknown consumer key");

  const auto tokenKey = oauthParam(*params, "oauth_token");
  // The token's secret is the second half of the signing key. A Consumer route may be signed with
  // no token, which leaves it empty, or with a request or access token; a RequestToken route takes
  // request tokens only.
  std::string tokenSecret;
  std::optional<AccessToken> access;
  if (auth == Auth::AccessToken) {
    if (!tokenKey) return refuse(ErrorCode::NotAuthorized, "Missing access token");
    access = catalogue.accessToken(*tokenKey);
    if (!access) return refuse(ErrorCode::NotAuthorized, "Unknown access token");
    if (access->expired) return refuse(ErrorCode::TokenExpired, "Access token expired");
    tokenSecret = access->secret;
  } else if (auth == Auth::RequestToken || tokenKey) {
    if (!tokenKey) return refuse(ErrorCode::NotAuthorized, "Missing request token");
    if (const auto request = catalogue.requestToken(*tokenKey)) {
      tokenSecret = request->secret;
    } else if (const auto other = catalogue.accessToken(*tokenKey); other && auth == Auth::Consumer) {
      tokenSecret = other->secret;
    } else {
      return refuse(ErrorCode::NotAuthorized, "Unknown or expired request token");
    }
  }

  // The signature covers the address the client used, so its own Host header goes in; the
  // configured host and bound port stand in when there is none. A body takes part only when it is
  // a form, as OAuth 1.0 lays down.
  std::string host = r.header("Host");
  if (host.empty()) host = options.host + ":" + std::to_string(port.load());
  SignatureInput input{r.method, "http://" + host + r.path, r.query, isFormBody(r) ? r.body : std::string(),
                       *params, consumer->secret, tokenSecret};
  if (!verifySignature(input)) return refuse(ErrorCode::NotAuthorized, "Invalid OAuth signature");
  if (!timestampIsCurrent(*params)) return refuse(ErrorCode::NotAuthorized, "OAuth timestamp out of range");
  // Comes last, so a request refused for its signature or timestamp uses up no nonce. With the
  // check switched off, useNonce() is not called at all.
  if (nonceCheck && !catalogue.useNonce(consumer->key, tokenKey.value_or(""),
                                        oauthParam(*params, "oauth_timestamp").value_or(""),
                                        oauthParam(*params, "oauth_nonce").value_or(""))) {
    return refuse(ErrorCode::NotAuthorized, "OAuth nonce already used");
  }
  if (access) {
    r.session = Session{access->key, access->consumerKey, access->deviceUid,
                        access->profileId, access->regionId, access->householdId};
  }
  return std::nullopt;
}

std::optional<Response> Middleware::Impl::checkPlaceholders(const Request& r) {
  if (!r.session) return std::nullopt;
  if (r.pathParams.count("regionId")) {
    // 404 for a region that is not a number or not in the catalogue, 403 for a known one other
    // than the session's.
    const auto region = r.pathInt("regionId");
    if (!region || !catalogue.hasRegion(*region)) {
      return Response::error(404, ErrorCode::NotFound, "Unknown region",
                             "No region " + r.pathParams.at("regionId"));
    }
    if (*region != r.session->regionId) {
      return Response::error(403, ErrorCode::Forbidden, "Forbidden",
                             "Profile " + std::to_string(r.session->profileId) + " does not belong to region " +
                                 std::to_string(*region));
    }
  }
  if (r.pathParams.count("userId")) {
    const auto user = r.pathInt("userId");
    // Compared by household, so one profile may name another of the same subscriber. A placeholder
    // that is not a number gets the same 403.
    if (!user || catalogue.householdOfProfile(*user) != r.session->householdId) {
      return Response::error(403, ErrorCode::Forbidden, "Forbidden",
                             "User " + r.pathParams.at("userId") + " is not a profile of this subscriber");
    }
  }
  return std::nullopt;
}

bool Middleware::Impl::targets(const std::string& target, const std::string& path, const std::string& routeName,
                               const Route* route) const {
  if (target == path) return true;
  if (!routeName.empty() && target == routeName) return true;
  return route && target == route->pattern;
}

// Call with `mutex` held. Faults are tried in the order they were added, and one that is not
// sticky is spent by its first match: two such faults for one path hit the first and the second
// request.
std::optional<Fault> Middleware::Impl::takeFaultLocked(const Request& r, const Route* route) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->method != "*" && it->method != r.method) continue;
    if (!targets(it->target, r.path, route ? route->name : "", route)) continue;
    Fault fault = it->fault;
    if (!fault.sticky) faults.erase(it);
    return fault;
  }
  return std::nullopt;
}

void Middleware::Impl::finish(const std::shared_ptr<Entry>& entry, int status) {
  {
    std::lock_guard lock(mutex);
    entry->request.status = status;
    entry->finished = true;
  }
  changed.notify_all();
  if (options.logRequests) {
    const auto& q = entry->request;
    // PINs, tokens and a person's data never reach the log, as in the app's.
    std::fprintf(stderr, "%s %s%s%s -> %d\n", q.method.c_str(), q.path.c_str(), q.query.empty() ? "" : "?",
                 maskedForLog(q.query).c_str(), status);
  }
}

bool Middleware::Impl::sleepUnlessStopping(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex);
  // wait_for() gives the value of `stopping`, so true from here means that the whole delay went
  // by. Notifications for finished requests wake it too, and it goes back to sleep for the rest.
  return !changed.wait_for(lock, delay, [this] { return stopping; });
}

// ---------------------------------------------------------------------------

Middleware::Middleware() : Middleware(Options{}) {}

Middleware::Middleware(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  // Both exist before the routes are installed, since push() and streams() dereference these
  // pointers and an install function may already call them.
  impl_->pushChannel = std::make_unique<PushChannel>(impl_->catalogue, impl_->options.host);
  impl_->streams = std::make_unique<Streams>(impl_->options.mediaDir);
  installOAuthRoutes(*this);
  installConfigurationRoutes(*this);
  installProfileRoutes(*this);
  installDeviceRoutes(*this);
  installImageRoutes(*this);
  installServiceRoutes(*this);
  installPushRoutes(*this);
  installChannelRoutes(*this);
  installGuideRoutes(*this);
  installRecordingRoutes(*this);
  installFilmRoutes(*this);
  installStoreRoutes(*this);
  installNoticeRoutes(*this);
  installPipelineRoutes(*this);
  installPlaybackRoutes(*this);
  installStreamRoutes(*this);
  installVideoSiteRoutes(*this);
}

Streams& Middleware::streams() { return *impl_->streams; }

// Stops first, as the server's threads use the Impl through a plain pointer.
Middleware::~Middleware() { stop(); }

const std::string& Middleware::dataDir() const { return impl_->options.dataDir; }
int Middleware::epgOrientation() const { return impl_->options.epgOrientation; }

void Middleware::addGuideProgrammes(const std::vector<nlohmann::json>& programmes) {
  std::lock_guard lock(impl_->mutex);
  impl_->guideProgrammes.insert(impl_->guideProgrammes.end(), programmes.begin(), programmes.end());
}

std::vector<nlohmann::json> Middleware::guideProgrammes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->guideProgrammes;
}

int Middleware::start(int port) {
  std::lock_guard lifecycle(impl_->lifecycle);
  if (impl_->server) return impl_->port;
  warmUpHttpLibrary();
  auto server = std::make_unique<Server>();
  // The library writes an answer's head and body separately; on a kept-alive
  // connection Nagle's algorithm held the body back for the client's delayed
  // acknowledgement, some 40 ms per request.
  server->set_tcp_nodelay(true);
  // Each connection holds a worker while it is kept alive (up to the
  // keep-alive timeout). The app's parallel fetches keep more connections
  // than the library's default pool has workers, and a further request then
  // waited out a whole timeout (5 s): enough workers for every client.
  server->new_task_queue = [] { return newGrowingTaskQueue(64); };
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Delete(".*", handler);
  server->Patch(".*", handler);
  server->Options(".*", handler);

  // Port 0 lets the system choose a free one. A failed bind throws below, before `impl_->server`
  // is set, so start() can be tried again.
  const int bound = port == 0 ? server->bind_to_any_port(impl_->options.host)
                              : (server->bind_to_port(impl_->options.host, port) ? port : -1);
  if (bound <= 0) {
    throw std::runtime_error("cannot listen on " + impl_->options.host + ":" + std::to_string(port));
  }
  {
    std::lock_guard lock(impl_->mutex);
    // Reset before the thread starts to accept; after an earlier stop() the flag would otherwise
    // make serve() drop every request.
    impl_->stopping = false;
  }
  server->widenListenQueue();
  impl_->port = bound;
  // Lets the wait below end when listen_after_bind() returns without the loop ever being seen
  // running. Shared, since the thread goes on after this function returns.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  impl_->thread = std::thread([s = server.get(), ended] {
    s->listen_after_bind();
    *ended = true;
  });
  // stop() only reaches a server whose accept loop runs; wait for it to begin.
  while (!server->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Moving the unique_ptr leaves the server where it is, so the thread's plain pointer stays valid
  // until stop() has joined the thread.
  impl_->server = std::move(server);
  return bound;
}

void Middleware::stop() {
  std::lock_guard lifecycle(impl_->lifecycle);
  // Before the early return, so the push channel is stopped even if the server was never started.
  impl_->pushChannel->stop();
  if (!impl_->server) return;
  // Nothing is answered from here on; the listener closes before held
  // requests are let go, so a copy a client sends at once finds no one.
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->server->stop();
  // Wakes the delayed and dripping answers, whose workers must return before the listening thread
  // can be joined. Held answers find out by their own 50 ms checks.
  impl_->changed.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.reset();
}

int Middleware::port() const { return impl_->port; }

std::string Middleware::baseUrl() const { return impl_->baseUrl(); }

Catalogue& Middleware::catalogue() { return impl_->catalogue; }

std::string Middleware::mediaType() const { return impl_->catalogue.mediaType(); }

std::optional<std::string> Middleware::pathTemplate(const std::string& key) const {
  return impl_->routes.pathTemplate(key);
}

void Middleware::addEndpoint(const std::string& method, const std::string& key, const std::string& suffix,
                             Handler handler, RouteOptions options) {
  impl_->routes.addEndpoint(method, key, suffix, options, std::move(handler));
}

void Middleware::addRoute(const std::string& method, const std::string& pathTemplate, Handler handler,
                          RouteOptions options) {
  impl_->routes.addPath(method, pathTemplate, options, std::move(handler));
}

void Middleware::addFault(const std::string& method, const std::string& target, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.push_back({method, target, std::move(fault)});
}

void Middleware::clearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

std::vector<RecordedRequest> Middleware::requests() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<RecordedRequest> out;
  for (const auto& entry : impl_->records) out.push_back(entry->request);
  return out;
}

std::vector<RecordedRequest> Middleware::requestsTo(const std::string& target) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<RecordedRequest> out;
  for (const auto& entry : impl_->records) {
    const auto& request = entry->request;
    // Requests that no route took have an empty route name and are found by their path only.
    if (target == request.path || (!request.route.empty() && (target == request.route || target == entry->pattern))) {
      out.push_back(request);
    }
  }
  return out;
}

void Middleware::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->records.clear();
}

size_t Middleware::hitCount(const std::string& target) const {
  std::lock_guard lock(impl_->mutex);
  // The keys are those serve() counts, such as a route's name or "GET " and that name. find()
  // instead of [] keeps a question from adding an entry.
  auto it = impl_->hits.find(target);
  return it == impl_->hits.end() ? 0 : it->second;
}

void Middleware::resetHits() {
  std::lock_guard lock(impl_->mutex);
  impl_->hits.clear();
}

void Middleware::useDeployedMaxAges() {
  // Goes into the same table as other setMaxAge() calls, so these ages win over the routes' own
  // and over the endpoint policy. Each key must match a route's name or template exactly.
  setMaxAge("STORE_PRODUCTS_URL", 300);
  setMaxAge("PURCHASE_SUBSCRIPTIONS_URL", 300);
  setMaxAge("CHANNELS_LIST_URL", 900);
  setMaxAge("CATEGORIES_LIST_URL", 1800);
  setMaxAge("USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}", 60);
  setMaxAge("EPG_LIST_URL", 3600);
}

void Middleware::setEndpointCaching(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->options.endpointCaching = on;
}

void Middleware::setMaxAge(const std::string& target, int seconds) {
  std::lock_guard lock(impl_->mutex);
  impl_->maxAges[target] = seconds;
}

bool Middleware::waitForRequest(const std::function<bool(const RecordedRequest&)>& predicate,
                                std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // The predicate runs with `mutex` held, so it must not call requests(), hitCount() or other
  // methods that lock it. Requests finished before the call count too, so clear the records first
  // to wait for a new one.
  return impl_->changed.wait_for(lock, timeout, [&] {
    for (const auto& entry : impl_->records) {
      if (entry->finished && predicate(entry->request)) return true;
    }
    return false;
  });
}

AccessToken Middleware::signIn(long long profileId) { return impl_->catalogue.issueAccessToken(profileId); }

void Middleware::expireAccessToken(const std::string& tokenKey) { impl_->catalogue.expireAccessToken(tokenKey); }

void Middleware::expireAllAccessTokens() { impl_->catalogue.expireAllAccessTokens(); }

void Middleware::setPinErrorStyle(PinErrorStyle style) { impl_->pinErrorStyle = static_cast<int>(style); }

Middleware::PinErrorStyle Middleware::pinErrorStyle() const {
  return static_cast<PinErrorStyle>(impl_->pinErrorStyle.load());
}

void Middleware::setNonceCheck(bool on) { impl_->nonceCheck = on; }

PushChannel& Middleware::push() { return *impl_->pushChannel; }

}  // namespace lumidor::sim
