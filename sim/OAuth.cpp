/*
 * Turns an Authorization header into an ordered list of decoded pairs, then judges a request from
 * that list. The signature check has liboauth sign the same request again and compares the result
 * with the one given, trying more than one choice of parameter sources. The timestamp check reads
 * the same list but is separate, so a caller that wants both must call both.
 */
#include "sim/OAuth.h"

#include "sim/Http.h"

#include <chrono>
#include <cstddef>  // oauth.h uses size_t without including it
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <oauth.h>

namespace lumidor::sim {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Parameters that liboauth adds from its own arguments; the header's copies
// are checked separately so they are not given twice.
bool addedByLiboauth(std::string_view name) {
  return name == "oauth_consumer_key" || name == "oauth_token" || name == "oauth_signature_method" ||
         name == "oauth_signature" || name == "realm";
}

}  // namespace

std::optional<OAuthParams> parseOAuthHeader(std::string_view header) {
  header = trim(header);
  // The header is already trimmed, so a bare "OAuth" with nothing after it has five characters and
  // is refused here.
  if (header.size() < 6 || !equalsIgnoringCase(header.substr(0, 5), "OAuth") ||
      (header[5] != ' ' && header[5] != '\t')) {
    return std::nullopt;
  }
  std::string_view rest = header.substr(6);
  OAuthParams params;
  while (true) {
    rest = trim(rest);
    if (rest.empty()) break;
    const size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string name(trim(rest.substr(0, eq)));
    rest = trim(rest.substr(eq + 1));
    std::string_view raw;
    // A quoted value runs to the next quote, so it may hold commas; an unquoted one ends at the
    // first comma. The comma itself stays in `rest` for the check at the end of the loop.
    if (!rest.empty() && rest.front() == '"') {
      const size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      raw = rest.substr(1, close - 1);
      rest = trim(rest.substr(close + 1));
    } else {
      const size_t comma = rest.find(',');
      raw = trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma);
    }
    if (name.empty()) return std::nullopt;
    // Decoding comes after splitting, so an encoded comma (%2C) or quote (%22) stays part of its
    // value.
    params.emplace_back(std::move(name), percentDecode(raw, false));
    if (rest.empty()) break;
    if (rest.front() != ',') return std::nullopt;
    // After a trailing comma the next round finds nothing left and ends the loop, so "a=1," parses
    // like "a=1".
    rest.remove_prefix(1);
  }
  return params;
}

std::optional<std::string> oauthParam(const OAuthParams& params, std::string_view name) {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string computeSignature(const SignatureInput& input, bool withQuery, bool withBody) {
  std::string url = input.baseUrl;
  std::string extra;
  if (withQuery && !input.query.empty()) extra = input.query;
  if (withBody && !input.formBody.empty()) extra += (extra.empty() ? "" : "&") + input.formBody;
  // Query "a=1" with body "b=2" gives "?a=1&b=2": liboauth splits both back into parameters, so
  // body pairs are signed like query pairs.
  if (!extra.empty()) url += "?" + extra;

  // liboauth keeps process-wide state while it signs: one signature at a
  // time, however many connections the server serves at once.
  static std::mutex liboauth;
  std::lock_guard lock(liboauth);
  char** argv = nullptr;
  int argc = oauth_split_url_parameters(url.c_str(), &argv);
  // The client's nonce and timestamp must go in before signing, because liboauth makes up its own
  // where the array has none, and the signature would then never match.
  for (const auto& [name, value] : input.headerParams) {
    if (addedByLiboauth(name)) continue;
    const std::string pair = name + "=" + value;
    oauth_add_param_to_array(&argc, &argv, pair.c_str());
  }
  const auto consumerKey = oauthParam(input.headerParams, "oauth_consumer_key").value_or("");
  const auto token = oauthParam(input.headerParams, "oauth_token");
  oauth_sign_array2_process(&argc, &argv, nullptr, OA_HMAC, input.method.c_str(), consumerKey.c_str(),
                            input.consumerSecret.c_str(), token ? token->c_str() : nullptr,
                            input.tokenSecret.c_str());
  std::string signature;
  static constexpr std::string_view prefix = "oauth_signature=";
  // Signing appends the result to the array as one more parameter. If none is found the signature
  // stays empty, which verifySignature counts as a mismatch.
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.data(), prefix.size()) == 0) signature = argv[i] + prefix.size();
  }
  oauth_free_array(&argc, &argv);
  return signature;
}

bool verifySignature(const SignatureInput& input) {
  const auto given = oauthParam(input.headerParams, "oauth_signature");
  if (!given || given->empty()) return false;
  auto matches = [&](bool withQuery, bool withBody) {
    const std::string expected = computeSignature(input, withQuery, withBody);
    return !expected.empty() && oauth_time_independent_equals(expected.c_str(), given->c_str()) != 0;
  };
  const bool isPost = input.method == "POST" || input.method == "PATCH";
  if (isPost ? matches(false, true) : matches(true, false)) return true;
  // RFC 5849 signs the query and a form body together, whatever the method.
  const bool bothDiffer = isPost ? !input.query.empty() : !input.formBody.empty();
  return bothDiffer && matches(true, true);
}

bool timestampIsCurrent(const OAuthParams& params) {
  const auto text = oauthParam(params, "oauth_timestamp");
  // Eighteen digits stay below the largest long long (about 9.2e18), so the sum below cannot
  // overflow.
  if (!text || text->empty() || text->size() > 18) return false;
  long long seconds = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return false;
    seconds = seconds * 10 + (c - '0');
  }
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  // Both ends count: with the clock at 1000, timestamps 700 to 1300 pass.
  return seconds >= now - kTimestampWindowSeconds && seconds <= now + kTimestampWindowSeconds;
}

}  // namespace lumidor::sim
