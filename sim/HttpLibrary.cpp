#include "sim/HttpLibrary.h"

#include <httplib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace lumidor::sim {

namespace {

// A connection that reads a fixed text and swallows what is written to it.
class TextStream final : public httplib::Stream {
 public:
  explicit TextStream(std::string text) : text_(std::move(text)) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, text_.size() - at_);
    std::memcpy(ptr, text_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string text_;
  size_t at_ = 0;
};

// Serves one request from a text, as a connection of a route-matching server would.
class WarmUpServer final : public httplib::Server {
 public:
  void serveOnce() {
    Get(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    TextStream stream("GET /warm-up HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    bool closed = false;
    process_request(stream, true, closed, nullptr);
  }
};

// Reads one answer from a text, as a client would.
class WarmUpClient final : public httplib::ClientImpl {
 public:
  WarmUpClient() : ClientImpl("127.0.0.1", 80) {}
  void readOnce() {
    TextStream stream("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
    httplib::Request request;
    request.method = "GET";
    request.path = "/warm-up";
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    process_request(stream, request, response, true, error);
  }
};

}  // namespace

void warmUpHttpLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    WarmUpServer().serveOnce();
    WarmUpClient().readOnce();
    httplib::Client("http://127.0.0.1:80");  // the client's address pattern
  });
}

}  // namespace lumidor::sim
