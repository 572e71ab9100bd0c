// The caching headers the middleware sends on its reads when it answers as a
// real one does (the program's default): per endpoint, with validators, and
// 304 for a conditional read whose answer has not changed.
#include "SimTestSupport.h"
#include "sim/CachePolicy.h"
#include "sim/HttpCaching.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

namespace lumidor::sim::testing {
namespace {

// Checks caching headers by reading endpoints over HTTP from a middleware started with
// endpointCaching on. The fixture gathers one set of credentials, and get() turns a configuration
// key into a filled-in, signed request to which a test can add conditional headers. Most checks
// compare the headers and status that come back, while a few ask endpointMaxAge() directly. The
// last test stays outside the fixture, because it needs a middleware with default options.
class EndpointCachingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Middleware::Options options;
    options.endpointCaching = true;
    sim_ = std::make_unique<Middleware>(options);
    port_ = sim_->start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // The signature is computed over the path as written, so the client must send that path
    // without encoding it again.
    client_->set_url_encode(false);
    const auto consumer = sim_->catalogue().consumers().front();
    const auto token = sim_->signIn(1001);
    user_ = {consumer.key, consumer.secret, token.key, token.secret};
  }

  // A signed GET of configuration key `key`'s path for region 1 and user 1001.
  httplib::Result get(const std::string& key, const httplib::Headers& extra = {}) {
    std::string p = sim_->pathTemplate(key).value();
    for (auto [name, value] : {std::pair<std::string, std::string>{"{regionId}", "1"}, {"{userId}", "1001"}}) {
      // Searches from the start after each replacement, which ends because neither value contains
      // its own placeholder.
      for (size_t at = p.find(name); at != std::string::npos; at = p.find(name)) p.replace(at, name.size(), value);
    }
    // The signature covers the full URL with its port, so it can only be made once the
    // placeholders are filled in.
    httplib::Headers headers{{"Authorization", authorization("GET", "http://127.0.0.1:" + std::to_string(port_) + p, "", user_)},
                             {"Accept", sim_->mediaType()}};
    // Headers is a multimap: extra entries are added beside the two above and do not replace them.
    headers.insert(extra.begin(), extra.end());
    return client_->Get(p.c_str(), headers);
  }

  // Members are destroyed in reverse order, so the client goes away before the middleware it talks
  // to.
  std::unique_ptr<Middleware> sim_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
  Credentials user_;
};

TEST_F(EndpointCachingTest, EachReadCarriesItsEndpointsLifetimeWithValidators) {
  struct Row {
    const char* key;
    const char* cacheControl;
  };
  // Lifetimes are in seconds, so 3600 is an hour. The max-age=0 rows still need validators: such
  // an answer must be checked again on each use, and a 304 saves sending it whole.
  for (const Row& row : {Row{"CHANNELS_LIST_URL", "max-age=3600"}, Row{"PURCHASE_SUBSCRIPTIONS_URL", "max-age=900"},
                         Row{"PROFILES_URL", "max-age=0"}, Row{"DEVICE_LIST_URL", "max-age=0"}}) {
    SCOPED_TRACE(row.key);
    auto first = get(row.key);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    EXPECT_EQ(first->get_header_value("Cache-Control"), row.cacheControl);
    const std::string eTag = first->get_header_value("ETag");
    ASSERT_FALSE(eTag.empty());
    EXPECT_GT(HttpCaching::parseHttpDate(first->get_header_value("Last-Modified")), 0);

    auto again = get(row.key, {{"If-None-Match", eTag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    // A tag that does not match must bring the full answer, or a middleware giving 304 to any
    // conditional read would pass.
    auto stale = get(row.key, {{"If-None-Match", "\"not-this-one\""}});
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 200);
    EXPECT_EQ(stale->body, first->body);
  }
}

// Lists the app takes only as a full answer are never kept by the client.
TEST_F(EndpointCachingTest, ListsReadOnlyWholeAreNotToBeStored) {
  for (const char* key :
       {"REMINDERS_URL", "RECOMENDATIONS_URL", "USER_CHANNELS_LIST_URL", "CHANNEL_MOSAICS_URL", "VALIDATE_ACCESS_URL"}) {
    SCOPED_TRACE(key);
    // The conditional header is sent on purpose: even then these endpoints must answer in full and
    // never with 304.
    auto answer = get(key, {{"If-None-Match", "\"anything\""}});
    ASSERT_TRUE(answer);
    // (the PIN check without a PIN is refused: an error is not kept either)
    EXPECT_EQ(answer->status, std::string(key) == "VALIDATE_ACCESS_URL" ? 400 : 200) << answer->body;
    EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
    EXPECT_FALSE(answer->has_header("ETag"));
    EXPECT_FALSE(answer->has_header("Last-Modified"));
  }
}

TEST_F(EndpointCachingTest, SignInStepsAndLiteralPathsAndTestOverridesKeepTheirOwn) {
  // -1 stands for no caching headers at all, unlike 0, which is sent as max-age=0.
  EXPECT_EQ(endpointMaxAge("OAUTH_REQUEST_TOKEN_PATH"), -1);
  EXPECT_EQ(endpointMaxAge("/restapi/media/{mediaId}/source"), -1);
  // Keys with a further path part after the configuration name have lifetimes too.
  EXPECT_EQ(endpointMaxAge("CONTENT_INFO_URL/{infoId}"), 3600);
  EXPECT_EQ(endpointMaxAge("PROFILES_URL/{profileId}"), 0);

  // A route's own choice, and a test's, win over the table.
  sim_->setMaxAge("CHANNELS_LIST_URL", -1);
  auto off = get("CHANNELS_LIST_URL");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->status, 200);
  EXPECT_FALSE(off->has_header("Cache-Control"));
  EXPECT_FALSE(off->has_header("ETag"));
}

TEST(EndpointCachingDefault, AMiddlewareMadeForATestSendsNoCachingHeadersUnlessAsked) {
  Middleware sim;
  const int port = sim.start();
  httplib::Client client("127.0.0.1", port);
  const auto consumer = sim.catalogue().consumers().front();
  const auto token = sim.signIn(1001);
  std::string p = sim.pathTemplate("PURCHASE_SUBSCRIPTIONS_URL").value();
  // 10 is the length of "{regionId}", braces included. Only the region is filled in here, and it
  // must happen before signing.
  p.replace(p.find("{regionId}"), 10, "1");
  auto answer = client.Get(
      p.c_str(), httplib::Headers{{"Authorization", authorization("GET", "http://127.0.0.1:" + std::to_string(port) + p, "",
                                                                  {consumer.key, consumer.secret, token.key, token.secret})},
                                  {"Accept", sim.mediaType()}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_FALSE(answer->has_header("Cache-Control"));
}

}  // namespace
}  // namespace lumidor::sim::testing
