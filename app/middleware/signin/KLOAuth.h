#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/KLOAuthConsumer.h"

namespace lumidor {

// One name/value parameter of a signed request: a query pair for GET and
// DELETE, a form field otherwise. Kept in the order given.
struct KLOAuthParameter {
  std::string name;
  std::string value;

  bool operator==(const KLOAuthParameter&) const = default;
  // "name=value", both encoded with the unreserved set (what is signed and sent).
  std::string URLEncodedNameValuePair() const;
};
using KLOAuthParameters = std::vector<KLOAuthParameter>;

// An OAuth 1.0 token: a request token, an access token, or the empty token
// of a consumer-only signature. `verifier` is set only in the sign-in flow.
class KLOAuthToken {
 public:
  KLOAuthToken() = default;
  KLOAuthToken(std::string key, std::string secret, std::string verifier = {})
      : key_(std::move(key)), secret_(std::move(secret)), verifier_(std::move(verifier)) {}

  // From the middleware's answer form "oauth_token=K&oauth_token_secret=S"
  // (other fields are ignored; values are percent-decoded). nullptr when
  // either field is missing.
  static std::shared_ptr<KLOAuthToken> tokenWithHTTPResponseBody(std::string_view body);
  // "oauth_token=K&oauth_token_secret=S", values encoded with the unreserved set.
  std::string httpBody() const;

  const std::string& key() const { return key_; }
  const std::string& secret() const { return secret_; }
  const std::string& verifier() const { return verifier_; }
  void setKey(std::string key) { key_ = std::move(key); }
  void setSecret(std::string secret) { secret_ = std::move(secret); }
  void setVerifier(std::string verifier) { verifier_ = std::move(verifier); }
  bool isEmpty() const { return key_.empty(); }

  bool operator==(const KLOAuthToken&) const = default;

 private:
  std::string key_, secret_, verifier_;
};
using KLOAuthTokenPtr = std::shared_ptr<KLOAuthToken>;

enum class KLOAuthSignatureMethod { HMAC_SHA1, PLAINTEXT };

// The OAuth 1.0 signer (RFC 5849): builds the signature base string, signs
// it and writes the Authorization header. Nonce and timestamp come from
// secure random bytes and the app clock; tests may fix them.
class KLOAuthSigner {
 public:
  // The realm every header of the app carries.
  static constexpr const char* kDefaultRealm = "api.lumidor.tv";

  KLOAuthSigner(KLOAuthConsumer consumer, KLOAuthTokenPtr token, std::string realm = kDefaultRealm,
                KLOAuthSignatureMethod method = KLOAuthSignatureMethod::HMAC_SHA1);

  // Fixed values instead of fresh ones (tests, reproducible signatures).
  void setNonce(std::string nonce) { nonce_ = std::move(nonce); }
  void setTimestamp(std::string timestamp) { timestamp_ = std::move(timestamp); }

  // "HMAC-SHA1" or "PLAINTEXT".
  static std::string signatureMethodName(KLOAuthSignatureMethod method);

  // The URL as signed: scheme and host in lower case, ":80" (http) or
  // ":443" (https) dropped, no query and no fragment.
  static std::string normalizedURL(std::string_view url);

  // The base string: METHOD&enc(normalizedURL)&enc(sorted pairs), where the
  // pairs are the oauth_ parameters and `parameters` (query or form fields).
  std::string signatureBaseString(std::string_view method, std::string_view url,
                                  const KLOAuthParameters& parameters);
  // The signature of the base string (HMAC-SHA1, Base64) or, for PLAINTEXT,
  // the key itself: enc(consumer secret)&enc(token secret).
  std::string signature(std::string_view baseString) const;

  // Signs and answers the whole header value:
  // OAuth realm="…", oauth_consumer_key="…", [oauth_token="…", ]
  // oauth_signature_method="…", oauth_signature="…", oauth_timestamp="…",
  // oauth_nonce="…", oauth_version="1.0"[, oauth_verifier="…"]
  // with every value encoded with the unreserved set.
  std::string authorizationHeader(std::string_view method, std::string_view url,
                                  const KLOAuthParameters& parameters);

  const std::string& nonce();
  const std::string& timestamp();

 private:
  KLOAuthParameters oauthParameters();

  KLOAuthConsumer consumer_;
  KLOAuthTokenPtr token_;
  std::string realm_;
  KLOAuthSignatureMethod method_;
  std::string nonce_, timestamp_;
};

}  // namespace lumidor
