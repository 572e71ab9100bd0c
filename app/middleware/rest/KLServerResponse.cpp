/*
 * Decides whether a middleware answer counts as a success and keeps the outcome for later readers.
 * processResponse hands the answer to didReceiveResponse, which ends either in markAnswerPassed or
 * in didFailWithError, and lastResponsePassed then tells processResponse whether to give the
 * answer back or a null value. The outcome fields share one mutex that is not recursive, so no
 * method here calls another locking method while holding it.
 */
#include "middleware/rest/KLServerResponse.h"

#include "core/KLLogger.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/foundation/JSON.h"
#include "platform/ui/Image.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

KLOAuthTokenPtr KLServerResponse::authenticateToken() const {
  return KLUserManager::sharedInstance().getActiveUserAccessToken();
}

// ---- answer handling ----

bool KLServerResponse::isErrorBody(const Any& answer) {
  const auto* dict = answer.getDictionary();
  if (!dict) return false;
  const Any* errors = dict->find("errors");
  return errors && !errors->isNull();
}

ErrorPtr KLServerResponse::errorFromErrorBody(const Any& answer, const char* descriptionKey) {
  if (!isErrorBody(answer)) return nullptr;
  const Any& errors = answer["errors"];
  const auto* list = errors.getArray();
  if (!list || list->empty() || !(*list)[0].isDictionary()) {
    // An error member we cannot read is still an error, never a success.
    return KLError::errorWithCode(10003);
  }
  const Any& entry = (*list)[0];
  const Any& text = entry[descriptionKey];
  // Stays unset when the entry has no text under this key, so the error is made without a
  // description instead of with a text made from null.
  std::optional<std::string> description;
  if (!text.isNull()) description = text.stringValue();
  return KLError::errorWithDescription(description, static_cast<long>(entry["errorCode"].intValue()));
}

void KLServerResponse::didReceiveResponse(const Any& response) {
  // An error object, such as the executor's time-out, matches none of these kinds and so ends as
  // code 10003 too.
  const bool knownKind = response.isDictionary() || response.isArray() || response.isData() ||
                         response.getObject<platform::ui::Image>() != nullptr;
  if (!knownKind) {
    {
      // The inner scope frees the mutex before didFailWithError, which takes it again through
      // setError and httpStatusCode; holding it across the call would deadlock.
      std::lock_guard lock(mutex_);
      lastResponsePassed_ = false;
    }
    didFailWithError(KLError::errorWithCode(10003), std::nullopt);
    return;
  }
  if (isErrorBody(response)) {
    ErrorPtr error = errorFromErrorBody(response, "exceptionMessage");
    {
      std::lock_guard lock(mutex_);
      lastResponsePassed_ = false;
      // Stored before the virtual call below, so an override of didFailWithError already finds it
      // in error().
      error_ = error;
    }
    didFailWithError(error, std::nullopt);
    return;
  }
  markAnswerPassed();
}

// An override of didReceiveResponse has to come through here for a good answer: the flag is
// private and starts false, and processResponse returns a null value while it is unset. An error
// kept from an earlier page is not cleared, so error() alone does not tell how the last answer
// went.
void KLServerResponse::markAnswerPassed() {
  std::lock_guard lock(mutex_);
  isValidResponse_ = true;
  lastResponsePassed_ = true;
}

