/*
 * Masks parameter values in text bound for a log while keeping its shape. redactedForLog() splits
 * off what precedes the query and any fragment, then walks the fields between "&" signs and asks
 * the two name checks, plus the caller's own list, whether to hide each value. For example,
 * "a?pin=12&x=3#f" becomes "a?pin=****&x=3#f".
 */
#include "core/KLLogRedaction.h"

#include <algorithm>
#include <cctype>

#include "platform/net/PercentEncoding.h"

namespace lumidor {

namespace net = platform::net;

bool isSecretParameterName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Matched anywhere in the name, so "access_token" and "userPin" both count.
  for (const char* word : {"pin", "password", "secret", "token", "signature", "verifier"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

bool isPersonalParameterName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Whole names only: "filename" stays visible although it contains "name".
  for (const char* field : {"name", "surname", "nickname", "email", "address", "birth_date", "birthdate", "phone",
                            "phone_num", "phonenum", "p_message"}) {
    if (lower == field) return true;
  }
  return false;
}

std::string redactedForLog(std::string_view text, std::initializer_list<std::string_view> alsoSecret) {
  std::string_view head, query = text;
  if (auto q = text.find('?'); q != std::string_view::npos) {
    head = text.substr(0, q + 1);
    // Without a "?", text holding a "=" is treated as a bare query and head stays empty.
    query = text.substr(q + 1);
  } else if (text.find('=') == std::string_view::npos) {
    return std::string(text);
  }
  // Set aside so that masking the last value does not swallow it.
  std::string fragment;
  if (auto f = query.find('#'); f != std::string_view::npos) {
    fragment = std::string(query.substr(f));
    query = query.substr(0, f);
  }
  std::string out(head);
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view field = query.substr(start, end - start);
    const auto eq = field.find('=');
    const std::string_view rawName = field.substr(0, eq);
    // Decoded for comparison only, so "p%69n" is recognised as "pin"; the output keeps the raw
    // spelling, which is also compared when decoding fails.
    const std::string name = net::percentDecode(rawName).value_or(std::string(rawName));
    const bool alsoThis = std::any_of(alsoSecret.begin(), alsoSecret.end(), [&](std::string_view secret) {
      return std::equal(name.begin(), name.end(), secret.begin(), secret.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                    std::tolower(static_cast<unsigned char>(b)); });
    });
    // A field without "=" has no value to hide and is copied whole, even if its name matches.
    if (eq != std::string_view::npos && (alsoThis || isSecretParameterName(name) || isPersonalParameterName(name))) {
      out += std::string(rawName) + "=****";
    } else {
      out += std::string(field);
    }
    if (end == query.size()) break;
    out += '&';
    start = end + 1;
  }
  return out + fragment;
}

}  // namespace lumidor
