/*
 * Builds the URLs and reads the outcomes of the three OAuth sign-in steps: request token, PIN
 * authorisation and access token. The tickets pair the request sent with the head of its answer,
 * so a ticket can be had only once the exchange has left both behind. The body of the access step
 * is parsed apart from its ticket, by fromResponseBody, which cuts form-style text into a token
 * and two ids.
 */
#include "middleware/responses/KLUserOAuthTokenResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "platform/base/Coerce.h"
#include "platform/base/Format.h"
#include "platform/net/PercentEncoding.h"

namespace lumidor {

namespace {

// The flag can lower the outcome but not raise it: status 302 with true succeeds, 200 with false
// does not, and 401 fails either way.
std::optional<KLOAuthServiceTicket> makeTicket(const KLServerResponse& response, bool flag) {
  auto request = response.urlRequest();
  auto httpResponse = response.urlResponse();
  if (!request || !httpResponse) return std::nullopt;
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
  // The values are encoded one by one before joining, because encoding the finished URL could no
  // longer tell a "&" inside a PIN from a separator.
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

KLOAuthAccessAnswer KLOAuthAccessAnswer::fromResponseBody(std::string_view text) {
  KLOAuthAccessAnswer answer;
  std::optional<std::string_view> key, secret;
  std::size_t start = 0;
  // The "<=" lets an empty text, or one ending in "&", give a last empty piece, which the "=" test
  // drops. After the last piece start is size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos || piece.find('=', eq + 1) != std::string_view::npos) continue;
    const std::string_view name = piece.substr(0, eq), value = piece.substr(eq + 1);
    // A repeated field overwrites the earlier one, so the last counts. The views point into text
    // and are copied into strings below.
    if (name == "oauth_token") key = value;
    else if (name == "oauth_token_secret") secret = value;
    else if (name == "region_id") answer.regionId = platform::base::Any(platform::base::coerce::integerValue(value));
    else if (name == "user_id") answer.userId = platform::base::Any(platform::base::coerce::integerValue(value));
  }
  // The pair is written back as a body of just these two fields, with the values still encoded as
  // received, because the token is made from a body text.
  if (key && secret) {
    answer.accessToken = KLOAuthToken::tokenWithHTTPResponseBody(
        platform::base::format("oauth_token=%@&oauth_token_secret=%@", std::string(*key), std::string(*secret)));
  }
  return answer;
}

}  // namespace lumidor
