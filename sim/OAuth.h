// OAuth 1.0 on the middleware's side: reading the Authorization header and
// checking its HMAC-SHA1 signature with liboauth, an implementation
// independent of the app's signer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumidor::sim {

using OAuthParams = std::vector<std::pair<std::string, std::string>>;

// The parameters of an "OAuth …" Authorization header, in the order written,
// values percent-decoded; nullopt when the header is not of that scheme or
// does not parse. `realm` is kept like any other parameter.
std::optional<OAuthParams> parseOAuthHeader(std::string_view header);

// First value of `name`, or nullopt.
std::optional<std::string> oauthParam(const OAuthParams& params, std::string_view name);

struct SignatureInput {
  std::string method;       // "GET", "POST", …
  std::string baseUrl;      // scheme, host, port and path as sent, no query
  std::string query;        // raw query as sent, without "?"
  std::string formBody;     // raw form-encoded body, "" when the body is not a form
  OAuthParams headerParams; // from parseOAuthHeader
  std::string consumerSecret;
  std::string tokenSecret;  // "" without a token
};

// The signature liboauth computes for the request, given which parameter
// sources take part (query and/or form body) besides the header's own.
std::string computeSignature(const SignatureInput& input, bool withQuery, bool withBody);

// True when the header's oauth_signature matches: parameters from the query
// for GET, DELETE and PUT, from the form body for POST; the full RFC 5849 set
// (query and body together) is accepted as well.
bool verifySignature(const SignatureInput& input);

// How far a request's oauth_timestamp may be from the middleware's clock, as
// a real middleware's window.
inline constexpr long long kTimestampWindowSeconds = 300;

// True when the header's oauth_timestamp is a whole number of seconds within
// the window of the real time now.
bool timestampIsCurrent(const OAuthParams& params);

}  // namespace lumidor::sim
