#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLProtocol.h"
#include "platform/net/URLRequest.h"

namespace platform::dispatch {
class OperationQueue;
class WaiterQueue;
}

// URL sessions and their data tasks, as the app used the platform's: HTTP/1.1
// over libcurl on one network thread, with custom URL protocols consulted
// first, and every callback delivered on the session's delegate queue.
namespace platform::net {

struct URLSessionConfiguration {
  static URLSessionConfiguration defaultSessionConfiguration();
  // Nothing is stored on disk by any session, so this equals the default.
  static URLSessionConfiguration ephemeralSessionConfiguration();

  // The time-out (whole load and idleness) of requests that set none of their own.
  base::TimeInterval timeoutIntervalForRequest = 60;
  // Sent with every request that does not set the same field itself.
  HTTPHeaderFields httpAdditionalHeaders;
  // Consulted first, in this order, before the global registry.
  std::vector<std::shared_ptr<URLProtocolClass>> protocolClasses;
  // Whether the globally registered protocol classes are consulted too. A
  // protocol's own session for the real network may switch this off.
  bool consultsRegisteredProtocolClasses = true;
  // Used for requests whose policy is useProtocolCachePolicy. Sessions keep
  // no HTTP cache: returnCacheDataDontLoad fails with kURLErrorResourceUnavailable
  // unless a protocol takes the request; the other policies load.
  URLRequest::CachePolicy requestCachePolicy = URLRequest::CachePolicy::useProtocolCachePolicy;

  // The middleware's largest answer (a day of the guide for every channel)
  // is a few megabytes; this leaves ample room and still keeps a faulty or
  // hostile server from growing the app's memory without end.
  static constexpr std::int64_t kDefaultMaximumResponseBodySize = std::int64_t{64} << 20;
  // The most body bytes a task accepts. A body that grows past it, or whose
  // Content-Length announces more, fails the task with
  // kURLErrorDataLengthExceedsMaximum and drops the connection; 0 or less
  // sets no limit.
  std::int64_t maximumResponseBodySize = kDefaultMaximumResponseBodySize;
};

// The room to set aside for the body a response announces: its
// Content-Length when that is within `limit` (0 or less: the default limit),
// else 0. A body of megabytes taken into a buffer grown by doubling maps
// fresh pages and copies what came so far at every growth.
std::size_t announcedBodyRoom(const HTTPURLResponse& response, std::int64_t limit);

class URLSession;
class URLSessionTask;
class URLSessionDataTask;

enum class URLSessionResponseDisposition { cancel, allow };

// Callbacks of a session made with a delegate, for tasks made without a
// completion. Every call comes on the session's delegate queue; for one task
// they come in order: the response, its data, then the completion.
class URLSessionDelegate {
 public:
  virtual ~URLSessionDelegate() = default;
  // After invalidation, once every task has completed; the session lets go
  // of its delegate afterwards.
  virtual void didBecomeInvalidWithError(URLSession& session, ErrorPtr error) {}
  // The head of the answer. No data is delivered until the handler is called
  // (once, from any thread); cancel cancels the task.
  virtual void didReceiveResponse(URLSession& session, URLSessionDataTask& task, HTTPURLResponsePtr response,
                                  std::function<void(URLSessionResponseDisposition)> completionHandler) {
    completionHandler(URLSessionResponseDisposition::allow);
  }
  // Data of the body, in order; chunks that came while the queue was busy
  // arrive joined in one call.
  virtual void didReceiveData(URLSession& session, URLSessionDataTask& task, const Data& data) {}
  // The same call with the bytes handed over, for a delegate that collects
  // the body: it may keep them rather than copy them. The session calls this
  // one; unless overridden it calls didReceiveData.
  virtual void didReceiveDataToKeep(URLSession& session, URLSessionDataTask& task, Data&& data) {
    didReceiveData(session, task, data);
  }
  virtual void didCompleteWithError(URLSession& session, URLSessionTask& task, ErrorPtr error) {}
};
using URLSessionDataDelegate = URLSessionDelegate;

class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
 public:
  enum class State { running, suspended, canceling, completed };

  virtual ~URLSessionTask();
  std::uint64_t taskIdentifier() const;
  URLRequest originalRequest() const;
  // The request as loaded: with the session's extra headers and time-out,
  // and as the protocol that took it made it canonical.
  URLRequest currentRequest() const;
  HTTPURLResponsePtr response() const;
  ErrorPtr error() const;
  // Tasks start suspended; completed once their completion has been called.
  State state() const;
  std::int64_t countOfBytesReceived() const;

  // Starts the load; later calls do nothing.
  void resume();
  // Stops the load: the completion comes (once) with kURLErrorCancelled,
  // unless the task had completed already.
  void cancel();
  // The same with another error (a spent WorkBudget's).
  void cancelWithError(ErrorPtr error);

 protected:
  URLSessionTask();

 private:
  friend class URLSession;
  friend struct TaskDriver;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
using URLSessionTaskPtr = std::shared_ptr<URLSessionTask>;

class URLSessionDataTask final : public URLSessionTask {
 public:
  URLSessionDataTask() = default;
};
using URLSessionDataTaskPtr = std::shared_ptr<URLSessionDataTask>;

class URLSession : public std::enable_shared_from_this<URLSession> {
 public:
  // Data is absent on failure (empty, not absent, for an empty body); the
  // response is whatever head arrived, null if none.
  using DataTaskCompletion = std::function<void(std::optional<Data> data, HTTPURLResponsePtr response, ErrorPtr error)>;

  // The process's session: default configuration, no delegate, a serial
  // delegate queue of its own. It cannot be invalidated.
  static std::shared_ptr<URLSession> sharedSession();
  // The delegate is held weakly; with no queue the session makes a serial
  // queue of its own. An operation queue must outlive the session.
  static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration,
                                          std::shared_ptr<URLSessionDelegate> delegate = nullptr,
                                          dispatch::QueuePtr delegateQueue = nullptr);
  static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration,
                                          std::shared_ptr<URLSessionDelegate> delegate,
                                          dispatch::OperationQueue* delegateQueue);
  // For a caller that blocks until its tasks complete: every callback runs
  // on the thread waiting on `waiter` (WaiterQueue::runUntil), and, as on a
  // session's own queue, a protocol starts on the thread that resumes a task.
  static std::shared_ptr<URLSession> makeForWaiter(URLSessionConfiguration configuration,
                                                   std::shared_ptr<dispatch::WaiterQueue> waiter);
  ~URLSession();

  const URLSessionConfiguration& configuration() const { return configuration_; }
  std::shared_ptr<URLSessionDelegate> delegate() const;

  // A suspended task; call resume(). With a completion the delegate hears
  // nothing of this task.
  URLSessionDataTaskPtr dataTaskWithRequest(URLRequest request, DataTaskCompletion completion = nullptr);
  URLSessionDataTaskPtr dataTaskWithURL(URL url, DataTaskCompletion completion = nullptr);

  // No new loads start (a task resumed afterwards fails as cancelled); the
  // delegate is told and released once the running tasks have completed.
  void finishTasksAndInvalidate();
  // The same, cancelling the running tasks.
  void invalidateAndCancel();

 private:
  using Executor = std::function<void(std::function<void()>)>;
  URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate, Executor executor,
             bool shared, bool ownsQueue);
  friend struct TaskDriver;
  struct State;
  URLSessionConfiguration configuration_;
  std::unique_ptr<State> state_;
};
using URLSessionPtr = std::shared_ptr<URLSession>;

}  // namespace platform::net
