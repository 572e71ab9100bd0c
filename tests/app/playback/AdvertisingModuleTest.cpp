// The advertising module over a scripted ads store: which tick starts which
// break, each break offered once, content ids kept as texts, and blocks
// arriving on another thread while the main queue ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "../core/ConsoleCapture.h"
#include "pipeline/Ad.h"
#include "pipeline/AdBlock.h"
#include "core/JSON.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "playback/AdvertisingModule.h"

namespace lumidor::testing {
namespace {

// Answers every fetch with its blocks (or failure), on a global queue when
// `elsewhere`, counting the fetches.
class ScriptedAdsStore : public AdsStoreProtocol {
 public:
  void fetchAdBlocks(AdBlocksCompletion completion) const override {
    ++fetches;
    auto answer = failure ? Result<AdBlocks>::failure(failure) : Result<AdBlocks>::success(blocks);
    if (!elsewhere) return completion(answer);
    platform::dispatch::global()->async([completion, answer] { completion(answer); });
  }
  AdBlocks blocks;
  platform::ErrorPtr failure;
  bool elsewhere = false;
  mutable std::atomic<int> fetches{0};
};

class RecordingAdDelegate : public AdvertisingModuleDelegate {
 public:
  void presentWithAd(const std::shared_ptr<Ad>& ad, double offset) override {
    presented.emplace_back(ad, offset);
  }
  std::vector<std::pair<std::shared_ptr<Ad>, double>> presented;
};

std::shared_ptr<Ad> playableAd(std::int64_t id, const std::string& stack = "hls,mp4") {
  auto ad = std::make_shared<Ad>();
  ad->parse(*JSON::parse(R"({"id":)" + std::to_string(id) + R"(,"duration":10,"mediaResources":[{"src":"http://ads/)" +
                         std::to_string(id) + R"(.m3u8","protocolStack":")" + stack +
                         R"(","profiles":"mobile-device,tablet"}]})"));
  return ad;
}

std::shared_ptr<AdBlock> block(std::int64_t position, std::shared_ptr<Ad> ad, std::vector<std::string> contentIds = {"42"},
                               AdBlock::AdType type = AdBlock::AdType::fixedVideoClip) {
  auto b = std::make_shared<AdBlock>();
  b->id = position;
  b->name = "Block at " + std::to_string(position);
  b->position = position;
  b->contentIds = std::move(contentIds);
  b->contentType = type;
  b->ad = std::move(ad);
  return b;
}

class AdvertisingModuleTest : public ::testing::Test {
 protected:
  // A module over the store, prepared for `contentId` and started when the
  // blocks came.
  std::shared_ptr<AdvertisingModule> started(const std::string& contentId = "42") {
    auto module = AdvertisingModule::make([this] { return store_; });
    module->setDelegate(delegate_);
    module->prepareForContentId(contentId, [module](bool ok, platform::ErrorPtr) {
      if (ok) module->startAdvertising();
    });
    return module;
  }
  std::shared_ptr<ScriptedAdsStore> store_ = std::make_shared<ScriptedAdsStore>();
  std::shared_ptr<RecordingAdDelegate> delegate_ = std::make_shared<RecordingAdDelegate>();
};

TEST_F(AdvertisingModuleTest, ATickOnABreaksWholeSecondStartsItOnce) {
  auto at300 = playableAd(1), at900 = playableAd(2);
  store_->blocks = {block(300, at300), block(900, at900)};
  ConsoleCapture console;
  auto module = started();
  struct Tick {
    double position;
    std::shared_ptr<Ad> presents;
  };
  for (const auto& tick : std::vector<Tick>{{299.4, nullptr}, {300.2, at300}, {300.9, nullptr}, {900.0, at900},
                                             {300.0, nullptr}}) {
    SCOPED_TRACE(tick.position);
    const auto before = delegate_->presented.size();
    module->progressTickWithProgress(tick.position);
    if (tick.presents) {
      ASSERT_EQ(delegate_->presented.size(), before + 1);
      EXPECT_EQ(delegate_->presented.back().first, tick.presents);
      EXPECT_EQ(delegate_->presented.back().second, std::trunc(tick.position));
    } else {
      EXPECT_EQ(delegate_->presented.size(), before);
    }
  }
  EXPECT_TRUE(module->adBlocks()->empty());
  EXPECT_TRUE(console.contains("Could not find Ad Block at position: 300."));
  EXPECT_TRUE(console.contains("[AdvertisingModule] Will show AdBlock Block at 300 with Ad url: http://ads/1.m3u8"));
  EXPECT_TRUE(console.contains("Number of AdBlocks available: 2"));
}

