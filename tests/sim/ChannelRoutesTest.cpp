// The simulated middleware's channels: the generated catalogue is the same
// for one seed, pages cover every channel once, and saved category orders
// are checked and kept per profile.
#include "tests/sim/SimTestSupport.h"

#include <set>

#include "sim/ChannelCatalogue.h"

namespace lumidor::sim::testing {
namespace {

// Checks generated channels and programme guides from two sides. The plain tests build
// ChannelCatalogue objects directly, so they can compare seeds and sizes without sending a
// request. The fixture's tests sign in two profiles, 1001 and 1002, and go through call(), which
// sends a request under the given token and hands back the raw result for its status and body to
// be read. Having two tokens lets a test show that what one profile sees or saves stays out of the
// other's answers.
class ChannelRoutesTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    marko_ = sim_.signIn(1001);
    lana_ = sim_.signIn(1002);
  }
  httplib::Result call(const std::string& method, const std::string& pathAndQuery, const AccessToken& token,
                       const std::string& form = {}) {
    return send(method, pathAndQuery, as(token), sim_.mediaType(), form);
  }
  AccessToken marko_, lana_;
};

TEST(ChannelCatalogueTest, OneSeedOneCatalogue) {
  ChannelCatalogue a(7), b(7), c(8);
  EXPECT_EQ(a.channels(), b.channels());
  EXPECT_EQ(a.channels().size(), static_cast<std::size_t>(ChannelCatalogue::kChannelCount));
  // Days since 1970 times the milliseconds in a day: 18691 * 86400000 = 1614902400000, a midnight
  // in UTC. The LL suffix matters, as the product does not fit in 32 bits.
  const long long day = 18691LL * 86400000LL;  // 2021-03-05
  EXPECT_EQ(a.programmes(150, day, day + 86400000LL), b.programmes(150, day, day + 86400000LL));
  // A generator that ignored its seed would pass the equalities above and fail only here.
  EXPECT_NE(a.programmes(150, day, day + 86400000LL), c.programmes(150, day, day + 86400000LL));

  // A day's programmes follow one another, each found again by id; the day
  // starts where the day before's last programme ended and its own last one
  // runs to midnight or up to 45 minutes past it, where tomorrow starts. The
  // first five channels are never off air; some others now and then are.
  const long long dayMs = 86400000LL;
  // Starts are in milliseconds but durations in minutes, so a 30-minute programme ends 1800000
  // after its start.
  auto endOf = [](const nlohmann::json& p) { return p["start"].get<long long>() + p["duration"].get<long long>() * 60000LL; };
  int gapped = 0, crossing = 0;
  for (long long channel = 101; channel <= 420; ++channel) {
    const auto programmes = a.programmes(channel, day, day + dayMs);
    // Ends the test at once, because front() and back() below need at least one programme.
    ASSERT_FALSE(programmes.empty());
    const auto before = a.programmes(channel, day - dayMs, day);
    const auto after = a.programmes(channel, day + dayMs, day + 2 * dayMs);
    ASSERT_FALSE(before.empty() || after.empty());
    // If yesterday's last programme runs to 00:25, today's list must open at 00:25 and not at
    // midnight, so neighbouring days neither overlap nor leave a hole.
    EXPECT_EQ(programmes.front()["start"].get<long long>(), endOf(before.back())) << channel;
    EXPECT_EQ(after.front()["start"].get<long long>(), endOf(programmes.back())) << channel;
    EXPECT_GE(endOf(programmes.back()), day + dayMs) << channel;
    EXPECT_LE(endOf(programmes.back()), day + dayMs + 45 * 60000LL) << channel;
    if (endOf(programmes.back()) > day + dayMs) ++crossing;
    std::set<long long> ids;
    bool gap = false;
    for (std::size_t i = 0; i < programmes.size(); ++i) {
      const auto& p = programmes[i];
      if (i > 0) {
        const long long off = p["start"].get<long long>() - endOf(programmes[i - 1]);
        // A programme ending at 20:00 may be followed at 20:00 sharp or from 20:05 to 20:20. A
        // three-minute pause fails, and so does an overlap, which makes off negative.
        EXPECT_TRUE(off == 0 || (off >= 5 * 60000LL && off <= 20 * 60000LL)) << channel << " " << i;
        gap = gap || off > 0;
      }
      // The set starts empty for each channel, so this shows ids to be unique within one channel's
      // day, not across channels.
      EXPECT_TRUE(ids.insert(p["id"].get<long long>()).second);
      EXPECT_EQ(a.programme(p["id"].get<long long>()), p);
    }
    if (channel < 106) {
      EXPECT_FALSE(gap) << "channel " << channel << " is watched live by the walk";
    }
    if (gap) ++gapped;
  }
  // Both counts are taken over the 320 channels of the loop and are loose lower bounds, so a
  // changed generator need not hit an exact number.
  EXPECT_GT(gapped, 10) << "some channels go off air";
  EXPECT_GT(crossing, 100) << "many days end with a programme running past midnight";
  EXPECT_FALSE(a.programme(-1));
  // This id comes to 18691999000; an id with no programme behind it must give an empty result, as
  // -1 does.
  EXPECT_FALSE(a.programme(18691LL * 1000000LL + 999LL * 1000LL));
}

