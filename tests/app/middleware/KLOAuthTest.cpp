// The OAuth 1.0 signer: base string, signature, and the exact text of the
// Authorization header (the simulated middleware's HTTP library decodes
// header values before they are checked, so the encoding is checked here).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "middleware/signin/KLOAuth.h"
#include "platform/base/Clock.h"

namespace lumidor {
namespace {

// The expected signatures in these tests are computed from this key and secret, so changing either
// one means working out each of those literals again.
const KLOAuthConsumer kConsumer{"dpf43f3p2l4k3l03", "kd94hf93k423kf44"};

// Pins the nonce and the timestamp, which otherwise differ from signer to signer, so that base
// strings and signatures can be compared with literals. A null token gives a signer that has only
// the consumer's credentials.
KLOAuthSigner fixedSigner(KLOAuthTokenPtr token, KLOAuthSignatureMethod method = KLOAuthSignatureMethod::HMAC_SHA1) {
  KLOAuthSigner signer(kConsumer, std::move(token), KLOAuthSigner::kDefaultRealm, method);
  signer.setNonce("kllo9940pd9333jh");
  signer.setTimestamp("1191242096");
  return signer;
}

TEST(KLOAuthSigner, SignsThePublishedExample) {
  auto signer = fixedSigner(std::make_shared<KLOAuthToken>("nnpp935s01sl7vtp", "pfsferu6ol9j7j98"));
  // The query stands in the URL and again, decoded, in this list, yet the base string below holds
  // file and size once each: the URL part loses its query, and the values come in as parameters.
  const KLOAuthParameters query{{"file", "vacation.jpg"}, {"size", "original"}};
  const std::string base =
      signer.signatureBaseString("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", query);
  // Three parts joined by a bare "&": method, encoded URL, encoded parameter list. Inside the list
  // "=" becomes %3D and "&" becomes %26. The names are sorted, so file precedes the oauth_ fields
  // and size follows them.
  EXPECT_EQ(base,
            "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
            "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
            "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal");
  // The signature itself is plain Base64, with "+", "/" and "=" left as they are. Encoding is
  // added only when the header is written.
  EXPECT_EQ(signer.signature(base), "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
}

TEST(KLOAuthSigner, HeaderListsTheFieldsInOrderWithEncodedValues) {
  // The header field is the complete expected text, so the order, separators and quotes count as
  // much as the values do. A null token stands for a request signed by the consumer alone.
  struct Case {
    const char* name;
    KLOAuthTokenPtr token;
    const char* method;
    const char* url;
    KLOAuthParameters parameters;
    const char* header;
  };
  const Case cases[] = {
      {"with a token", std::make_shared<KLOAuthToken>("nnpp935s01sl7vtp", "pfsferu6ol9j7j98"), "GET",
       "http://photos.example.net/photos?file=vacation.jpg&size=original",
       {{"file", "vacation.jpg"}, {"size", "original"}},
       "OAuth realm=\"api.lumidor.tv\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "
       "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", "
       "oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\""},
      // No token: no oauth_token field, and the key ends in "&". The port is
      // kept, the path stays encoded, form values are signed decoded.
      {"consumer only, form with a port", nullptr, "POST", "http://api.example.com:8080/a%20b/c",
       {{"name", "Ana Novak"}, {"pin", "12&34"}},
       "OAuth realm=\"api.lumidor.tv\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", "
       "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"pBPlc4CE4tulcqFXYyhDW1MK804%3D\", "
       "oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\""},
      // A verifier comes last; token and verifier values are encoded.
      {"request token with verifier", std::make_shared<KLOAuthToken>("req key", "req secret", "v/1+2"), "POST",
       "https://api.example.com:443/oauth/access", {},
       "OAuth realm=\"api.lumidor.tv\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"req%20key\", "
       "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"qCkjqx2bdAbX6VYAGl2jadFwxgA%3D\", "
       "oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\", "
       "oauth_verifier=\"v%2F1%2B2\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new signer for each row, as the token is fixed at construction. The first row repeats the
    // published example: its "+", "/" and "=" arrive in the header as %2B, %2F and %3D.
    auto signer = fixedSigner(c.token);
    EXPECT_EQ(signer.authorizationHeader(c.method, c.url, c.parameters), c.header);
  }
}

TEST(KLOAuthSigner, PlaintextSignsWithTheKeyItself) {
  auto signer = fixedSigner(std::make_shared<KLOAuthToken>("t", "pfsferu6ol9j7j98"), KLOAuthSignatureMethod::PLAINTEXT);
  // The base string has no influence here. The result is the consumer secret, "&" and the token
  // secret, and that "&" turns into %26 in the header checked below.
  EXPECT_EQ(signer.signature("anything"), "kd94hf93k423kf44&pfsferu6ol9j7j98");
  const std::string header = signer.authorizationHeader("GET", "http://h/p", {});
  EXPECT_NE(header.find("oauth_signature_method=\"PLAINTEXT\", oauth_signature=\"kd94hf93k423kf44%26pfsferu6ol9j7j98\""),
            std::string::npos)
      << header;
}

TEST(KLOAuthSigner, NormalizedURLDropsWellKnownPortsQueryAndFragment) {
  // Port 80 goes because the scheme is http, just as 443 goes for https. The host is put in lower
  // case, while the path keeps its spelling.
  EXPECT_EQ(KLOAuthSigner::normalizedURL("http://Example.COM:80/a/b?x=1#f"), "http://example.com/a/b");
  EXPECT_EQ(KLOAuthSigner::normalizedURL("https://example.com:443/a"), "https://example.com/a");
  // Port 8080 is not the scheme's own, so it stays, and %20 is not decoded.
  EXPECT_EQ(KLOAuthSigner::normalizedURL("http://127.0.0.1:8080/r%20s"), "http://127.0.0.1:8080/r%20s");
  // An empty path becomes "/".
  EXPECT_EQ(KLOAuthSigner::normalizedURL("http://example.com"), "http://example.com/");
}

// The app's time may be moved on (a walk meets the next programme); a
// signature carries the real time, which the middleware checks against its
// own clock.
TEST(KLOAuthSigner, TheTimestampIsTheRealTimeWhateverTheAppsClockSays) {
  // Read before a signer exists, which makes it a lower bound for the signed time.
  const double real = platform::base::SystemClock().now().timeIntervalSince1970();
  for (const double moved : {5524.0, -86400.0}) {
    SCOPED_TRACE(moved);
    platform::base::Clock::setCurrent(std::make_shared<platform::base::OffsetClock>(moved));
    KLOAuthSigner signer(kConsumer, nullptr);
    const double signedAt = std::stod(signer.timestamp());
    // The current clock is shared by the whole process, so the moved one is taken out before
    // anything is checked.
    platform::base::Clock::setCurrent(nullptr);
    // The timestamp may be cut to whole seconds: a real time of 100.7 can be signed as 100, hence
    // the floor. This bound catches the clock moved back a day; the next one catches the clock
    // moved 5524 seconds ahead, with 120 seconds left for a slow run.
    EXPECT_GE(signedAt, std::floor(real));
    EXPECT_LT(signedAt, real + 120) << "the moved clock's time";
  }
}

TEST(KLOAuthSigner, FreshNonceAndTimestampPerSigner) {
  KLOAuthSigner a(kConsumer, nullptr), b(kConsumer, nullptr);
  // Both signers may fall in the same second, so the nonce has to tell their requests apart.
  EXPECT_NE(a.nonce(), b.nonce());
  EXPECT_FALSE(a.timestamp().empty());
  EXPECT_EQ(a.nonce(), a.nonce());  // one nonce per signature
}

TEST(KLOAuthToken, ReadsAndWritesItsBodyForm) {
  // Values are percent-decoded on reading and encoded again on writing. The extra token_ttl field
  // is accepted but is not part of what httpBody() writes.
  auto token = KLOAuthToken::tokenWithHTTPResponseBody("oauth_token=ab%20c&oauth_token_secret=s%2B1&token_ttl=300");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->key(), "ab c");
  EXPECT_EQ(token->secret(), "s+1");
  EXPECT_EQ(token->httpBody(), "oauth_token=ab%20c&oauth_token_secret=s%2B1");
  EXPECT_EQ(*KLOAuthToken::tokenWithHTTPResponseBody(token->httpBody()), *token);

  // Key and secret are both required: a body with only one of them, or an empty body, gives no
  // token.
  EXPECT_FALSE(KLOAuthToken::tokenWithHTTPResponseBody("oauth_token=ab"));
  EXPECT_FALSE(KLOAuthToken::tokenWithHTTPResponseBody(""));
}

}  // namespace
}  // namespace lumidor
