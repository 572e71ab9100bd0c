/*
 * Splits URL text into its parts, checks each against the characters it may hold, and resolves
 * references against a base. URL::parse is the one place where a non-empty URL gets its parts.
 * Resolving, building a file URL and changing a query all put together new text and parse it
 * again, so their results pass the same checks. Parts stay encoded as written; only path() and the
 * component methods decode, on each call.
 */
#include "platform/net/URL.h"

#include "platform/net/PercentEncoding.h"

namespace platform::net {
namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

// True when every character is unreserved, a sub-delimiter, one of `extra`,
// or a well-formed "%XX" escape.
bool validChars(std::string_view s, std::string_view extra) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Both hex digits must lie inside the text: "%41" passes, while "%4" at the end is refused.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Needs a leading letter, so "a+b" is a scheme while "1a" and an empty name are not.
bool validScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  for (char c : s)
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// RFC 3986, section 5.2.4.
std::string removeDotSegments(std::string_view in) {
  // `out` collects finished segments while `in` shrinks on each pass. For "/a/b/../c", "/a" and
  // "/b" move over, "/../c" becomes "/c" and cuts `out` back to "/a", and the result is "/a/c".
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      // Drops two of the three characters, so the second slash stays to begin the next segment.
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // Removes the last finished segment together with its slash. With nothing left to remove
      // `out` stays empty, so "/../a" gives "/a".
      auto slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Moves one segment with its leading slash, stopping before the next slash. The search
      // starts at 1 in that case, otherwise it would find the leading slash itself.
      std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

}  // namespace

// Peels parts off `rest` in a fixed order. The fragment goes first because it may contain "?":
// "a#b?c" has the fragment "b?c" and no query. A "?" or "#" with nothing after it gives a part
// that is present but empty, which differs from an absent one and survives recomposing.
std::optional<URL> URL::parse(std::string_view s) {
  if (s.empty()) return std::nullopt;
  Parts u;
  std::string_view rest = s;
  // Fragment, then query, then scheme, authority and path (RFC 3986, appendix B).
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    std::string_view frag = rest.substr(hash + 1);
    if (!validChars(frag, ":@/?")) return std::nullopt;
    u.fragment_ = std::string(frag);
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    std::string_view query = rest.substr(q + 1);
    if (!validChars(query, ":@/?")) return std::nullopt;
    u.query_ = std::string(query);
    rest = rest.substr(0, q);
  }
  // A colon marks a scheme only when it comes before any slash, so "a/b:c" is a plain path. With
  // no slash, find answers npos, which is greater than any position. ":80" is refused, as its
  // scheme is empty.
  if (auto colon = rest.find(':'); colon != std::string_view::npos && rest.find('/') > colon) {
    std::string_view scheme = rest.substr(0, colon);
    if (!validScheme(scheme)) return std::nullopt;
    u.scheme_ = std::string(scheme);
    rest = rest.substr(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t end = rest.find('/');
    std::string_view auth = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    u.hasAuthority_ = true;
    u.authority_ = std::string(auth);
    // Splits at the last "@", and an earlier one then fails the character check, so "a@b@c" is
    // refused. User and password part at the first colon: "u:p:q" gives "u" and "p:q".
    if (auto at = auth.rfind('@'); at != std::string_view::npos) {
      std::string_view info = auth.substr(0, at);
      if (!validChars(info, ":")) return std::nullopt;
      auto c = info.find(':');
      u.user_ = std::string(info.substr(0, c));
      if (c != std::string_view::npos) u.password_ = std::string(info.substr(c + 1));
      auth = auth.substr(at + 1);
    }
    std::string_view hostPort = auth;
    std::string_view portText;
    bool hasPort = false;
    // Colons inside the brackets belong to the address, so the port is looked for only after "]":
    // "[::1]:80" gives host "::1" and port 80.
    if (hostPort.starts_with("[")) {
      auto close = hostPort.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view literal = hostPort.substr(1, close - 1);
      for (char c : literal)
        if (!isHex(c) && c != ':' && c != '.' && c != 'v' && c != 'V' && !isUnreserved(c) && !isSubDelim(c))
          return std::nullopt;
      u.host_ = std::string(literal);
      std::string_view after = hostPort.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        hasPort = true;
        portText = after.substr(1);
      }
    } else {
      // With more than one colon the host keeps the earlier ones and fails the check below, so
      // "a:b:80" is refused.
      auto c = hostPort.rfind(':');
      std::string_view host = hostPort.substr(0, c);
      if (c != std::string_view::npos) {
        hasPort = true;
        portText = hostPort.substr(c + 1);
      }
      if (!validChars(host, "")) return std::nullopt;
      u.host_ = std::string(host);
    }
    if (hasPort) {
      // At most five digits keeps the sum at 99999 or less, so it cannot overflow before the range
      // check. "00080" reads as 80, while "000080" is too long.
      if (portText.size() > 5) return std::nullopt;
      int port = 0;
      for (char c : portText) {
        if (!isDigit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
      }
      // "h:" is accepted and leaves the port unset, as if no colon had been written.
      if (!portText.empty()) {
        if (port > 65535) return std::nullopt;
        u.port_ = port;
      }
    }
  } else if (u.scheme_.empty()) {
    // A relative path's first segment cannot hold ":" (it would read as a scheme).
    std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (!validChars(rest, ":@/")) return std::nullopt;
  u.path_ = std::string(rest);
  u.string_ = std::string(s);
  URL url;
  url.parts_ = std::make_shared<const Parts>(std::move(u));
  return url;
}

// An empty base has nothing to add, so the reference comes back unresolved.
std::optional<URL> URL::parse(std::string_view string, const URL& base) {
  auto reference = parse(string);
  if (!reference) return std::nullopt;
  if (base.empty()) return reference;
  URL resolved = base.resolve(*reference);
  if (resolved.empty()) return std::nullopt;
  return resolved;
}

bool URL::isValid(std::string_view string) { return parse(string).has_value(); }

URL URL::fileURLWithPath(std::string_view path) {
  std::string encoded;
  std::size_t start = 0;
  // The `<=` allows a last pass for the empty segment after a trailing slash, so "/a/" keeps its
  // slash.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (start > 0) encoded += '/';
    encoded += encodePathSegment(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (encoded.empty() || encoded[0] != '/') encoded.insert(0, "/");
  // The authority is present but empty, which is what makes compose write "//" before the path.
  return compose("file", std::string(), encoded, std::nullopt, std::nullopt);
}

// Decodes the whole path at once, so an escaped slash looks like a separator: "/a%2Fb" gives
// "/a/b". Use pathComponents() where that matters. A path that does not decode is returned as
// written, and at most one trailing slash is dropped.
std::string URL::path() const {
  const Parts& d = parts();
  std::string p = percentDecode(d.path_).value_or(d.path_);
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Splits before decoding, so "/a%2Fb/c" gives "/", "a/b" and "c". A segment that does not decode
// is kept encoded without affecting the others.
std::vector<std::string> URL::pathComponents() const {
  const Parts& d = parts();
  std::vector<std::string> components;
  if (d.path_.empty()) return components;
  if (d.path_[0] == '/') components.emplace_back("/");
  std::size_t start = 0;
  while (start < d.path_.size()) {
    std::size_t slash = d.path_.find('/', start);
    if (slash == std::string::npos) slash = d.path_.size();
    if (slash > start) {
      std::string seg = d.path_.substr(start, slash - start);
      components.push_back(percentDecode(seg).value_or(seg));
    }
    start = slash + 1;
  }
  return components;
}

// "/" for the root path, "a" for "/a/", and an empty string when there is no path.
std::string URL::lastPathComponent() const {
  auto parts = pathComponents();
  return parts.empty() ? std::string() : parts.back();
}

// Writes the parts out as text and parses it, so the stored string and the parts agree. Parts must
// come in encoded; text that does not parse gives the empty URL, which parse with a base turns
// into nullopt.
URL URL::compose(std::string scheme, std::optional<std::string> authority, std::string path,
                 std::optional<std::string> query, std::optional<std::string> fragment) {
  std::string s;
  if (!scheme.empty()) s += scheme + ":";
  if (authority) s += "//" + *authority;
  // Without an authority a path that starts with "//" would read back as
  // one ("x:/.//a" resolves to the path "//a"): "/." keeps it a path.
  else if (path.starts_with("//")) s += "/.";
  s += path;
  if (query) s += "?" + *query;
  if (fragment) s += "#" + *fragment;
  // Parts that came from valid URLs make a valid URL.
  return parse(s).value_or(URL());
}

// Takes parts from the reference where it has them and from this URL otherwise. The fragment comes
// from the reference alone, so this URL's own is dropped.
URL URL::resolve(const URL& r) const {
  const Parts& d = parts();
  const Parts& rp = r.parts();
  // RFC 3986, section 5.2.2 (strict: a reference's own scheme always wins).
  std::string scheme;
  std::optional<std::string> authority, query;
  std::string path;
  auto authOf = [](const Parts& u) { return u.hasAuthority_ ? std::optional<std::string>(u.authority_) : std::nullopt; };
  if (!rp.scheme_.empty()) {
    scheme = rp.scheme_;
    authority = authOf(rp);
    path = removeDotSegments(rp.path_);
    query = rp.query_;
  } else {
    scheme = d.scheme_;
    if (rp.hasAuthority_) {
      authority = authOf(rp);
      path = removeDotSegments(rp.path_);
      query = rp.query_;
    } else {
      authority = authOf(d);
      if (rp.path_.empty()) {
        path = d.path_;
        query = rp.query_ ? rp.query_ : d.query_;
      } else {
        if (rp.path_[0] == '/') {
          path = removeDotSegments(rp.path_);
        } else {
          std::string merged;
          if (d.hasAuthority_ && d.path_.empty()) {
            merged = "/" + rp.path_;
          } else {
            // The reference replaces what follows the base's last slash: "../g" against "/b/c/d"
            // merges to "/b/c/../g" and ends as "/b/g".
            auto slash = d.path_.rfind('/');
            merged = (slash == std::string::npos ? std::string() : d.path_.substr(0, slash + 1)) + rp.path_;
          }
          path = removeDotSegments(merged);
        }
        query = rp.query_;
      }
    }
  }
  return compose(scheme, authority, path, query, rp.fragment_);
}

// Cuts the original text at the first "?" or "#" and appends the new query and the old fragment,
// leaving the rest as written. A "#" in `query` must be given as "%23", since parse would start
// the fragment there. If the new text does not parse, the URL comes back unchanged.
URL URL::withQuery(const std::optional<std::string>& query) const {
  const Parts& d = parts();
  if (empty()) return *this;
  std::string s = d.string_.substr(0, d.string_.find_first_of("?#"));
  if (query) s += "?" + *query;
  if (d.fragment_) s += "#" + *d.fragment_;
  return parse(s).value_or(*this);
}

}  // namespace platform::net
