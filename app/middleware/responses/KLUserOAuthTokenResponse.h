#pragma once
#include <optional>
#include <string>

#include "middleware/signin/KLOAuth.h"
#include "middleware/rest/KLServerResponse.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

namespace lumidor {

// The request classes of the OAuth PIN sign-in; KLRestAPIManager runs them.

// The outcome of one OAuth exchange: the signed request, the HTTP answer's
// head and whether it succeeded (status below 400, and the caller's flag).
struct KLOAuthServiceTicket {
  std::optional<platform::net::URLRequest> request;
  platform::net::HTTPURLResponsePtr response;
  bool succeeded = false;
};

// Request token: GET OAUTH_REQUEST_TOKEN_PATH with device_uid and
// oauth_callback=oob, signed with the consumer only.
class KLUserOAuthTokenResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;
  std::optional<KLOAuthParameters> requestParameters() const override;
  bool isOauth() const override { return true; }
  KLOAuthTokenPtr authenticateToken() const override { return nullptr; }
  // The ticket of this exchange; nothing (logged) when there was none.
  std::optional<KLOAuthServiceTicket> ticket() const;
};

// PIN authorisation: GET OAUTH_AUTHORIZE_PATH?oauth_token=&consumer_key=&auth_pin=,
// signed with the consumer only. Values are query-encoded so a PIN or key
// can never add parameters of its own.
class KLUserOAuthAuthorizeResponse : public KLServerResponse {
 public:
  KLUserOAuthAuthorizeResponse(std::string tokenKey, std::string pin)
      : tokenKey_(std::move(tokenKey)), pin_(std::move(pin)) {}
  std::string requestUrl() const override;
  bool isOauth() const override { return true; }
  KLOAuthTokenPtr authenticateToken() const override { return nullptr; }
  std::optional<KLOAuthServiceTicket> ticket(bool success) const;
  const std::string& tokenKey() const { return tokenKey_; }
  const std::string& pin() const { return pin_; }

 private:
  std::string tokenKey_, pin_;
};

// What the access-token step answers:
// "oauth_token=K&oauth_token_secret=S&region_id=R&user_id=U". Fields are cut
// at "&"; one without "=" or with a second "=" is skipped. The token's values
// are percent-decoded (nullptr without both of them); the ids read as
// integers (Null when absent).
struct KLOAuthAccessAnswer {
  KLOAuthTokenPtr accessToken;
  platform::base::Any regionId, userId;

  static KLOAuthAccessAnswer fromResponseBody(std::string_view body);
};

// Access token: POST OAUTH_ACCESS_TOKEN_PATH signed with the request token.
class KLUserOAuthAccessResponse : public KLServerResponse {
 public:
  explicit KLUserOAuthAccessResponse(KLOAuthTokenPtr accessToken) : accessToken_(std::move(accessToken)) {}
  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  bool isOauth() const override { return true; }
  KLOAuthTokenPtr authenticateToken() const override { return accessToken_; }
  std::optional<KLOAuthServiceTicket> ticket() const;

 private:
  KLOAuthTokenPtr accessToken_;
};

}  // namespace lumidor
