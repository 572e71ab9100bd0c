#include "sim/HttpLibrary.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumidor::sim {

namespace {

class GrowingTaskQueue final : public httplib::TaskQueue {
 public:
  explicit GrowingTaskQueue(std::size_t maxWorkers) : maxWorkers_(std::max<std::size_t>(maxWorkers, 1)) {}
  ~GrowingTaskQueue() override { shutdown(); }

  void enqueue(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
    // Every waiting task needs a worker of its own: one that holds a
    // kept-alive connection may not come back for seconds.
    if (tasks_.size() > idle_ && workers_.size() < maxWorkers_) workers_.emplace_back([this] { work(); });
    ready_.notify_one();
  }

  void shutdown() override {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      workers.swap(workers_);
    }
    ready_.notify_all();
    for (auto& worker : workers) worker.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        --idle_;
        // Queued connections are still served when the server stops, as the
        // library's own pool does.
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  const std::size_t maxWorkers_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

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

httplib::TaskQueue* newGrowingTaskQueue(std::size_t maxWorkers) { return new GrowingTaskQueue(maxWorkers); }

}  // namespace lumidor::sim
