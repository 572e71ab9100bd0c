/*
 * Runs one HTTP request from its start on the queue to its end. main() builds a session whose
 * delegate forwards the head, the body's blocks and the end of the transfer to the operation,
 * which stamps the time, gathers the bytes and turns the end into a Result. Once the request is
 * sent, the way out is complete(), which hands over the result, lets the session go and calls
 * finish(). The mutex guards what callers and session callbacks share, and is released before the
 * completion, the session or finish() is called.
 */
#include "pipeline/RequestOperation.h"

#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KolURLProtocol.h"

#include <cstdio>

#include "core/Console.h"
#include "platform/base/Clock.h"

namespace lumidor {

namespace net = platform::net;
using platform::base::Clock;
using platform::base::Error;

// The session holds its delegate weakly; this one lives as long as the
// operation keeps it and reaches the operation only while it exists.
class RequestOperation::Delegate final : public net::URLSessionDelegate {
 public:
  // The operation owns this delegate through delegate_, so a strong pointer back would form a
  // cycle and neither would ever be freed.
  explicit Delegate(std::weak_ptr<RequestOperation> op) : op_(std::move(op)) {}
  void didReceiveResponse(net::URLSession&, net::URLSessionDataTask& task, net::HTTPURLResponsePtr response,
                          std::function<void(net::URLSessionResponseDisposition)> handler) override {
    if (auto op = op_.lock()) {
      op->didReceiveResponse(task, response, std::move(handler));
    } else {
      // The task waits for a disposition, so the handler is answered even when the operation is
      // gone.
      handler(net::URLSessionResponseDisposition::cancel);
    }
  }
  void didReceiveDataToKeep(net::URLSession&, net::URLSessionDataTask& task, net::Data&& data) override {
    if (auto op = op_.lock()) op->didReceiveData(task, std::move(data));
  }
  void didCompleteWithError(net::URLSession&, net::URLSessionTask& task, platform::ErrorPtr error) override {
    if (auto op = op_.lock()) op->didComplete(task, std::move(error));
  }

