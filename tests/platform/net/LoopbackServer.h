#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the URL loading tests: it records
// the raw bytes each request arrived with and lets a test answer with exact
// bytes, drop the connection or never answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumidor_test {

class LoopbackServer {
 public:
  class Connection {
   public:
    Connection(LoopbackServer& server, int fd) : server_(server), fd_(fd) {}
    // Reads one request (head and a Content-Length body) and records it;
    // "" when the peer closed first.
    std::string readRequest() {
      std::string data;
      std::size_t headEnd;
      while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (!readMore(data)) return {};
      std::size_t length = 0;
      std::string head = data.substr(0, headEnd);
      for (std::size_t pos = 0; (pos = head.find("\r\n", pos)) != std::string::npos;) {
        pos += 2;
        std::string line = head.substr(pos, head.find("\r\n", pos) - pos);
        if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0)
          length = std::stoul(line.substr(15));
      }
      while (data.size() < headEnd + 4 + length)
        if (!readMore(data)) break;
      server_.record(data);
      return data;
    }
    // False once the peer has closed or reset the connection.
    bool send(const std::string& bytes) {
      std::size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
      }
      return true;
    }
    // Holds the connection open, answering nothing, until the client closes
    // it or the server stops.
    void waitUntilClosed() {
      std::string ignored;
      while (readMore(ignored)) ignored.clear();
    }

   private:
    bool readMore(std::string& data) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {server_.stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) return false;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    LoopbackServer& server_;
    int fd_;
  };
  using Handler = std::function<void(Connection&)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe(stopPipe_) != 0) stopPipe_[0] = stopPipe_[1] = -1;
    acceptThread_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackServer() {
    char c = 1;
    (void)!::write(stopPipe_[1], &c, 1);
    acceptThread_.join();
    for (auto& t : connectionThreads_) t.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string hostField() const { return "127.0.0.1:" + std::to_string(port_); }

  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Waits (generously) until `count` requests have arrived.
  bool waitForRequests(std::size_t count) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
  }

 private:
  void record(const std::string& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    cv_.notify_all();
  }

  void acceptLoop() {
    for (;;) {
      pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN)) return;
      int fd = ::accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      connectionThreads_.emplace_back([this, fd] {
        Connection c(*this, fd);
        handler_(c);
        ::close(fd);
      });
    }
  }

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  std::thread acceptThread_;
  std::vector<std::thread> connectionThreads_;  // accept thread only, joined after it
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> requests_;
};

// One HTTP answer with a Content-Length body.
inline std::string httpAnswer(int status, const std::string& reason, const std::string& fields, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + fields +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace lumidor_test
