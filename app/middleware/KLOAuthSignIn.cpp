/*
 * Runs the three network steps of an OAuth 1.0 sign-in: getting a request token, authorizing it
 * with a pin, and getting the access token. Each step builds its request object, has KLNetworking
 * perform it and hands back the raw body, plus a ticket when the caller asks for one. The
 * request-token step alone is cached: its response object and body are kept together under mutex_
 * and reused until the lifetime read from the body runs out or resetOAuthToken drops them.
 */
#include "middleware/KLOAuthSignIn.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/KLNetworking.h"
#include "platform/base/Clock.h"
#include "platform/net/PercentEncoding.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::Error;
using platform::base::ErrorPtr;

namespace {

// Gives nothing unless the response holds both a request and an HTTP answer. The ticket's last
// field needs the caller's flag as well as a status below 400: with the flag true, 302 gives true
// and 401 gives false.
std::optional<KLOAuthServiceTicket> makeTicket(const KLServerResponse& response, bool flag) {
  auto request = response.urlRequest();
  auto httpResponse = response.urlResponse();
  if (!request || !httpResponse) return std::nullopt;
  return KLOAuthServiceTicket{request, httpResponse, flag && httpResponse->statusCode() < 400};
}

ErrorPtr errorOf(const Any& answer) { return answer.getObject<const Error>(); }

}  // namespace

// ---- request classes ----

std::string KLUserOAuthTokenResponse::requestUrl() const {
  return KLConfigurationManager::sharedInstance().OAUTH_REQUEST_TOKEN_PATH();
}

std::optional<KLOAuthParameters> KLUserOAuthTokenResponse::requestParameters() const {
  return KLOAuthParameters{{"device_uid", deviceUid()}, {"oauth_callback", "oob"}};
}

std::optional<KLOAuthServiceTicket> KLUserOAuthTokenResponse::ticket() const {
  auto ticket = makeTicket(*this, true);
  if (!ticket) KLLog(3, "Failed to process userOAuthToken response!");
  return ticket;
}

std::string KLUserOAuthAuthorizeResponse::requestUrl() const {
  auto& config = KLConfigurationManager::sharedInstance();
  using platform::net::encodeUnreserved;
  // Each value is percent-encoded so that a character such as & inside it cannot start another
  // query parameter.
  return config.OAUTH_AUTHORIZE_PATH() + "?oauth_token=" + encodeUnreserved(tokenKey_) +
         "&consumer_key=" + encodeUnreserved(config.OAUTH_CONSUMER_KEY()) + "&auth_pin=" + encodeUnreserved(pin_);
}

std::optional<KLOAuthServiceTicket> KLUserOAuthAuthorizeResponse::ticket(bool success) const {
  auto ticket = makeTicket(*this, success);
  if (!ticket) KLLog(3, "Failed to process userOAuthAuthorize response!");
  return ticket;
}

std::string KLUserOAuthAccessResponse::requestUrl() const {
  return KLConfigurationManager::sharedInstance().OAUTH_ACCESS_TOKEN_PATH();
}

std::optional<KLOAuthServiceTicket> KLUserOAuthAccessResponse::ticket() const {
  auto ticket = makeTicket(*this, true);
  if (!ticket) KLLog(3, "Failed to process UserOAuthAccess response!");
  return ticket;
}

// ---- operations ----

KLOAuthSignIn& KLOAuthSignIn::sharedInstance() {
  static KLOAuthSignIn* instance = new KLOAuthSignIn();
  return *instance;
}