TEST_F(AdvertisingModuleTest, BlocksSharingASecondComeOneTickEachAndAnUnplayableOneIsDropped) {
  auto first = playableAd(1), second = playableAd(2);
  store_->blocks = {block(300, first), block(300, second), block(400, nullptr), block(500, playableAd(3, "hls")),
                    block(600, playableAd(4), {"42"}, AdBlock::AdType::banner)};
  auto module = started();
  EXPECT_EQ(module->adBlocks()->size(), 4u) << "only fixed video clips are kept";
  module->progressTickWithProgress(300.1);
  module->progressTickWithProgress(300.6);
  ASSERT_EQ(delegate_->presented.size(), 2u);
  EXPECT_EQ(delegate_->presented[0].first, first);
  EXPECT_EQ(delegate_->presented[1].first, second);
  for (double t : {400.0, 500.0, 600.0}) module->progressTickWithProgress(t);
  EXPECT_EQ(delegate_->presented.size(), 2u) << "no ad, no hls and mp4 rendition, a banner";
  EXPECT_TRUE(module->adBlocks()->empty()) << "the unplayable ones are consumed too";
}

TEST_F(AdvertisingModuleTest, NothingStartsBeforeStartAfterAFailureOrOnANonFinitePosition) {
  store_->blocks = {block(300, playableAd(1))};
  auto idle = AdvertisingModule::make([this] { return store_; });
  idle->setDelegate(delegate_);
  idle->progressTickWithProgress(300);
  idle->prepareForContentId("42", nullptr);
  idle->progressTickWithProgress(300);
  EXPECT_TRUE(delegate_->presented.empty()) << "prepared but not started";

  store_->failure = platform::base::Error::make("KOL", -1, "Ads or AdBlocks are missing.");
  ConsoleCapture console;
  bool reported = false;
  auto failed = AdvertisingModule::make([this] { return store_; });
  failed->prepareForContentId("42", [&](bool ok, platform::ErrorPtr error) {
    reported = !ok && error;
    failed->startAdvertising();
  });
  EXPECT_TRUE(reported);
  EXPECT_TRUE(console.contains("Failed to fetch Ad Blocks. Error: Ads or AdBlocks are missing."));
  EXPECT_TRUE(console.contains("No Ad Blocks available."));
  EXPECT_FALSE(failed->advertisingActive());

  store_->failure.reset();
  auto module = started();
  for (double odd : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300}) {
    module->progressTickWithProgress(odd);
  }
  EXPECT_TRUE(delegate_->presented.empty());
  EXPECT_EQ(module->adBlocks()->size(), 1u);
}

TEST_F(AdvertisingModuleTest, ContentIdsStayTextsSoNoContentGetsTheBreaksOfContentZero) {
  store_->blocks = {block(10, playableAd(1), {"0"}), block(20, playableAd(2), {"film-7"})};
  struct Case {
    std::string contentId;
    std::vector<std::int64_t> positions;
  };
  for (const auto& c : std::vector<Case>{{"film-7", {20}}, {"", {}}, {"0", {10}}, {"00", {}}}) {
    SCOPED_TRACE("content \"" + c.contentId + "\"");
    auto module = started(c.contentId);
    std::vector<std::int64_t> positions;
    const auto blocks = module->adBlocks();
    ASSERT_TRUE(blocks);
    for (const auto& b : *blocks) positions.push_back(*b->position);
    EXPECT_EQ(positions, c.positions);
  }
}

TEST_F(AdvertisingModuleTest, ADueBreakIsConsumedWithTheDelegateGone) {
  store_->blocks = {block(30, playableAd(1))};
  auto module = started();
  delegate_.reset();
  module->progressTickWithProgress(30.5);
  EXPECT_TRUE(module->adBlocks()->empty());
}

// The blocks arrive on a global queue while the main queue ticks (run it
// under the tsan preset): every break is still offered exactly once.
TEST_F(AdvertisingModuleTest, BlocksArrivingElsewhereMeetTicksSafely) {
  store_->elsewhere = true;
  for (int i = 1; i <= 50; ++i) store_->blocks.push_back(block(i, playableAd(i)));
  auto module = started();
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] {
        for (int i = 1; i <= 50; ++i) module->progressTickWithProgress(i + 0.5);
        return module->advertisingActive() && module->adBlocks() && module->adBlocks()->empty();
      },
      30));
  EXPECT_EQ(delegate_->presented.size(), 50u);
}

TEST_F(AdvertisingModuleTest, AnAnswerAfterTheModuleIsGoneIsDropped) {
  store_->elsewhere = true;
  store_->blocks = {block(30, playableAd(1))};
  std::atomic<bool> completed{false};
  {
    auto module = AdvertisingModule::make([this] { return store_; });
    module->prepareForContentId("42", [&](bool, platform::ErrorPtr) { completed = true; });
  }
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return completed.load(); }, 30));
}

}  // namespace
}  // namespace lumidor::testing
