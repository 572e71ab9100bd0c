// The operations of KLRestAPIManager for the OAuth PIN sign-in and the
// in-memory cache of the request-token answer. None of them needs a
// signed-in profile: there is none yet.
#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLUserOAuthTokenResponse.h"
#include "platform/base/Clock.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::Error;
using platform::base::ErrorPtr;

namespace {

// A failed request can deliver its Error as the answer itself, so the callers below test for that
// before they look for a body. Null for an answer of any other kind.
ErrorPtr errorOf(const Any& answer) { return answer.getObject<const Error>(); }

// The middleware a request token was issued by: no other one knows it.
std::string middlewareNow() { return KLConfigurationManager::sharedInstance().getserverFullURL(); }

}  // namespace

// A still valid cached answer is served first, with the ticket taken from the cached response, so
// repeated calls within the token's lifetime send nothing. Otherwise the request is performed and
// a body that arrives is cached for the next call.
std::optional<Any::Data> KLRestAPIManager::requestUserOAuthTokenReturningTicket(
    std::optional<KLOAuthServiceTicket>* ticket, ErrorPtr* withError) {
  if (auto cached = validOauthTokenResponse()) {
    // The response and data can be dereferenced unchecked because validOauthTokenResponse returns
    // an entry only after checking the type of both.
    auto response = (*cached)["response"].getObject<KLUserOAuthTokenResponse>();
    if (ticket) *ticket = response->ticket();
    return *(*cached)["data"].getData();
  }

  auto response = std::make_shared<KLUserOAuthTokenResponse>();
  Any answer = KLNetworking::performRequestWithResponse(*response);
  if (ErrorPtr failure = errorOf(answer)) {
    KLLog(3, "%@", failure->localizedDescription());
    platform::base::setError(withError, failure);
    return std::nullopt;
  }
  if (response->error() && withError) {
    *withError = response->error();
    return std::nullopt;
  }
  if (const Any::Data* body = answer.getData()) {
    if (ticket) *ticket = response->ticket();
    cacheOauthTokenResponse(response, *body);
    return *body;
  }
  KLLog(3, "OAuth token request failed! No Error and Response data.");
  return std::nullopt;
}

void KLRestAPIManager::cacheOauthTokenResponse(const std::shared_ptr<KLUserOAuthTokenResponse>& response,
                                               const Any::Data& data) {
  // Without a lifetime there is no telling when the token lapses, so the answer is not stored. The
  // caller still gets its body, and an earlier entry stays as it was.
  auto ttl = Util::tokenTTLfromResponse(data);
  if (!ttl) {
    KLLog(3, "Failed to parse token_ttl!");
    return;
  }
  // The lifetime is turned into a point in time, in seconds since 1970: received at 1000 with a
  // lifetime of 300, the entry expires at 1300.
  double expiresAt = platform::base::Clock::currentDate().timeIntervalSince1970() + *ttl;
  std::lock_guard lock(mutex_);
  oauthTokenResponseData_ =
      Dictionary{{"response", Any::object(response)},
                 {"data", Any(data)},
                 {"expiresAt", Any(expiresAt)},
                 {"middleware", Any(middlewareNow())}};
}

// Returns a copy made under the lock, so the caller can go on using it after another thread
// replaces or resets the entry. An entry that fails a check is refused but not erased.
std::optional<Dictionary> KLRestAPIManager::validOauthTokenResponse() const {
  std::lock_guard lock(mutex_);
  if (!oauthTokenResponseData_) return std::nullopt;
  const Dictionary& entry = *oauthTokenResponseData_;
  if (!entry["response"].getObject<KLUserOAuthTokenResponse>() || !entry["data"].isData() ||
      !entry["expiresAt"].isNumber()) {
    return std::nullopt;
  }
  // The limit itself still counts as valid: an entry with expiresAt 1300 is served at 1300.0 and
  // refused at 1300.5.
  if (platform::base::Clock::currentDate().timeIntervalSince1970() > entry["expiresAt"].doubleValue()) {
    return std::nullopt;
  }
  // Pointed at another middleware since (a changed address): its token is unknown there.
  if (!entry["middleware"].isString() || entry["middleware"].stringValue() != middlewareNow()) return std::nullopt;
  return entry;
}

// The stored entry as it is, with no check of expiry or middleware; use validOauthTokenResponse to
// decide whether the token can still be used.
std::optional<Dictionary> KLRestAPIManager::oauthTokenResponseData() const {
  std::lock_guard lock(mutex_);
  return oauthTokenResponseData_;
}

// Once the entry is gone, the next requestUserOAuthTokenReturningTicket has to go to the network.
void KLRestAPIManager::resetOAuthToken() {
  std::lock_guard lock(mutex_);
  oauthTokenResponseData_.reset();
}

std::optional<Any::Data> KLRestAPIManager::requestUserOAuthVerifierWithTokenKey(
    const std::string& tokenKey, const std::string& pin, ErrorPtr* error,
    std::optional<KLOAuthServiceTicket>* ticket) {
  KLUserOAuthAuthorizeResponse response(tokenKey, pin);
  Any answer = KLNetworking::performRequestWithResponse(response);
  if (ErrorPtr failure = errorOf(answer)) {
    platform::base::setError(error, failure);
    // A ticket is handed out for a failure too, marked by the false argument, so a filled ticket
    // alone does not mean the PIN was accepted.
    if (ticket) *ticket = response.ticket(false);
    return std::nullopt;
  }
  if (const Any::Data* body = answer.getData()) {
    if (ticket) *ticket = response.ticket(true);
    return *body;
  }
  // The answer was neither an Error nor a body: error and ticket stay as the caller passed them,
  // and nullopt is the only sign.
  return std::nullopt;
}

std::optional<Any::Data> KLRestAPIManager::requestUserOAuthAccessWithToken(
    const std::shared_ptr<KLOAuthToken>& token, std::optional<KLOAuthServiceTicket>* ticket, ErrorPtr* error) {
  KLUserOAuthAccessResponse response(token);
  Any answer = KLNetworking::performRequestWithResponse(response);
  // The response's own error is copied out before the body is looked at, so error may be set
  // although a body is returned. Judge success by the returned optional; an Error delivered as the
  // answer replaces this one further down.
  if (response.error() && error) *error = response.error();
  if (const Any::Data* body = answer.getData()) {
    if (ticket) *ticket = response.ticket();
    return *body;
  }
  if (ErrorPtr failure = errorOf(answer)) platform::base::setError(error, failure);
  return std::nullopt;
}

}  // namespace lumidor