 private:
  std::weak_ptr<RequestOperation> op_;
};

RequestOperation::RequestOperation(net::URLRequest r) : request(std::move(r)) {}

RequestOperation::~RequestOperation() {
  // complete() empties session_, so one is left here only when a load was set up and never reached
  // its end. The delegate's weak pointer has expired by now, so no callback can enter the
  // operation while it is destroyed.
  net::URLSessionPtr session;
  {
    std::lock_guard lock(mutex_);
    session = std::move(session_);
  }
  if (session) session->invalidateAndCancel();
}

void RequestOperation::setOnFinished(OperationResponse onFinished) {
  std::lock_guard lock(mutex_);
  onFinished_ = std::move(onFinished);
}

std::optional<platform::base::Date> RequestOperation::requestStarted() const {
  std::lock_guard lock(mutex_);
  return requestStarted_;
}

// Any method but these two counts as a write, since main() then has cached answers to clear before
// it sends.
bool RequestOperation::startsWhereAdded() const {
  const std::string method = request.httpMethod();
  return method == "GET" || method == "HEAD";
}

void RequestOperation::main() {
  // Cancelled before it started: nothing is sent and the completion is not called. finish() is
  // still needed, because an asynchronous operation ends only when it says so.
  if (isCancelled()) {
    finish();
    return;
  }
  // A write changes lists the caching protocol may hold: they go before it
  // is sent and again before its caller hears how it ended.
  KolURLProtocol::forgetAnswersChangedBy(request);
  // Needs an operation owned by a shared_ptr, as initWithRequest() makes it.
  auto self = std::static_pointer_cast<RequestOperation>(shared_from_this());
  auto delegate = std::make_shared<Delegate>(self);
  auto session = net::URLSession::make(net::URLSessionConfiguration::defaultSessionConfiguration(), delegate);
  auto task = session->dataTaskWithRequest(request);
  {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
    session_ = session;
    task_ = task;
  }
  // Resumed only after the members are set: callbacks may come at once on another thread, and
  // complete() must find session_ to let it go.
  task->resume();
}

void RequestOperation::didReceiveResponse(net::URLSessionDataTask& task, const net::HTTPURLResponsePtr& response,
                                          std::function<void(net::URLSessionResponseDisposition)> handler) {
  if (isCancelled()) {
    handler(net::URLSessionResponseDisposition::cancel);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Taken at the head, so the rate logged in didComplete() covers the body's transfer and not
    // the wait for the server.
    requestStarted_ = Clock::currentDate();
  }
  handler(net::URLSessionResponseDisposition::allow);
}

void RequestOperation::didReceiveData(net::URLSessionDataTask& task, net::Data&& data) {
  if (isCancelled()) {
    task.cancel();
    return;
  }
  std::lock_guard lock(mutex_);
  // The session sets room for an announced body aside in its first block:
  // kept whole, a large answer (a catalogue of products, megabytes) is
  // neither copied again nor grown step by step.
  incomingData_.setLimit(net::URLSessionConfiguration::kDefaultMaximumResponseBodySize);
  incomingData_.append(std::move(data));
}

namespace {

// The limits are strict and decimal: 1500000 bytes in 0.5 s are 3000000 B/s, shown as "3.00 MB/s",
// while exactly 1000 B/s stays "1000.00 B/s". A time of zero or less gives a rate of 0 instead of
// a division.
std::string summary(const std::string& url, std::size_t bytes, double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  double shown = rate;
  const char* unit = "B/s";
  if (rate > 1000000000.0) {
    shown = rate / 1000000000.0;
    unit = "GB/s";
  } else if (rate > 1000000.0) {
    shown = rate / 1000000.0;
    unit = "MB/s";
  } else if (rate > 1000.0) {
    shown = rate / 1000.0;
    unit = "KB/s";
  }
  char text[160];
  std::snprintf(text, sizeof text, " - %.2f %s (%zu bytes in %.3f s)", shown, unit, bytes, seconds);
  // The URL is joined outside the fixed buffer, so a long one cannot cut the figures off.
  return url + text;
}

}  // namespace

// Nothing for a null error, for another domain, and for this domain's own failures that carry no
// status, such as the one for an answer that is not HTTP.
std::optional<long> RequestOperation::statusCodeOf(const platform::ErrorPtr& error) {
  if (!error || error->domain() != kErrorDomain) return std::nullopt;
  const auto& status = error->userInfo()[kStatusCodeKey];
  if (!status.isInt()) return std::nullopt;
  return static_cast<long>(status.intValue());
}

void RequestOperation::didComplete(net::URLSessionTask& task, platform::ErrorPtr error) {
  // Without a result complete() skips the completion but still releases the session and finishes,
  // so the queue moves on.
  if (isCancelled()) {
    task.cancel();
    complete(std::nullopt);
    return;
  }
  auto response = task.response();
  // Status 0 is how the platform marks an answer that is not HTTP.
  const bool isHTTP = response && response->statusCode() > 0;
  // Tested before the transport error: a 503 whose body broke off is reported with its status,
  // which statusCodeOf() can read back.
  if (isHTTP && response->statusCode() >= 400) {
    platform::base::Dictionary info;
    info.set(platform::base::kLocalizedDescriptionKey, "Unexpected status code: " + std::to_string(response->statusCode()));
    info.set(kStatusCodeKey, static_cast<std::int64_t>(response->statusCode()));
    auto failure = Error::make(kErrorDomain, -1, std::move(info));
    complete(Result<Response>::failure(std::move(failure)));
    return;
  }
  if (error) {
    complete(Result<Response>::failure(std::move(error)));
    return;
  }
  net::Data data;
  std::optional<platform::base::Date> started;
  {
    std::lock_guard lock(mutex_);
    // Taken before complete() runs, which drops whatever the buffer still holds.
    data = incomingData_.take();
    started = requestStarted_;
  }
  if (started) {
    const double seconds = Clock::currentDate().timeIntervalSince1970() - started->timeIntervalSince1970();
    consolePrint(summary(KLNetworking::redactedForLog(request.url().absoluteString()), data.size(), seconds));
  }
  // Comes after the error check, so a transport failure without a response keeps the platform's
  // own error.
  if (!isHTTP) {
    complete(Result<Response>::failure(Error::make(kErrorDomain, -1, "Unexpected response: not an HTTP answer")));
    return;
  }
  complete(Result<Response>::success(Response{std::move(data), std::move(response)}));
}

void RequestOperation::complete(std::optional<Result<Response>> result) {
  KolURLProtocol::forgetAnswersChangedBy(request);
  OperationResponse onFinished;
  net::URLSessionPtr session;
  {
    std::lock_guard lock(mutex_);
    // Moved out under the lock and called outside it: a second call would find nothing to run, and
    // the completion may call requestStarted() without a deadlock.
    onFinished = std::move(onFinished_);
    onFinished_ = nullptr;
    session = std::move(session_);
    task_.reset();
    // A failed or cancelled load's body goes now, not with the operation.
    incomingData_.drop();
  }
  if (result && onFinished) onFinished(std::move(*result));
  // Frees what the completion captured before finish() lets dependent operations start.
  onFinished = nullptr;
  // The session served this one transfer: let it go once the task is over.
  if (session) session->finishTasksAndInvalidate();
  finish();
}

}  // namespace lumidor
