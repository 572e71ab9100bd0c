// URLs and percent-encoding, as addresses from the middleware (picture
// paths, stream and page links, the server address a user types) and the
// values the app puts into its own URLs go through them. The first byte
// picks what the rest is:
//   'u'  a URL string, parsed alone and resolved against a middleware address
//   'e'  a value encoded for each place it can go, and decoded again
//   'q'  a query or form body, parsed, written and parsed again
//   't'  a value filled into a URL template as a path segment and a query value
//
// Beyond "no crash": a URL that parses keeps its string and parses again to
// the same parts; an encoded value holds only the characters of its set and
// decodes to the value; a query written from its pairs reads back as those
// pairs; a filled template is a URL whose path segment and query value give
// back the value, never a segment or field of its own.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URL.h"

namespace {

namespace net = platform::net;
using lumidor::fuzz::Input;

bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Every byte is kept by `kept` or is the start of an upper-case "%XX".
template <class Kept>
bool onlyEscapesAnd(std::string_view encoded, Kept kept) {
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      if (i + 2 >= encoded.size() || !isHex(encoded[i + 1]) || !isHex(encoded[i + 2])) return false;
      i += 2;
    } else if (!kept(c)) {
      return false;
    }
  }
  return true;
}

bool sameParts(const net::URL& a, const net::URL& b) {
  return a.absoluteString() == b.absoluteString() && a.scheme() == b.scheme() && a.hasAuthority() == b.hasAuthority() &&
         a.user() == b.user() && a.password() == b.password() && a.host() == b.host() && a.port() == b.port() &&
         a.percentEncodedPath() == b.percentEncodedPath() && a.query() == b.query() && a.fragment() == b.fragment();
}

void url(std::string_view text) {
  const auto parsed = net::URL::parse(text);
  LUMIDOR_FUZZ_CHECK(parsed.has_value() == net::URL::isValid(text), std::string(text));
  if (!parsed) return;
  LUMIDOR_FUZZ_CHECK(parsed->absoluteString() == text, std::string(text));
  const auto again = net::URL::parse(parsed->absoluteString());
  LUMIDOR_FUZZ_CHECK(again && sameParts(*parsed, *again), std::string(text));
  if (parsed->port()) LUMIDOR_FUZZ_CHECK(*parsed->port() >= 0, std::string(text));
  // What the app reads of an address.
  (void)parsed->path();
  (void)parsed->pathComponents();
  (void)parsed->lastPathComponent();
  (void)parsed->withQuery(std::string("h384"));
  (void)parsed->withQuery(std::nullopt);
  // Relative addresses are completed with the middleware's, as picture
  // paths are; the result is absolute and parses as itself.
  static const auto base = net::URL::parse("http://mw.example:8080/api/v2/images/?w=1#top");
  const net::URL resolved = base->resolve(*parsed);
  if (!resolved.empty()) {
    const auto reparsed = net::URL::parse(resolved.absoluteString());
    LUMIDOR_FUZZ_CHECK(reparsed.has_value(), std::string(text) + " -> " + resolved.absoluteString());
    LUMIDOR_FUZZ_CHECK(!reparsed->scheme().empty(), resolved.absoluteString());
  }
  if (const auto viaBase = net::URL::parse(text, *base)) {
    LUMIDOR_FUZZ_CHECK(net::URL::parse(viaBase->absoluteString()).has_value(), viaBase->absoluteString());
  }
}

void encodings(std::string_view value) {
  const std::string text(value);
  const bool utf8 = net::percentDecode(net::encodeUnreserved(text)).has_value();
  const std::string unreserved = net::encodeUnreserved(text);
  LUMIDOR_FUZZ_CHECK(onlyEscapesAnd(unreserved, isUnreserved), unreserved);
  LUMIDOR_FUZZ_CHECK(net::encodeFormValue(text) == unreserved, text);
  const std::string segment = net::encodePathSegment(text);
  LUMIDOR_FUZZ_CHECK(segment.find('/') == std::string::npos && segment.find('?') == std::string::npos &&
                         segment.find('#') == std::string::npos,
                     segment);
  const std::string query = net::encodeQueryAllowed(text);
  LUMIDOR_FUZZ_CHECK(query.find('#') == std::string::npos, query);
  if (utf8) {
    LUMIDOR_FUZZ_CHECK(net::percentDecode(unreserved) == text, text);
    LUMIDOR_FUZZ_CHECK(net::percentDecode(segment) == text, text);
    LUMIDOR_FUZZ_CHECK(net::percentDecode(query) == text, text);
  }
  // Each encoding makes a URL of the value, in its place.
  const auto inPath = net::URL::parse("http://h/a/" + segment + "/b");
  LUMIDOR_FUZZ_CHECK(inPath.has_value(), segment);
  const auto inQuery = net::URL::parse("http://h/a?" + query);
  LUMIDOR_FUZZ_CHECK(inQuery.has_value(), query);
  LUMIDOR_FUZZ_CHECK(inQuery->query() == query, query);
  (void)net::percentDecode(text);
}

bool decodes(const std::string& text) { return net::percentDecode(net::encodeUnreserved(text)).has_value(); }

void queries(std::string_view text, bool plusIsSpace) {
  const net::QueryItems items = net::parseQuery(text, plusIsSpace);
  const std::string written = net::buildQuery(items);
  // A field that is not text is kept as it was written (escapes and all);
  // only text comes back from its own escapes unchanged.
  for (const auto& [name, value] : items) {
    if (!decodes(name) || !decodes(value)) return;
  }
  LUMIDOR_FUZZ_CHECK(net::parseQuery(written, plusIsSpace) == items, written);
  LUMIDOR_FUZZ_CHECK(net::parseQuery(written, !plusIsSpace) == items, written);
}

void templates(std::string_view value) {
  const platform::base::Any any{std::string(value)};
  const std::string segment = lumidor::KLRequestURL::pathSegment(any);
  const std::string filled =
      lumidor::KLRequestURL::fill("http://mw.example/api/users/{userId}/pin", {{"{userId}", any}}) +
      "?pin=" + lumidor::KLRequestURL::queryValue(any) + "&pin_type=system";
  const auto parsed = net::URL::parse(filled);
  LUMIDOR_FUZZ_CHECK(parsed.has_value(), filled);
  // A dot segment would be a step within the path, not a value.
  LUMIDOR_FUZZ_CHECK(segment != "." && segment != "..", filled);
  const auto components = parsed->pathComponents();
  // "/", "api", "users", the value's segment (absent when empty), "pin".
  LUMIDOR_FUZZ_CHECK(components.size() == (value.empty() ? 4u : 5u) && components.back() == "pin", filled);
  LUMIDOR_FUZZ_CHECK(parsed->percentEncodedPath() == "/api/users/" + segment + "/pin", filled);
  const auto fields = net::parseQuery(parsed->query().value_or(""));
  LUMIDOR_FUZZ_CHECK(fields.size() == 2 && fields[0].first == "pin" && fields[1].first == "pin_type", filled);
  if (net::percentDecode(segment)) {
    LUMIDOR_FUZZ_CHECK(fields[0].second == value, filled);
    if (!value.empty()) LUMIDOR_FUZZ_CHECK(components[3] == value, filled);
  }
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
    case 'u': url(rest); break;
    case 'e': encodings(rest); break;
    case 'q': queries(rest, false); break;
    case 'Q': queries(rest, true); break;
    case 't': templates(rest); break;
    default: break;
  }
  return 0;
}
