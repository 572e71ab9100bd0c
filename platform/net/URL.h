#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

// A URL, as the platform's URL objects are made from strings: the string is
// checked against the generic URI syntax (RFC 3986) and kept exactly as
// given, and its parts are read from it. A string with a character a URL
// cannot hold (a space, a non-ASCII letter, a lone "%", "{", ...) makes no URL.
// A default-constructed URL is the empty one (no string).
class URL {
 public:
  URL() = default;

  // nullopt when the string is not a valid URL or relative reference
  // (the empty string included).
  static std::optional<URL> parse(std::string_view string);
  // The string resolved against `base` (RFC 3986, section 5.2): the result
  // is absolute and its string is the resolved one.
  static std::optional<URL> parse(std::string_view string, const URL& base);
  static bool isValid(std::string_view string);
  // "file://" and the path, each segment encoded.
  static URL fileURLWithPath(std::string_view path);

  bool empty() const { return !parts_; }
  const std::string& absoluteString() const { return parts().string_; }

  const std::string& scheme() const { return parts().scheme_; }  // as written; "" for a relative reference
  bool hasAuthority() const { return parts().hasAuthority_; }
  const std::optional<std::string>& user() const { return parts().user_; }
  const std::optional<std::string>& password() const { return parts().password_; }
  // The host as written, without the brackets of an IPv6 literal; "" when none.
  const std::string& host() const { return parts().host_; }
  const std::optional<int>& port() const { return parts().port_; }
  // The path with escapes undone and a trailing "/" dropped (but "/" stays "/").
  std::string path() const;
  const std::string& percentEncodedPath() const { return parts().path_; }
  // Query and fragment as written (still encoded), without "?" or "#".
  const std::optional<std::string>& query() const { return parts().query_; }
  const std::optional<std::string>& fragment() const { return parts().fragment_; }

  // "/" first for an absolute path, then each non-empty segment decoded:
  // "http://h/a/b%20c/" gives {"/", "a", "b c"}.
  std::vector<std::string> pathComponents() const;
  std::string lastPathComponent() const;

  // `reference` resolved against this URL.
  URL resolve(const URL& reference) const;
  // The same URL with its query replaced by `query` (given encoded) or removed.
  URL withQuery(const std::optional<std::string>& query) const;

  bool operator==(const URL& other) const {
    return parts_ == other.parts_ || absoluteString() == other.absoluteString();
  }

 private:
  struct Parts {
    std::string string_;
    std::string scheme_;
    bool hasAuthority_ = false;
    std::string authority_;  // as written, for recomposing
    std::optional<std::string> user_, password_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_, fragment_;
  };
  // A URL never changes once made, so its copies share one set of parts: a
  // request and its answer copy their URL many times on the way.
  std::shared_ptr<const Parts> parts_;
  const Parts& parts() const {
    static const Parts none;
    return parts_ ? *parts_ : none;
  }

  static URL compose(std::string scheme, std::optional<std::string> authority, std::string path,
                     std::optional<std::string> query, std::optional<std::string> fragment);
};

}  // namespace platform::net
