// The simulated middleware's guide: the day asked for is the local day of
// the given time zone, and bad dates, zones and channels are refused.
#include "tests/sim/SimTestSupport.h"

#include <chrono>

#include "sim/ChannelCatalogue.h"

#include <algorithm>
#include <set>

namespace lumidor::sim::testing {
namespace {

constexpr long long kDay = 18691LL * 86400000LL;  // 2021-03-05 00:00 UTC

class GuideRoutesTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    marko_ = sim_.signIn(1001);
  }
  httplib::Result guide(const std::string& query) {
    return send("GET", path("EPG_LIST_URL", 1, 1001) + "?" + query, as(marko_), sim_.mediaType());
  }
  AccessToken marko_;
};

TEST_F(GuideRoutesTest, TheLocalDayOfTheZone) {
  const struct {
    const char* zone;
    long long offsetMs;
  } cases[] = {{"%2B0100", 3600000LL}, {"-0500", -18000000LL}, {"%2B0000", 0}};
  for (const auto& c : cases) {
    auto result = guide(std::string("channel_id=120&date=2021-03-05&page_size=100000&time_zone=") + c.zone +
                        "&page=1&language=sl");
    ASSERT_EQ(result->status, 200) << c.zone;
    const auto list = body(result)["list"];
    ASSERT_FALSE(list.empty());
    const long long from = kDay - c.offsetMs;
    // Every programme on air at some time of the day, the one running into
    // it from the day before among them.
    for (const auto& p : list) {
      EXPECT_EQ(p["channelId"], 120);
      EXPECT_GT(p["start"].get<long long>() + p["duration"].get<long long>() * 60000LL, from) << c.zone;
      EXPECT_LT(p["start"].get<long long>(), from + 86400000LL) << c.zone;
    }
    EXPECT_LE(list.front()["start"].get<long long>(), from) << "the day starts with what is on air at its start, "
                                                            << c.zone;
    EXPECT_EQ(list.size(), ChannelCatalogue::shared().programmesOnAir(120, from, from + 86400000LL).size());
  }
}

// A programme across midnight is on both days' lists, the same programme.
TEST_F(GuideRoutesTest, AProgrammeAcrossMidnightIsListedOnBothDays) {
  auto day = [&](const std::string& date) {
    return body(guide("channel_id=120&date=" + date + "&page_size=100000&time_zone=%2B0000&page=1"))["list"];
  };
  const auto first = day("2021-03-05"), second = day("2021-03-06");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const auto& last = first.back();
  const long long midnight = kDay + 86400000LL;
  if (last["start"].get<long long>() + last["duration"].get<long long>() * 60000LL > midnight) {
    EXPECT_EQ(second.front(), last);
  } else {
    EXPECT_EQ(second.front()["start"].get<long long>(), midnight) << "no hole after midnight";
  }
  // Channel after channel, some day ends past midnight.
  bool across = false;
  for (long long channel = 100; channel < 140 && !across; ++channel) {
    const auto before = ChannelCatalogue::shared().programmesOnAir(channel, kDay, midnight);
    const auto after = ChannelCatalogue::shared().programmesOnAir(channel, midnight, midnight + 86400000LL);
    if (before.empty() || after.empty()) continue;
    across = before.back()["start"].get<long long>() < midnight && before.back() == after.front() &&
             before.back()["start"].get<long long>() + before.back()["duration"].get<long long>() * 60000LL > midnight;
  }
  EXPECT_TRUE(across);
}

TEST_F(GuideRoutesTest, TheWholeRegionAndItsPages) {
  auto all = body(guide("date=2021-03-05&page_size=100000&time_zone=%2B0100&page=1&language=sl"));
  EXPECT_GT(all["list"].size(), static_cast<std::size_t>(ChannelCatalogue::kChannelCount) * 5);
  EXPECT_EQ(all["nextPageLink"], "null");
  auto first = body(guide("date=2021-03-05&page_size=50&time_zone=%2B0100&page=1"));
  EXPECT_EQ(first["list"].size(), 50u);
  EXPECT_NE(first["nextPageLink"], "null");
}