// A larger catalogue (up to 1,000 channels, for benchmarks) starts with the
// same channels and guide as the usual one; its last channel's programmes
// are found again by id too.
TEST(ChannelCatalogueTest, MoreChannelsKeepTheFirstOnes) {
  const ChannelCatalogue usual(7), large(7, ChannelCatalogue::kMaxChannelCount);
  ASSERT_EQ(large.channels().size(), static_cast<std::size_t>(ChannelCatalogue::kMaxChannelCount));
  std::set<std::string> uids;
  for (std::size_t i = 0; i < large.channels().size(); ++i) {
    if (i < usual.channels().size()) {
      EXPECT_EQ(large.channels()[i], usual.channels()[i]) << i;
    }
    EXPECT_TRUE(uids.insert(large.channels()[i]["uid"].get<std::string>()).second) << i;
  }
  const long long day = 18691LL * 86400000LL;
  EXPECT_EQ(large.programmes(150, day, day + 86400000LL), usual.programmes(150, day, day + 86400000LL));
  // The first id counts as one of the channels, hence the minus one: starting from 101, 1000
  // channels would end at 1100.
  const long long last = ChannelCatalogue::kFirstChannelId + ChannelCatalogue::kMaxChannelCount - 1;
  const auto programmes = large.programmes(last, day, day + 86400000LL);
  ASSERT_FALSE(programmes.empty());
  for (const auto& p : programmes) EXPECT_EQ(large.programme(p["id"].get<long long>()), p);
  EXPECT_FALSE(large.hasChannel(last + 1));
}

TEST_F(ChannelRoutesTest, ChannelPagesCoverEveryChannelOnce) {
  const std::string base = path("CHANNELS_LIST_URL", 1, 1001);
  std::set<long long> ids;
  int pages = 0;
  // The loop has no end condition of its own: it leaves on the last page's link, and the limit
  // below fails the test if a tenth page still points onward.
  for (int page = 1;; ++page) {
    auto result = call("GET", base + "?channel_type=all&page=" + std::to_string(page) + "&language=sl", marko_);
    ASSERT_EQ(result->status, 200);
    const auto answer = body(result);
    ++pages;
    for (const auto& channel : answer["list"]) {
      EXPECT_TRUE(ids.insert(channel["id"].get<long long>()).second);
      EXPECT_EQ(channel["streams"][0]["src"].get<std::string>().find("http://127.0.0.1:"), 0u);
    }
    // The last page is marked by the string "null", not by a JSON null, which would not compare
    // equal here.
    if (answer["nextPageLink"] == "null") break;
    ASSERT_LT(pages, 10);
  }
  // No id was seen twice, so a matching count means that no channel was left out either.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(ChannelCatalogue::kChannelCount));
  EXPECT_EQ(call("GET", base + "?page=0", marko_)->status, 400);
  EXPECT_EQ(call("GET", base + "?channel_type=radio", marko_)->status, 400);
}

