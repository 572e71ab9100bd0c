#pragma once
// Collects data-task completions from whatever queue they run on, and lets
// a test wait for them without sleeping.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WaiterQueue.h"
#include "platform/net/URLSession.h"

namespace lumidor_test {

inline platform::net::URLRequest requestFor(const std::string& url) {
  return platform::net::URLRequest(*platform::net::URL::parse(url));
}

struct Outcome {
  std::optional<platform::net::Data> data;
  platform::net::HTTPURLResponsePtr response;
  platform::ErrorPtr error;
  bool onExpectedQueue = false;
  std::string body() const { return data ? std::string(data->begin(), data->end()) : std::string(); }
};

class CompletionProbe {
 public:
  // `queue`: the queue completions must run on (null: not checked).
  explicit CompletionProbe(platform::dispatch::QueuePtr queue = nullptr) : queue_(std::move(queue)) {}

  platform::net::URLSession::DataTaskCompletion completion() {
    return [this](std::optional<platform::net::Data> data, platform::net::HTTPURLResponsePtr response,
                  platform::ErrorPtr error) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back({std::move(data), std::move(response), std::move(error), !queue_ || queue_->isCurrent()});
      cv_.notify_all();
    };
  }

  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return outcomes_.size() >= count; });
  }
  std::vector<Outcome> outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  // Waits for the first completion and answers it.
  Outcome first() {
    waitFor(1);
    std::lock_guard lock(mutex_);
    return outcomes_.empty() ? Outcome{} : outcomes_.front();
  }

 private:
  platform::dispatch::QueuePtr queue_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Outcome> outcomes_;
};

// One request on a session made for a waiter, its answer waited for on the
// calling thread: the body ("failed" for an error; nothing when no answer
// came within `timeout`) and the thread its completion ran on.
struct WaitedAnswer {
  std::optional<std::string> body;
  std::thread::id completedOn;
};
inline WaitedAnswer fetchWaiting(const platform::net::URLSessionConfiguration& configuration,
                                 const platform::net::URLRequest& request, double timeout = 30) {
  auto waiter = platform::dispatch::WaiterQueue::make("test.waiter");
  auto session = platform::net::URLSession::makeForWaiter(configuration, waiter);
  auto answer = std::make_shared<WaitedAnswer>();  // a completion after the time-out writes here
  session
      ->dataTaskWithRequest(request,
                            [answer](std::optional<platform::net::Data> data, platform::net::HTTPURLResponsePtr,
                                     platform::ErrorPtr error) {
                              answer->completedOn = std::this_thread::get_id();
                              answer->body = data && !error ? std::string(data->begin(), data->end()) : "failed";
                            })
      ->resume();
  if (!waiter->runUntil([&] { return answer->body.has_value(); }, timeout)) session->invalidateAndCancel();
  session->finishTasksAndInvalidate();
  return *answer;
}

}  // namespace lumidor_test
