#pragma once
#include <memory>
#include <mutex>
#include <optional>

#include "pipeline/Response.h"
#include "platform/base/Date.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/net/CollectedBody.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"

namespace lumidor {

// One signed request as an operation of the NetworkController's queue. It
// sends the request on a URL session of its own, collects the body and hands
// a Result of Response to `onFinished` on that session's delegate queue,
// before it marks itself finished, so a dependent operation starts only after
// the completion returned.
//
// Status 400 and above is a failure ("kolvane", -1, "Unexpected status code:
// N", the status also under kStatusCodeKey); a transport error is a failure with the platform's error; an answer
// that is not HTTP is a failure too, so the completion always comes.
class RequestOperation : public platform::dispatch::Operation {
 public:
  explicit RequestOperation(platform::net::URLRequest request);
  static std::shared_ptr<RequestOperation> initWithRequest(platform::net::URLRequest request) {
    return std::make_shared<RequestOperation>(std::move(request));
  }
  ~RequestOperation() override;

  const platform::net::URLRequest request;

  // Set before the operation is queued; called at most once, then dropped.
  void setOnFinished(OperationResponse onFinished);

  // When the answer's head arrived.
  std::optional<platform::base::Date> requestStarted() const;

  bool isAsynchronous() const override { return true; }
  // A read only makes its session and resumes the load (a write first
  // clears the cached answers it changes, from the store).
  bool startsWhereAdded() const override;
  void main() override;

  static constexpr const char* kErrorDomain = "kolvane";
  // The HTTP status of a failure the middleware answered, in its user info.
  static constexpr const char* kStatusCodeKey = "statusCode";
  static std::optional<long> statusCodeOf(const platform::ErrorPtr& error);

 private:
  class Delegate;
  void didReceiveResponse(platform::net::URLSessionDataTask& task, const platform::net::HTTPURLResponsePtr& response,
                          std::function<void(platform::net::URLSessionResponseDisposition)> handler);
  void didReceiveData(platform::net::URLSessionDataTask& task, platform::net::Data&& data);
  void didComplete(platform::net::URLSessionTask& task, platform::ErrorPtr error);
  void complete(std::optional<Result<Response>> result);

  mutable std::mutex mutex_;  // everything below
  OperationResponse onFinished_;
  std::optional<platform::base::Date> requestStarted_;
  platform::net::CollectedBody incomingData_;
  platform::net::URLSessionPtr session_;
  platform::net::URLSessionDataTaskPtr task_;
  std::shared_ptr<Delegate> delegate_;
};

using RequestOperationPtr = std::shared_ptr<RequestOperation>;

}  // namespace lumidor
