#pragma once
#include <cstdint>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KLError.h"
#include "middleware/signin/KLOAuth.h"
#include "platform/base/Any.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

namespace lumidor {

// The base of every request class. One object describes one middleware
// request (URL, method, parameters, token, how to treat the answer) and,
// once KLNetworking has performed it, holds the outcome: the HTTP status,
// the error if any, and whether an answer passed the common check. The
// request class turns the answer into records with its own parse operation
// (processResponse and its variants), which normally runs
// didReceiveResponse first and parses only when the answer passed.
//
// A request object is used for one request, or for the successive pages of
// one list; it is not shared between threads while a request runs (the
// executor touches it only on the calling thread). Its outcome fields are
// still guarded by a lock, so a reader on another thread sees whole values.
//
// Answers are platform::base::Any values: a dictionary or an array (JSON),
// raw bytes (Any::Data: OAuth answers and the "/" placeholder of an empty
// body), an image (Any::object of platform::ui::Image), or an error object
// (Any::object of const platform::base::Error: the executor's time-out).
class KLServerResponse {
 public:
  using Any = platform::base::Any;
  using Data = platform::base::Any::Data;

  KLServerResponse() = default;
  virtual ~KLServerResponse() = default;
  KLServerResponse(const KLServerResponse&) = delete;
  KLServerResponse& operator=(const KLServerResponse&) = delete;

  // ---- What the request is (overridden by request classes) ----

  // The path of the request, or the full URL when providesFullURL is true.
  // Every request class must supply it.
  virtual std::string requestUrl() const = 0;
  // "GET", "POST", "PUT" or "DELETE"; "GET" in the base.
  virtual std::string requestType() const { return "GET"; }
  // The parameters, in order: the query for GET and DELETE (replacing any
  // query requestUrl has), a form body otherwise. nullopt (nil) in the base.
  virtual std::optional<KLOAuthParameters> requestParameters() const { return std::nullopt; }
  // false: the middleware base URL is put in front of requestUrl.
  virtual bool providesFullURL() const { return false; }
  // true: the answer is an image, and no Accept header is sent.
  virtual bool isImage() const { return false; }
  // true: the request belongs to the OAuth sign-in flow (raw answers, no
  // Accept header, urlRequest/urlResponse kept).
  virtual bool isOauth() const { return false; }
  // The token the request is signed with; the base answers the active
  // profile's access token (getActiveUserAccessToken of the user manager),
  // nullptr without one (the request is then signed with the consumer only).
  virtual KLOAuthTokenPtr authenticateToken() const;
  // Extra header fields; only the unsigned download applies them. nullopt
  // in the base. Values are texts.
  virtual std::optional<platform::base::Dictionary> requestHeaders() const { return std::nullopt; }
  // Whether the request must reach the middleware past the app's HTTP cache
  // (the caching URL protocol neither serves nor revalidates it). No in the base.
  virtual bool ignoresLocalCache() const { return false; }

  // Whether an answer with a status from 400 to 429 whose body is not the
  // middleware's error object is this class's expected record. No in the
  // base: such an answer is a failure (error with the status as its code).
  virtual bool acceptsAnswerForClientErrorStatus(const Any& answer) const { return false; }

  // The answer this request class already made of exactly these body bytes
  // (a large answer served again unchanged is then not parsed again);
  // nothing in the base: the body is parsed as JSON. Called with the body of
  // a successful answer only.
  virtual std::optional<Any> answerForUnchangedBody(const Data& body) { return std::nullopt; }
  // The answer this request class already made of the very body the HTTP
  // cache would serve the request now (its kept bodies never change: the
  // same pointer is the same bytes). Given one, the request is answered
  // without a load, as the load would have answered it: status 304 and what
  // answerForUnchangedBody gives for those bytes. Nothing in the base.
  virtual std::optional<Any> answerForKeptBody(const std::shared_ptr<const Data>& body) { return std::nullopt; }
  // Whether answerForKeptBody can answer at all: the kept body is looked
  // for only then.
  virtual bool answersKeptBodies() const { return false; }
  // The answer this request class reads from a new body itself, straight to
  // its records, faster than the general reader's value tree; nothing in
  // the base, nor for a body the class leaves to the general reader (its
  // checks and errors then decide). Asked after answerForUnchangedBody.
  virtual std::optional<Any> answerReadFromBody(const Data& body) { return std::nullopt; }
  // answerForUnchangedBody, else answerReadFromBody, for a body the caller
  // has no more use for once either of them answers: a class that keeps
  // the bytes it made its answer of may then take them (leaving `body`
  // empty) rather than copy them. Untouched when there is no answer.
  virtual std::optional<Any> answerForBody(Data& body) {
    if (auto unchanged = answerForUnchangedBody(body)) return unchanged;
    return answerReadFromBody(body);
  }

