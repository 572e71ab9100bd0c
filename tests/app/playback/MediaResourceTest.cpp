// Media resources: the mapping, the signed and stored addresses, expiry,
// the device and protocol filter with its order, and signing against the
// simulated middleware.
#include <gtest/gtest.h>

#include "app/middleware/MiddlewareTestSupport.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/base/Clock.h"
#include "platform/foundation/JSON.h"
#include "middleware/records/KLMediaResource.h"
#include "playback/KLMediaResourceManager.h"

namespace lumidor {
namespace {

using platform::base::Any;

// The parse result is dereferenced unchecked, so the text must be valid JSON with an object at its
// root.
std::shared_ptr<KLMediaResource> resourceFrom(const std::string& json) {
  return KLMediaResource::initWithDictionary(*platform::foundation::JSONSerialization::parse(json), nullptr);
}

// Reduces a list to its protocol strings in list order, so one comparison checks both what was
// kept and how it was sorted.
std::vector<std::string> protocolsOf(const KLMediaResourceManager::MediaResources& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r->protocol());
  return out;
}

TEST(MediaResource, TheMappingReadsProtocolAndProfilesAsTheMiddlewareWritesThem) {
  struct Case {
    const char* json;
    std::string protocol;
    std::vector<std::string> profiles;
  };
  // A protocol stack that is absent, null, empty or the word "null" reads as an empty string; a
  // real one stays whole, commas included. Profiles are split at the commas without trimming, so
  // "mobile-device, tablet" gives "mobile-device" and " tablet" with its leading space.
  const Case cases[] = {
      {R"({"src":"a","profiles":"mobile-device,tablet"})", "", {"mobile-device", "tablet"}},
      {R"({"src":"a","protocolStack":null})", "", {}},
      {R"({"src":"a","protocolStack":""})", "", {}},
      {R"({"src":"a","protocolStack":"null"})", "", {}},
      {R"({"src":"a","protocolStack":"hls,http","profiles":"mobile-device, tablet"})", "hls,http", {"mobile-device", " tablet"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = resourceFrom(c.json);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->protocol(), c.protocol);
    EXPECT_EQ(r->profiles(), c.profiles);
  }
}

TEST(MediaResource, TheSignedAddressHoldsUntilItsExpiryThenTheStoredOneAgain) {
  auto clock = std::make_shared<platform::base::ManualClock>();
  // The current clock is shared by the whole process, so the test puts the default back with
  // nullptr at its end.
  platform::base::Clock::setCurrent(clock);
  auto r = resourceFrom(R"({"src":"http://m/live/1/index.m3u8","signOauth":true})");
  EXPECT_TRUE(r->isExpired()) << "never signed";
  EXPECT_EQ(r->src(), r->originSrc());
  const double now = clock->now().timeIntervalSince1970();
  // The offset is in seconds and expiresAt in milliseconds. With +1 the signature ends a second
  // from now and src() gives the signed address; with -1 it has already ended and src() falls back
  // to the stored one, though the same signed address was just handed over.
  for (double offset : {1.0, -1.0}) {
    r->updateWithTokenizedData(Any(platform::base::Dictionary{{"url", "http://m/signed"}, {"expiresAt", (now + offset) * 1000}}));
    EXPECT_EQ(r->isExpired(), offset < 0);
    EXPECT_EQ(r->src(), offset > 0 ? "http://m/signed" : "http://m/live/1/index.m3u8");
    EXPECT_EQ(r->originSrc(), "http://m/live/1/index.m3u8");
  }
  // An answer with neither key clears the old signature instead of leaving it in place.
  r->updateWithTokenizedData(Any(platform::base::Dictionary{}));
  EXPECT_FALSE(r->tokenizedSrc());
  EXPECT_FALSE(r->expiresAt());
  platform::base::Clock::setCurrent(nullptr);
}

TEST(MediaResourceManager, KeepsThisDevicesProfilesAndExactProtocolsInWeightOrder) {
  auto& manager = KLMediaResourceManager::sharedInstance();
  // Entries 2 and 4 both have "hls", yet one "hls" is expected below: entry 4 lists " tablet" with
  // a space, which does not match "tablet". Entries 5 and 6 fit the device, but "http" and
  // "hls,mp4" are not among the weights.
  const KLMediaResourceManager::MediaResources input = {
      resourceFrom(R"({"src":"1","protocolStack":"mp4","profiles":"mobile-device"})"),
      resourceFrom(R"({"src":"2","protocolStack":"hls","profiles":"tablet"})"),
      resourceFrom(R"({"src":"3","protocolStack":"hls,http","profiles":"mobile-device"})"),
      resourceFrom(R"({"src":"4","protocolStack":"hls","profiles":" tablet,stb"})"),
      resourceFrom(R"({"src":"5","protocolStack":"http","profiles":"mobile-device"})"),
      resourceFrom(R"({"src":"6","protocolStack":"hls,mp4","profiles":"tablet"})"),
  };
  // The place in this list is the sort order, so "mp4" comes out last although it is first in the
  // input. A stack is matched as a whole string: "http,hls" does not stand for "hls,http".
  manager.setProtocolWeights({"hls", "http,hls", "hls,http", "mp4"});
  EXPECT_EQ(protocolsOf(manager.filterAndSortMediaResources(input)), (std::vector<std::string>{"hls", "hls,http", "mp4"}));
  // Without its own entry "hls,http" is dropped; it does not fall back to the weight of "hls".
  manager.setProtocolWeights({"hls", "mp4"});
  EXPECT_EQ(protocolsOf(manager.filterAndSortMediaResources(input)), (std::vector<std::string>{"hls", "mp4"}));
  EXPECT_FALSE(manager.getMediaResourcesForContentType(4, Any(1), nullptr)) << "a recording goes by uid";
  EXPECT_FALSE(manager.getMediaResourcesForContentTypeAndContentUid(1, "r1", nullptr)) << "only recordings go by uid";
}

class MediaResourceSigning : public testing::MiddlewareTest {};

TEST_F(MediaResourceSigning, TheMiddlewareSignsTheStoredAddressOrTheResourceKeepsWhatItHad) {
  signInProfile();
  auto r = std::make_shared<KLMediaResource>();
  r->setSrc(baseUrl() + "/streams/live/101/index.m3u8");
  platform::base::ErrorPtr error;
  ASSERT_TRUE(KLMediaResourceManager::sharedInstance().tokenizeMediaResource(r, KLRestAPIManager::sharedInstance(), &error));
  // rfind with position 0 looks for the text at the very start, so this is a starts-with test that
  // leaves the token itself open. The signed address also differs in its file name, playlist
  // instead of index.
  EXPECT_EQ(r->src().rfind(baseUrl() + "/streams/live/101/playlist.m3u8?token=", 0), 0u) << r->src();
  EXPECT_FALSE(r->isExpired());
  const auto signedOnce = r->src();

  // The fault is set on the stored address, because signing asks for that one again and not for
  // the signed address.
  sim_.addFault("GET", "/streams/live/{channelId}/index.m3u8", sim::Fault::withStatus(500));
  EXPECT_FALSE(KLMediaResourceManager::sharedInstance().tokenizeMediaResource(r, KLRestAPIManager::sharedInstance(), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "KOL Error");
  EXPECT_EQ(error->code(), -1);
  EXPECT_EQ(r->src(), signedOnce) << "a failed signing keeps the signature it had";
}

}  // namespace
}  // namespace lumidor