void KLServerResponse::didFailWithError(ErrorPtr error, const std::optional<Data>& andData) {
  const std::string url = KLNetworking::redactedForLog(requestUrl());
  // A body takes precedence over the error argument: with a body of two `errors` entries, error_
  // keeps its earlier value and the argument is only logged.
  if (andData) {
    // A view of the body's bytes with an explicit length, so nothing is copied and no terminating
    // zero is needed.
    const std::string_view text(reinterpret_cast<const char*>(andData->data()), andData->size());
    auto json = platform::foundation::JSONSerialization::parse(text);
    const platform::base::Array* errors = json && json->isDictionary() ? (*json)["errors"].getArray() : nullptr;
    if (errors && errors->size() == 1 && (*errors)[0].isDictionary()) {
      const Any& entry = (*errors)[0];
      KLLog(3, "Server request (%@) failed with error (%@): %@! - %@", url, entry["errorCode"], entry["errorMessage"],
            entry["exceptionMessage"]);
      const Any& message = entry["errorMessage"];
      std::optional<std::string> description;
      if (!message.isNull()) description = message.stringValue();
      setError(KLError::errorWithDescription(description, static_cast<long>(entry["errorCode"].intValue())));
      return;
    }
  } else if (error) {
    // Passed as a copy because the log line below still reads `error`.
    setError(error);
  }
  KLLog(3, "Server request (%@) failed with error (%li): %@", url, httpStatusCode(),
        error ? error->localizedDescription() : std::string());
}

bool KLServerResponse::lastResponsePassed() const {
  std::lock_guard lock(mutex_);
  return lastResponsePassed_;
}

Any KLServerResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  return lastResponsePassed() ? response : Any();
}

Any KLServerResponse::processResponse(const Any& response, bool* fetchNextPage) {
  didReceiveResponse(response);
  if (!lastResponsePassed()) return Any();
  if (fetchNextPage) *fetchNextPage = nextPageFlag(response);
  return response;
}

std::optional<std::string> KLServerResponse::nextPageLink(const Any& answer) {
  const auto* link = answer["nextPageLink"].getString();
  // The text "null" counts as no link, so {"nextPageLink": "null"} ends the paging just as an
  // empty string does.
  if (!link || link->empty() || *link == "null") return std::nullopt;
  return *link;
}

bool KLServerResponse::nextPageFlag(const Any& answer) { return nextPageLink(answer).has_value(); }

// ---- outcome ----

bool KLServerResponse::isValidResponse() const {
  std::lock_guard lock(mutex_);
  return isValidResponse_;
}

void KLServerResponse::setIsValidResponse(bool valid) {
  std::lock_guard lock(mutex_);
  isValidResponse_ = valid;
}

ErrorPtr KLServerResponse::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void KLServerResponse::setError(ErrorPtr error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

long KLServerResponse::httpStatusCode() const {
  std::lock_guard lock(mutex_);
  return httpStatusCode_;
}

void KLServerResponse::setHttpStatusCode(long status) {
  std::lock_guard lock(mutex_);
  httpStatusCode_ = status;
}

// Hands out a copy, so changing it leaves the stored request alone; setUrlRequest puts a changed
// one back.
std::optional<platform::net::URLRequest> KLServerResponse::urlRequest() const {
  std::lock_guard lock(mutex_);
  return urlRequest_;
}

void KLServerResponse::setUrlRequest(std::optional<platform::net::URLRequest> request) {
  std::lock_guard lock(mutex_);
  urlRequest_ = std::move(request);
}

platform::net::HTTPURLResponsePtr KLServerResponse::urlResponse() const {
  std::lock_guard lock(mutex_);
  return urlResponse_;
}

void KLServerResponse::setUrlResponse(platform::net::HTTPURLResponsePtr response) {
  std::lock_guard lock(mutex_);
  urlResponse_ = std::move(response);
}

// ---- helpers ----

std::string KLServerResponse::deviceUid() { return KLDeviceManager::sharedInstance().getDeviceUID(); }

// Needs a `url` that already has a query: "/a?x=1" becomes "/a?x=1&device_uid=" and the id.
std::string KLServerResponse::appendDeviceUidParam(const std::string& url) { return url + "&device_uid=" + deviceUid(); }

// Starts the query itself, so `url` must not have one yet.
std::string KLServerResponse::addDeviceUidParam(const std::string& url) { return url + "?device_uid=" + deviceUid(); }

}  // namespace lumidor
