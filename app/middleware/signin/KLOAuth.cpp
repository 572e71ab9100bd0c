/*
 * Signs middleware requests with OAuth 1.0 and turns token answers into token objects. A signer is
 * given a consumer and a token, then authorizationHeader() runs the chain: it collects the oauth_
 * parameters, adds the request's own, builds the base string, signs it and writes the header.
 * Nonce and timestamp are made on first use and then kept in the signer, so what is signed and
 * what is sent agree. A signer reused for a second request therefore repeats both, unless they are
 * set anew.
 */
#include "middleware/signin/KLOAuth.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/UUID.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URL.h"
#include "platform/security/Digest.h"

namespace lumidor {

using platform::net::encodeUnreserved;

std::string KLOAuthParameter::URLEncodedNameValuePair() const {
  return encodeUnreserved(name) + "=" + encodeUnreserved(value);
}

// ---- KLOAuthToken ----

std::shared_ptr<KLOAuthToken> KLOAuthToken::tokenWithHTTPResponseBody(std::string_view body) {
  // Optionals tell a missing field from an empty one, and the first occurrence wins:
  // "oauth_token=a&oauth_token=b&oauth_token_secret=s" gives key "a".
  std::optional<std::string> key, secret;
  for (auto& [name, value] : platform::net::parseQuery(body)) {
    if (name == "oauth_token" && !key) key = value;
    if (name == "oauth_token_secret" && !secret) secret = value;
  }
  if (!key || !secret) return nullptr;
  return std::make_shared<KLOAuthToken>(*key, *secret);
}

std::string KLOAuthToken::httpBody() const {
  return "oauth_token=" + encodeUnreserved(key_) + "&oauth_token_secret=" + encodeUnreserved(secret_);
}

// ---- KLOAuthSigner ----

KLOAuthSigner::KLOAuthSigner(KLOAuthConsumer consumer, KLOAuthTokenPtr token, std::string realm,
                             KLOAuthSignatureMethod method)
    : consumer_(std::move(consumer)),
      token_(token ? std::move(token) : std::make_shared<KLOAuthToken>()),
      realm_(std::move(realm)),
      method_(method) {}

std::string KLOAuthSigner::signatureMethodName(KLOAuthSignatureMethod method) {
  return method == KLOAuthSignatureMethod::PLAINTEXT ? "PLAINTEXT" : "HMAC-SHA1";
}

const std::string& KLOAuthSigner::nonce() {
  // Kept after the first call, because the base string and the header both ask for it and must
  // carry the same value.
  if (nonce_.empty()) nonce_ = platform::base::makeUUIDString();
  return nonce_;
}

const std::string& KLOAuthSigner::timestamp() {
  if (timestamp_.empty()) {
    // The real time, never the app's: a walk may move the programme time
    // on, and a middleware refuses a timestamp far from its own clock.
    const double seconds = platform::base::SystemClock().now().timeIntervalSince1970();
    // Whole seconds, rounded down: 1700000000.9 becomes "1700000000".
    timestamp_ = std::to_string(static_cast<long long>(std::floor(seconds)));
  }
  return timestamp_;
}

std::string KLOAuthSigner::normalizedURL(std::string_view url) {
  auto parsed = platform::net::URL::parse(url);
  if (!parsed || !parsed->hasAuthority()) {
    // Not something we can take apart: drop query and fragment as written.
    std::string s(url.substr(0, url.find_first_of("?#")));
    return s;
  }
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  std::string out = lower(parsed->scheme()) + "://";
  const std::string& host = parsed->host();
  // A colon in the host means an IPv6 address, which needs its brackets back so that its colons
  // are not read as a port: "::1" is written as "[::1]".
  out += host.find(':') != std::string::npos ? "[" + lower(host) + "]" : lower(host);
  // The signed URL never names the well-known ports.
  if (parsed->port() && *parsed->port() != 80 && *parsed->port() != 443) out += ":" + std::to_string(*parsed->port());
  const std::string& path = parsed->percentEncodedPath();
  // A URL without a path is signed as "/", the path an HTTP request for it would name.
  out += path.empty() ? "/" : path;
  return out;
}

KLOAuthParameters KLOAuthSigner::oauthParameters() {
  KLOAuthParameters params{
      {"oauth_consumer_key", consumer_.key},
      {"oauth_signature_method", signatureMethodName(method_)},
      {"oauth_timestamp", timestamp()},
      {"oauth_nonce", nonce()},
      {"oauth_version", "1.0"},
  };
  // An empty token means a consumer-only signature, so oauth_token is left out altogether instead
  // of being signed as an empty value.
  if (!token_->key().empty()) params.push_back({"oauth_token", token_->key()});
  if (!token_->verifier().empty()) params.push_back({"oauth_verifier", token_->verifier()});
  return params;
}

std::string KLOAuthSigner::signatureBaseString(std::string_view method, std::string_view url,
                                               const KLOAuthParameters& parameters) {
  // Names and values are encoded before the sort, since the order is defined on the encoded bytes.
  // Equal names fall back to their values: a=2 and a=1 come out as "a=1&a=2".
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& p : oauthParameters()) pairs.emplace_back(encodeUnreserved(p.name), encodeUnreserved(p.value));
  for (const auto& p : parameters) pairs.emplace_back(encodeUnreserved(p.name), encodeUnreserved(p.value));
  std::sort(pairs.begin(), pairs.end());
  std::string normalized;
  for (const auto& [name, value] : pairs) {
    if (!normalized.empty()) normalized += '&';
    normalized += name + "=" + value;
  }
  std::string upperMethod(method);
  std::transform(upperMethod.begin(), upperMethod.end(), upperMethod.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  // The joined pairs are encoded a second time here. A value "b c" under "a" is first "a=b%20c"
  // and ends up in the base string as "a%3Db%2520c".
  return upperMethod + "&" + encodeUnreserved(normalizedURL(url)) + "&" + encodeUnreserved(normalized);
}

std::string KLOAuthSigner::signature(std::string_view baseString) const {
  // The "&" stays even when the token has no secret, so a consumer-only key reads "secret&".
  const std::string key = encodeUnreserved(consumer_.secret) + "&" + encodeUnreserved(token_->secret());
  if (method_ == KLOAuthSignatureMethod::PLAINTEXT) return key;
  return platform::security::base64Encode(platform::security::hmacSha1(key, baseString));
}

std::string KLOAuthSigner::authorizationHeader(std::string_view method, std::string_view url,
                                               const KLOAuthParameters& parameters) {
  const std::string sig = signature(signatureBaseString(method, url, parameters));
  // The realm goes into the header but is not part of the signed parameters. The oauth_ fields
  // below must match those of oauthParameters(), or the receiver computes another signature.
  KLOAuthParameters fields{{"realm", realm_}, {"oauth_consumer_key", consumer_.key}};
  if (!token_->key().empty()) fields.push_back({"oauth_token", token_->key()});
  fields.push_back({"oauth_signature_method", signatureMethodName(method_)});
  fields.push_back({"oauth_signature", sig});
  fields.push_back({"oauth_timestamp", timestamp()});
  fields.push_back({"oauth_nonce", nonce()});
  fields.push_back({"oauth_version", "1.0"});
  if (!token_->verifier().empty()) fields.push_back({"oauth_verifier", token_->verifier()});
  std::string header = "OAuth ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) header += ", ";
    header += fields[i].name + "=\"" + encodeUnreserved(fields[i].value) + "\"";
  }
  return header;
}

}  // namespace lumidor
