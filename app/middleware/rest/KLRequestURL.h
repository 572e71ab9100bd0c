#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Any.h"

namespace lumidor {

// Filling the middleware's URL templates. A value goes in as its text
// (numbers as the platform prints them, Null as ""), percent-encoded for the
// place it goes, so an id, PIN or name can never add a path segment or a
// query field of its own.
class KLRequestURL {
 public:
  KLRequestURL() = delete;

  using Placeholders = std::vector<std::pair<std::string, platform::base::Any>>;

  // Every placeholder ("{regionId}") of the template replaced by its value,
  // encoded as a path segment.
  static std::string fill(std::string_view templ, const Placeholders& placeholders);
  // Every occurrence of one placeholder replaced.
  static std::string replacingPlaceholder(std::string_view templ, std::string_view placeholder,
                                          const platform::base::Any& value);
  static std::string replacingPlaceholder(std::string_view templ, std::string_view placeholder,
                                          const std::string& text);

  // A value's text encoded as one path segment.
  static std::string pathSegment(const platform::base::Any& value);
  // A value's text encoded as a query value: only unreserved characters
  // stay, so "&", "=", "+" and "#" cannot start anything new.
  static std::string queryValue(const platform::base::Any& value);
};

}  // namespace lumidor
