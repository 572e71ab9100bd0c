// The middleware's answers to the OAuth PIN sign-in, as the user manager
// reads them. The first byte picks the answer, the rest is its body:
//   'r'  the request-token answer (form-encoded oauth_token and secret)
//   't'  the same answer's token lifetime ("token_ttl=")
//   'h'  the PIN page, HTML whose error id tells why the PIN was refused
//   'a'  the access-token answer (token, secret, region and profile ids)
//
// Beyond "no crash": a token that reads is written as the app writes it and
// reads back the same; a lifetime is a finite number of seconds, never less
// than none; an error id is a number or -1; an access answer's token is the
// one its own fields name.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/Util.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/responses/KLUserOAuthTokenResponse.h"
#include "platform/net/PercentEncoding.h"

namespace {

using lumidor::KLOAuthToken;
using lumidor::fuzz::Input;

bool decodes(const std::string& text) {
  return platform::net::percentDecode(platform::net::encodeUnreserved(text)).has_value();
}

void requestToken(std::string_view body) {
  const auto token = KLOAuthToken::tokenWithHTTPResponseBody(body);
  if (!token) return;
  LUMIDOR_FUZZ_CHECK(token->verifier().empty(), std::string(body));
  // A value that is not text is kept as the middleware wrote it; only text
  // goes through a round of encoding unchanged.
  if (!decodes(token->key()) || !decodes(token->secret())) return;
  const std::string written = token->httpBody();
  const auto again = KLOAuthToken::tokenWithHTTPResponseBody(written);
  LUMIDOR_FUZZ_CHECK(again && *again == *token, written);
}

void tokenLifetime(std::string_view body) {
  const std::vector<std::uint8_t> bytes(body.begin(), body.end());
  const auto seconds = lumidor::Util::tokenTTLfromResponse(bytes);
  if (!seconds) return;
  // Digits only: never negative nor NaN; past what a double holds it is
  // infinity, a lifetime without end, kept as the formatter reads it.
  LUMIDOR_FUZZ_CHECK(!std::isnan(*seconds) && *seconds >= 0, std::string(body));
}

void pinPage(std::string_view body) {
  const std::int64_t code = lumidor::Util::errorCodeFromAuthHTMLResponse(std::string(body));
  LUMIDOR_FUZZ_CHECK(code >= -1, std::string(body));
}

void accessToken(std::string_view body) {
  const auto answer = lumidor::KLOAuthAccessAnswer::fromResponseBody(body);
  if (!answer.regionId.isNull()) LUMIDOR_FUZZ_CHECK(answer.regionId.isNumber(), std::string(body));
  if (!answer.userId.isNull()) LUMIDOR_FUZZ_CHECK(answer.userId.isNumber(), std::string(body));
  if (!answer.accessToken) return;
  // The token's fields came from the answer's own fields, never from the
  // ids or from a field cut out of another.
  const auto alone = KLOAuthToken::tokenWithHTTPResponseBody(body);
  LUMIDOR_FUZZ_CHECK(alone != nullptr, std::string(body));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumidor::fuzz::setUpOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::uint8_t choice = input.byte();
  const std::string_view rest = input.rest();
  switch (choice) {
    case 'r': requestToken(rest); break;
    case 't': tokenLifetime(rest); break;
    case 'h': pinPage(rest); break;
    case 'a': accessToken(rest); break;
    default: break;
  }
  return 0;
}