TEST_F(ChannelRoutesTest, AChildProfileHasTheAdultChannelsHidden) {
  // Reads a single page of up to 400 entries and does not follow nextPageLink, so the counts below
  // cover that page only.
  const auto settings = [&](const AccessToken& token, long long profile) {
    auto result = call("GET", path("USER_CHANNELS_LIST_URL", 1, profile) + "?language=sl&page=1&page_size=400", token);
    EXPECT_EQ(result->status, 200);
    return body(result)["list"];
  };
  int hiddenForMarko = 0, hiddenForLana = 0;
  for (const auto& s : settings(marko_, 1001)) hiddenForMarko += s["parentalHidden"].get<bool>();
  for (const auto& s : settings(lana_, 1002)) hiddenForLana += s["parentalHidden"].get<bool>();
  EXPECT_EQ(hiddenForMarko, 0);
  EXPECT_GT(hiddenForLana, 0);
}

TEST_F(ChannelRoutesTest, SavedCategoryOrdersAreCheckedAndKept) {
  const std::string categories = path("USER_CATEGORIES_LIST_URL", 1, 1001);
  // %2C is an encoded comma. The ids are sent in descending order, so that a list sorted on saving
  // would be noticed when it is read back.
  EXPECT_EQ(call("POST", categories + "/2", marko_, "device_uid=d1&list=103%2C101")->status, 200);
  EXPECT_EQ(call("POST", categories + "/2", marko_, "device_uid=d1&list=5%2C12")->status, 400);
  EXPECT_EQ(call("POST", categories + "/77", marko_, "device_uid=d1&list=101")->status, 404);
  // The same list without device_uid is refused. The read that follows therefore also shows that
  // the three refused requests left the saved order alone.
  EXPECT_EQ(call("POST", categories + "/2", marko_, "list=101")->status, 400);

  auto mine = body(call("GET", categories + "?language=sl", marko_));
  // Without this flag the test would pass unnoticed if category 2 were missing from the answer.
  bool found = false;
  for (const auto& category : mine) {
    if (category["id"] == 2) {
      found = true;
      EXPECT_EQ(category["channelIds"], nlohmann::json::array({103, 101}));
    }
  }
  EXPECT_TRUE(found);
  // Another profile keeps its own.
  for (const auto& category : body(call("GET", path("USER_CATEGORIES_LIST_URL", 1, 1002) + "?language=sl", lana_))) {
    if (category["id"] == 2) {
      EXPECT_NE(category["channelIds"], nlohmann::json::array({103, 101}));
    }
  }
}

TEST_F(ChannelRoutesTest, MosaicsLimitsAndMostWatched) {
  const auto mosaics = body(call("GET", path("CHANNEL_MOSAICS_URL", 1, 1001), marko_));
  ASSERT_FALSE(mosaics["list"].empty());
  for (const auto& mosaic : mosaics["list"]) {
    const auto linked = ChannelCatalogue::shared().channel(mosaic["linkedChannelID"].get<long long>());
    ASSERT_TRUE(linked);
    EXPECT_EQ((*linked)["type"], "mosaic");
  }
  auto limits = body(call("GET", path("TIMESHIFT_RECORDINGS_URL", 1, 1001) + "?page=1&page_size=100", marko_));
  // A full page together with a further link shows that page_size cuts the list, rather than the
  // list happening to hold 100 entries.
  EXPECT_EQ(limits["list"].size(), 100u);
  EXPECT_NE(limits["nextPageLink"], "null");
  auto top = body(call("GET", path("TOP_PLAYED_CHANNELS_URL", 1, 1001), marko_));
  ASSERT_TRUE(top.is_array());
  EXPECT_EQ(top.size(), 10u);
}

}  // namespace
}  // namespace lumidor::sim::testing
