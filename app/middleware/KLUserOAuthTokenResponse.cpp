/*
 * Builds the request addresses for the three steps of an OAuth sign-in and turns each step's
 * finished exchange into a service ticket. The ticket methods share makeTicket and add their own
 * log line when it gives nothing, which happens when the request or the response is absent.
 */
#include "middleware/KLUserOAuthTokenResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "platform/net/PercentEncoding.h"

namespace lumidor {

namespace {

std::optional<KLOAuthServiceTicket> makeTicket(const KLServerResponse& response, bool flag) {
  auto request = response.urlRequest();
  auto httpResponse = response.urlResponse();
  if (!request || !httpResponse) return std::nullopt;
  // An error status still gives a ticket, only with its last field false: with flag true, 200
  // gives true and 401 gives false.
  return KLOAuthServiceTicket{request, httpResponse, flag && httpResponse->statusCode() < 400};
}

}  // namespace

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
  // Each value is encoded on its own, so a "&" or "=" inside the pin cannot start another query
  // parameter.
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

}  // namespace lumidor