TEST_F(GuideRoutesTest, BadValuesAreRefused) {
  EXPECT_EQ(guide("date=05.03.2021&time_zone=%2B0100")->status, 400);
  EXPECT_EQ(guide("date=2021-03-05&time_zone=%200100")->status, 400);  // a "+" sent unencoded reads as a space
  EXPECT_EQ(guide("date=2021-03-05&time_zone=CET")->status, 400);
  EXPECT_EQ(guide("channel_id=99999&date=2021-03-05&time_zone=%2B0100")->status, 404);
  EXPECT_EQ(guide("channel_id=abc&date=2021-03-05&time_zone=%2B0100")->status, 404);
}

TEST_F(GuideRoutesTest, DetailsAndRecommendations) {
  const auto programme = ChannelCatalogue::shared().programmes(130, kDay, kDay + 86400000LL).at(3);
  const std::string details = sim_.pathTemplate("PROGRAM_DETAILS_URL").value();
  auto at = [&](const std::string& id) {
    std::string p = details;
    p.replace(p.find("{regionId}"), 10, "1");
    p.replace(p.find("{programId}"), 11, id);
    return send("GET", p, as(marko_), sim_.mediaType());
  };
  auto result = at(std::to_string(programme["id"].get<long long>()));
  ASSERT_EQ(result->status, 200);
  EXPECT_EQ(body(result)["title"], programme["title"]);
  EXPECT_EQ(body(result)["imageUrl"].get<std::string>().find("http://127.0.0.1:"), 0u);
  EXPECT_EQ(at("12345678901234")->status, 404);
  EXPECT_EQ(at("x")->status, 404);
  // A recorded programme's details are its own, not a guide programme's
  // whose encoded id it happens to match.
  auto recorded = at("5001");
  ASSERT_EQ(recorded->status, 200);
  EXPECT_EQ(body(recorded)["title"], "Dnevnik");
  EXPECT_EQ(body(recorded)["duration"], 60);
  EXPECT_EQ(at("4999")->status, 404);

  auto recommended = send("GET", path("RECOMENDATIONS_URL", 1, 1001) + "?language=sl", as(marko_), sim_.mediaType());
  ASSERT_EQ(recommended->status, 200);
  const auto list = body(recommended)["list"];
  ASSERT_FALSE(list.empty());
  EXPECT_LE(list.size(), 15u);
  // First a film on air or next, so a programme's options always have a
  // recommendation of today's, whatever the hour.
  const auto& first = list.front();
  EXPECT_EQ(first["genres"].at(0), "Film");
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GT(first["start"].get<long long>() + first["duration"].get<long long>() * 60000LL, now);
  EXPECT_LT(first["start"].get<long long>(), now + 24 * 3600000LL);
}

}  // namespace
}  // namespace lumidor::sim::testing

namespace lumidor::sim::testing {
namespace {

// The walk picks a tile of the sport mosaic at whatever hour it runs: the
// channels it shows never have a barred programme, other sport channels may.
TEST(ChannelCatalogueGuide, TheSportMosaicsChannelsAreNeverBarred) {
  const ChannelCatalogue catalogue(ChannelCatalogue::kDefaultSeed, 160);
  const auto sport = std::find_if(catalogue.mosaics().begin(), catalogue.mosaics().end(), [&](const nlohmann::json& m) {
    return catalogue.channel(m["linkedChannelID"].get<long long>()).value_or(nlohmann::json::object()).value("name", "") ==
           "Mozaik Šport";
  });
  ASSERT_NE(sport, catalogue.mosaics().end());
  std::set<long long> shown;
  for (const auto& id : (*sport)["listChannelId"]) shown.insert(id.get<long long>());
  ASSERT_EQ(shown.size(), 4u);
  const long long day = 24LL * 3600 * 1000;
  const long long from = 1797206400000LL;  // a day, and the week after it
  std::size_t barredElsewhere = 0;
  for (long long id = ChannelCatalogue::kFirstChannelId; id < ChannelCatalogue::kFirstChannelId + 160; ++id) {
    for (const auto& programme : catalogue.programmes(id, from, from + 8 * day)) {
      if (!programme.value("barred", false)) continue;
      EXPECT_FALSE(shown.count(id)) << "channel " << id << " shown by the sport mosaic has a barred programme";
      barredElsewhere += !shown.count(id);
    }
  }
  EXPECT_GT(barredElsewhere, 0u) << "other channels still have barred programmes";
}

}  // namespace
}  // namespace lumidor::sim::testing