  // ---- Answer handling ----

  // The common check: an answer that is neither a dictionary, an array,
  // bytes nor an image records error 10003 "Incorrect type returned!"; a
  // dictionary with a non-null `errors` member keeps its first entry as the
  // error (exceptionMessage, errorCode); otherwise isValidResponse becomes
  // true. The theme package class replaces it (it gets the HTTP response).
  virtual void didReceiveResponse(const Any& response);
  // Records a failure: a body holding the middleware's error object with
  // exactly one entry is kept as the error (errorMessage, errorCode);
  // without a body the given error is kept; otherwise only logged.
  virtual void didFailWithError(platform::base::ErrorPtr error, const std::optional<Data>& andData);

  // Whether the last answer given to didReceiveResponse passed the check
  // (isValidResponse stays true once set, also across a later failed page).
  bool lastResponsePassed() const;

  // The default parse: the common check, then the answer itself when it
  // passed, Null otherwise. Request classes replace it with their own.
  virtual Any processResponse(const Any& response);
  // The default page parse: as processResponse, and on a passing answer
  // sets *fetchNextPage by nextPageFlag (a failed page leaves it as it was).
  virtual Any processResponse(const Any& response, bool* fetchNextPage);

  // The page flag rule: true exactly when the answer is a dictionary whose
  // `nextPageLink` is a non-empty string other than "null".
  static bool nextPageFlag(const Any& answer);
  // The answer's `nextPageLink` text when nextPageFlag holds.
  static std::optional<std::string> nextPageLink(const Any& answer);

  // ---- Outcome ----

  bool isValidResponse() const;
  platform::base::ErrorPtr error() const;
  void setError(platform::base::ErrorPtr error);
  // The status of the last HTTP answer; 0 when none arrived.
  long httpStatusCode() const;
  void setHttpStatusCode(long status);
  // The signed request (OAuth-flow requests only, after the answer).
  std::optional<platform::net::URLRequest> urlRequest() const;
  void setUrlRequest(std::optional<platform::net::URLRequest> request);
  // The HTTP answer's head (OAuth-flow requests and the unsigned download).
  platform::net::HTTPURLResponsePtr urlResponse() const;
  void setUrlResponse(platform::net::HTTPURLResponsePtr response);

  // ---- Helpers for request classes ----

  // This device's id (getDeviceUID of the device manager).
  static std::string deviceUid();
  // `url` followed by "&device_uid=" and the device id.
  static std::string appendDeviceUidParam(const std::string& url);
  // `url` followed by "?device_uid=" and the device id.
  static std::string addDeviceUidParam(const std::string& url);

  // The middleware's error object in an answer: its first `errors` entry as
  // an app error (description `descriptionKey`, code errorCode read as an
  // integer); nullptr when the answer has no non-null `errors` member.
  // An `errors` member that is not an array, or an empty array, still makes
  // an error (code 10003) rather than none, so it never reads as success.
  static platform::base::ErrorPtr errorFromErrorBody(const Any& answer, const char* descriptionKey);
  // True when the answer is a dictionary with a non-null `errors` member.
  static bool isErrorBody(const Any& answer);

 protected:
  void setIsValidResponse(bool valid);
  // Marks the answer as passed, as the common check does for a good one.
  void markAnswerPassed();

 private:
  mutable std::mutex mutex_;
  bool isValidResponse_ = false;
  bool lastResponsePassed_ = false;
  platform::base::ErrorPtr error_;
  long httpStatusCode_ = 0;
  std::optional<platform::net::URLRequest> urlRequest_;
  platform::net::HTTPURLResponsePtr urlResponse_;
};

}  // namespace lumidor
