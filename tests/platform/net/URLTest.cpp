/*
 * Checks how URLs are parsed, resolved and rebuilt, how percent-encoding and queries convert text
 * both ways, and how requests and responses keep their header fields. Everything runs on values in
 * memory, so no request is sent. Parsing yields an empty result on bad input, which is why the URL
 * tests assert the result before reading from it. Requests and responses are built from a parsed
 * URL, and each test makes its own objects, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URL.h"
#include "platform/net/URLProtocol.h"
#include "platform/net/URLRequest.h"

using namespace platform::net;

namespace {

TEST(URLTest, ReadsThePartsOfValidURLs) {
  auto u = URL::parse("http://user:pw@example.com:8080/a/b%20c/?x=1&y=%2F#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->absoluteString(), "http://user:pw@example.com:8080/a/b%20c/?x=1&y=%2F#frag");
  EXPECT_EQ(u->scheme(), "http");
  EXPECT_EQ(u->user(), "user");
  EXPECT_EQ(u->password(), "pw");
  EXPECT_EQ(u->host(), "example.com");
  EXPECT_EQ(u->port(), 8080);
  // The decoded path loses its trailing slash, while the percent-encoded one keeps it: "/a/b%20c/"
  // reads as "/a/b c" in one and unchanged in the other. Code that needs to see the final slash
  // must use the encoded form.
  EXPECT_EQ(u->path(), "/a/b c");
  EXPECT_EQ(u->percentEncodedPath(), "/a/b%20c/");
  EXPECT_EQ(u->query(), "x=1&y=%2F");
  EXPECT_EQ(u->fragment(), "frag");
  EXPECT_EQ(u->pathComponents(), (std::vector<std::string>{"/", "a", "b c"}));
  EXPECT_EQ(u->lastPathComponent(), "b c");

  auto ip6 = URL::parse("http://[::1]:8000/");
  ASSERT_TRUE(ip6);
  EXPECT_EQ(ip6->host(), "::1");
  EXPECT_EQ(ip6->port(), 8000);
  EXPECT_EQ(ip6->path(), "/");

  // Parsing without a base leaves dot segments and the case of the scheme alone; "/x/../y" is not
  // shortened to "/y" here.
  auto ip4 = URL::parse("HTTPS://10.0.0.7/x/../y");
  ASSERT_TRUE(ip4);
  EXPECT_EQ(ip4->absoluteString(), "HTTPS://10.0.0.7/x/../y");  // kept as given
  EXPECT_EQ(ip4->host(), "10.0.0.7");
  EXPECT_FALSE(ip4->port());
  EXPECT_FALSE(ip4->query());

  auto bare = URL::parse("http://example.com");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->path(), "");
  EXPECT_TRUE(bare->pathComponents().empty());

  auto relative = URL::parse("images/logo.png?h120");
  ASSERT_TRUE(relative);
  // A missing scheme is an empty string, unlike a missing port or query, which is an empty
  // optional.
  EXPECT_EQ(relative->scheme(), "");
  EXPECT_FALSE(relative->hasAuthority());
  EXPECT_EQ(relative->pathComponents(), (std::vector<std::string>{"images", "logo.png"}));
}

TEST(URLTest, RejectsStringsAURLCannotHold) {
  // Among the less obvious cases, "\xC3\xBC" is raw non-ASCII text that was not escaped, 99999 is
  // above the highest port, 65535, and a second "#" may not stand inside a fragment.
  for (const char* s : {"", "http://exa mple.com/", "http://example.com/\xC3\xBC", "http://example.com/%zz",
                        "http://example.com/50%", "http://example.com:80a/", "http://example.com:99999/",
                        "http://[::1/", "http://example.com/a#b#c", "http://example.com/{id}", "1http://x/",
                        "a:b:c/d\"", "search?q=a b"}) {
    EXPECT_FALSE(URL::isValid(s)) << s;
  }
}

TEST(URLTest, ResolvesReferencesAsRFC3986Does) {
  auto base = *URL::parse("http://a/b/c/d;p?q");
  // A relative path replaces what follows the base's last slash, then dot segments are removed:
  // "../g" becomes "/b/c/../g" and so "/b/g". Climbing above the root stops there, as "../../../g"
  // shows. "?y" keeps the base path but replaces its query, while "#s" keeps both.
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},          {"g", "http://a/b/c/g"},           {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},            {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},  {"#s", "http://a/b/c/d;p?q#s"},
      {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"}, {".", "http://a/b/c/"},
      {"..", "http://a/b/"},   {"../g", "http://a/b/g"},          {"../..", "http://a/"},
      {"../../../g", "http://a/g"}, {"/./g", "http://a/g"},       {"g.", "http://a/b/c/g."},
      {"g/../h", "http://a/b/c/h"}, {"g;x=1/../y", "http://a/b/c/y"},
      // Without an authority, a path the dot segments leave starting with
      // "//" keeps a "/." before it, or it would read back as an authority
      // (found by the urls fuzz target: "phh:/.//:-.//p(" made no URL).
      {"phh:/.//:-.//p(", "phh:/.//:-.//p("}, {"x:/./..//a", "x:/.//a"},
  };
  for (auto [reference, expected] : cases) {
    auto resolved = URL::parse(reference, base);
    ASSERT_TRUE(resolved) << reference;
    EXPECT_EQ(resolved->absoluteString(), expected) << reference;
    // A resolved URL must itself parse again, so resolution may not produce a string that the
    // parser would refuse.
    EXPECT_TRUE(URL::parse(resolved->absoluteString())) << reference;
  }
}

TEST(URLTest, ReplacesTheQuery) {
  auto u = *URL::parse("http://h/p?old=1#f");
  EXPECT_EQ(u.withQuery("a=1&b=2").absoluteString(), "http://h/p?a=1&b=2#f");
  // An empty optional removes the query together with its "?"; the fragment stays in either case.
  EXPECT_EQ(u.withQuery(std::nullopt).absoluteString(), "http://h/p#f");
  EXPECT_EQ(URL::fileURLWithPath("/tmp/a b/c").absoluteString(), "file:///tmp/a%20b/c");
}

// The encoders differ in which delimiters they leave alone. The query set keeps "&", "=", "+" and
// "/", so it cannot protect a value containing "&"; the path segment set escapes "/", which would
// otherwise split the segment in two.
TEST(PercentEncodingTest, EachEncoderKeepsItsOwnSet) {
  const std::string text = "a b&c=d+e/\xC3\xBC~";
  EXPECT_EQ(encodeUnreserved(text), "a%20b%26c%3Dd%2Be%2F%C3%BC~");
  EXPECT_EQ(encodeFormValue(text), "a%20b%26c%3Dd%2Be%2F%C3%BC~");
  EXPECT_EQ(encodeQueryAllowed(text), "a%20b&c=d+e/%C3%BC~");
  EXPECT_EQ(encodePathSegment(text), "a%20b&c=d+e%2F%C3%BC~");
  // "#" would start the fragment and a bare "%" would read as an escape, so both are escaped even
  // here.
  EXPECT_EQ(encodeQueryAllowed("?x#y%"), "?x%23y%25");
  EXPECT_EQ(percentDecode(encodeUnreserved(text)), text);
}

TEST(PercentEncodingTest, DecodingRejectsBrokenEscapes) {
  EXPECT_EQ(percentDecode("a%20b+c"), "a b+c");
  EXPECT_EQ(percentDecode("%c3%bc"), "\xC3\xBC");
  // "%C3" and "%FF%FE" have proper hex digits, but their bytes are not valid UTF-8, so decoding
  // fails for them too.
  for (const char* bad : {"%zz", "abc%", "%4", "%C3", "%FF%FE"}) EXPECT_FALSE(percentDecode(bad)) << bad;
}

TEST(PercentEncodingTest, QueriesSplitAndJoinInOrder) {
  // A leading "?" and the empty piece in "&&" are dropped, and a name without "=" gets an empty
  // value. Only the first "=" splits, so "d=e=f" gives "e=f". A value that cannot be decoded is
  // kept as written instead of losing the item.
  EXPECT_EQ(parseQuery("?b=x%20y&a=1&c&&d=e=f&bad=%zz"),
            (QueryItems{{"b", "x y"}, {"a", "1"}, {"c", ""}, {"d", "e=f"}, {"bad", "%zz"}}));
  // The second argument makes "+" mean a space, as in form data; by default it stays a plus.
  EXPECT_EQ(parseQuery("q=a+b", true), (QueryItems{{"q", "a b"}}));
  EXPECT_EQ(parseQuery("q=a+b"), (QueryItems{{"q", "a+b"}}));
  QueryItems items{{"z", "1&2"}, {"a b", "\xC3\xBC"}};
  EXPECT_EQ(buildQuery(items), "z=1%262&a%20b=%C3%BC");
  EXPECT_EQ(parseQuery(buildQuery(items)), items);
}

TEST(URLRequestTest, FieldsKeepOrderAndCaseAndLookUpWithoutCase) {
  URLRequest r(*URL::parse("http://h/"));
  EXPECT_EQ(r.httpMethod(), "GET");
  EXPECT_EQ(r.timeoutInterval(), 60);
  // The 60 seconds are a default, and the request can tell that apart from a timeout that was set.
  EXPECT_FALSE(r.hasExplicitTimeoutInterval());
  EXPECT_EQ(r.cachePolicy(), URLRequest::CachePolicy::useProtocolCachePolicy);
  r.setValue("1", "X-First");
  r.setValue("a", "Accept");
  r.setValue("2", "x-first");  // replaced in place, with the new spelling
  // Adding joins the new value to the existing one with ", " and keeps the earlier spelling
  // "Accept", whereas setting replaces both value and spelling.
  r.addValue("b", "ACCEPT");
  EXPECT_EQ(r.allHTTPHeaderFields().fields(),
            (std::vector<HTTPHeaderFields::Field>{{"x-first", "2"}, {"Accept", "a, b"}}));
  EXPECT_EQ(r.valueForHTTPHeaderField("X-FIRST"), "2");
  r.removeValueForHTTPHeaderField("accept");
  EXPECT_FALSE(r.valueForHTTPHeaderField("Accept"));
}

// A copy starts with the original's properties, but later changes to the copy must not reach the
// original.
TEST(URLRequestTest, PropertiesTravelWithCopies) {
  URLRequest original(*URL::parse("http://h/"));
  URLProtocol::setProperty(true, "Handled", original);
  URLRequest copy = original;
  URLProtocol::removeProperty("Handled", copy);
  URLProtocol::setProperty("v", "Other", copy);
  EXPECT_TRUE(URLProtocol::propertyForKey("Handled", original));
  EXPECT_FALSE(URLProtocol::propertyForKey("Other", original));
  EXPECT_FALSE(URLProtocol::propertyForKey("Handled", copy));
  EXPECT_EQ(URLProtocol::propertyForKey("Other", copy)->stringValue(), "v");
}

TEST(HTTPURLResponseTest, DerivesTypeEncodingAndLength) {
  HTTPURLResponse r(*URL::parse("http://h/"), 200, "HTTP/1.1",
                    {{"Content-Type", "Application/JSON; Charset=\"UTF-8\""}, {"Content-Length", "42"}});
  // The derived type and charset are lowercased and stripped of parameters and quotes; the header
  // field itself keeps its original text.
  EXPECT_EQ(r.MIMEType(), "application/json");
  EXPECT_EQ(r.textEncodingName(), "utf-8");
  EXPECT_EQ(r.expectedContentLength(), 42);
  EXPECT_EQ(r.valueForHTTPHeaderField("content-type"), "Application/JSON; Charset=\"UTF-8\"");

  HTTPURLResponse bare(*URL::parse("http://h/"), 304, "HTTP1/1");
  EXPECT_FALSE(bare.MIMEType());
  EXPECT_FALSE(bare.textEncodingName());
  // An unknown length is -1, which keeps it distinct from a body of zero bytes.
  EXPECT_EQ(bare.expectedContentLength(), -1);
  EXPECT_EQ(bare.httpVersion(), "HTTP1/1");
}

}  // namespace