std::optional<KLOAuthSignIn::Data> KLOAuthSignIn::requestUserOAuthTokenReturningTicket(
    std::optional<KLOAuthServiceTicket>* ticket, ErrorPtr* error) {
  // A live cache entry answers without the network; its ticket is built again from the stored
  // response object.
  if (auto cached = validOauthTokenResponse()) {
    auto response = (*cached)["response"].getObject<KLUserOAuthTokenResponse>();
    if (ticket) *ticket = response->ticket();
    return *(*cached)["data"].getData();
  }

  auto response = std::make_shared<KLUserOAuthTokenResponse>();
  Any answer = KLNetworking::performRequestWithResponse(*response);
  if (ErrorPtr failure = errorOf(answer)) {
    KLLog(3, "%@", failure->localizedDescription());
    platform::base::setError(error, failure);
    return std::nullopt;
  }
  if (response->error() && error) {
    *error = response->error();
    return std::nullopt;
  }
  if (const Data* body = answer.getData()) {
    if (ticket) *ticket = response->ticket();
    cacheOauthTokenResponse(response, *body);
    return *body;
  }
  KLLog(3, "OAuth token request failed! No Error and Response data.");
  return std::nullopt;
}

void KLOAuthSignIn::cacheOauthTokenResponse(const std::shared_ptr<KLUserOAuthTokenResponse>& response,
                                            const Data& data) {
  // Without a lifetime nothing is stored, and an entry already held stays as it was.
  auto ttl = Util::tokenTTLfromResponse(data);
  if (!ttl) {
    KLLog(3, "Failed to parse token_ttl!");
    return;
  }
  // Expiry is kept as an absolute time in seconds: a body stored at 1000 with a lifetime of 300 is
  // good up to and including 1300.
  double expiresAt = platform::base::Clock::currentDate().timeIntervalSince1970() + *ttl;
  std::lock_guard lock(mutex_);
  oauthTokenResponseData_ = Dictionary{{"response", Any::object(response)}, {"data", Any(data)},
                                       {"expiresAt", Any(expiresAt)}};
}

std::optional<Dictionary> KLOAuthSignIn::validOauthTokenResponse() const {
  std::lock_guard lock(mutex_);
  if (!oauthTokenResponseData_) return std::nullopt;
  const Dictionary& entry = *oauthTokenResponseData_;
  // An entry that lacks a part, or holds one of the wrong type, counts as absent, so the caller
  // can use the parts unchecked.
  if (!entry["response"].getObject<KLUserOAuthTokenResponse>() || !entry["data"].isData() ||
      !entry["expiresAt"].isNumber()) {
    return std::nullopt;
  }
  if (platform::base::Clock::currentDate().timeIntervalSince1970() > entry["expiresAt"].doubleValue()) {
    return std::nullopt;
  }
  // Handed back by value, so the caller can read it after the lock is released.
  return entry;
}

void KLOAuthSignIn::resetOAuthToken() {
  std::lock_guard lock(mutex_);
  oauthTokenResponseData_.reset();
}

std::optional<KLOAuthSignIn::Data> KLOAuthSignIn::requestUserOAuthVerifierWithTokenKey(
    const std::string& tokenKey, const std::string& pin, ErrorPtr* error,
    std::optional<KLOAuthServiceTicket>* ticket) {
  KLUserOAuthAuthorizeResponse response(tokenKey, pin);
  Any answer = KLNetworking::performRequestWithResponse(response);
  if (ErrorPtr failure = errorOf(answer)) {
    platform::base::setError(error, failure);
    // A failed request still yields a ticket if an HTTP answer arrived, marked unsuccessful
    // whatever its status.
    if (ticket) *ticket = response.ticket(false);
    return std::nullopt;
  }
  if (const Data* body = answer.getData()) {
    if (ticket) *ticket = response.ticket(true);
    return *body;
  }
  return std::nullopt;
}

std::optional<KLOAuthSignIn::Data> KLOAuthSignIn::requestUserOAuthAccessWithToken(
    const KLOAuthTokenPtr& token, std::optional<KLOAuthServiceTicket>* ticket, ErrorPtr* error) {
  KLUserOAuthAccessResponse response(token);
  Any answer = KLNetworking::performRequestWithResponse(response);
  // The response's own error is handed out even when a body follows, so a returned body does not
  // mean the error is empty. Without a body, an error from the executor replaces it below.
  if (response.error() && error) *error = response.error();
  if (const Data* body = answer.getData()) {
    if (ticket) *ticket = response.ticket();
    return *body;
  }
  if (ErrorPtr failure = errorOf(answer)) platform::base::setError(error, failure);
  return std::nullopt;
}

}  // namespace lumidor
