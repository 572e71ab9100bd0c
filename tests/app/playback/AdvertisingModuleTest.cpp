// The advertising module over a scripted ads store: which tick starts which
// break, each break offered once, content ids kept as texts, and blocks
// arriving on another thread while the main queue ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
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
    if (onPresent) onPresent();
  }
  std::function<void()> onPresent;  // the ad's screen, when it ends the break at once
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

// What the film tells the module, in order: a position, the end of the ad
// it was asked to show, or the start once the blocks are known.
struct Step {
  enum class Kind { tick, adEnded, start } kind;
  double at = 0;
};
Step tick(double at) { return {Step::Kind::tick, at}; }
const Step kAdEnded{Step::Kind::adEnded};
const Step kStart{Step::Kind::start};

// Which break each run of ticks starts: the one at a tick's whole second,
// or one a skipped second passed over while playback moved on by a few
// seconds; never one a seek jumped over, a second one while an ad shows,
// nor any before the module was started.
TEST_F(AdvertisingModuleTest, ATickStartsTheBreakItReachedOnceAndOnlyOneAtATime) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> blocks;  // positions; the ads' ids count from 1 in this order
    bool started;
    std::vector<Step> steps;
    std::vector<std::int64_t> presented;  // the ads' ids, in order
  };
  const Case cases[] = {
      {"the exact second", {300, 900}, true, {tick(299.4), tick(300.2), kAdEnded, tick(300.0), tick(300.9), tick(900.0)}, {1, 2}},
      {"a skipped second", {20}, true, {tick(18.6), tick(19.0), tick(21.0), kAdEnded, tick(20.0), tick(21.0)}, {1}},
      {"a skipped second on a slow report", {20}, true, {tick(16.0), tick(19.5), tick(24.5)}, {1}},
      {"a seek past a break", {20}, true, {tick(10.0), tick(600.0), tick(601.0), tick(19.0)}, {}},
      {"a seek back before a break, then playing through it", {20}, true, {tick(30.0), tick(19.5), tick(20.5)}, {1}},
      {"a step back over a break", {20}, true, {tick(22.0), tick(19.5)}, {}},
      {"two blocks at one second", {300, 300}, true, {tick(299.6), tick(300.1), tick(300.6), kAdEnded, tick(300.0)}, {1, 2}},
      {"two breaks in one step: the earlier first", {21, 20}, true, {tick(19.5), tick(21.5), kAdEnded, tick(20.0), tick(21.0)}, {2, 1}},
      {"a tick while an ad shows", {20, 22}, true, {tick(19.5), tick(20.5), tick(21.5), tick(22.5), kAdEnded, tick(20.0), tick(21.0), tick(22.1)}, {1, 2}},
      {"a tick before startAdvertising", {20}, false, {tick(19.5), tick(20.5), kStart, tick(21.5), tick(20.2)}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_->blocks.clear();
    std::vector<std::shared_ptr<Ad>> ads;
    for (auto position : c.blocks) {
      ads.push_back(playableAd(static_cast<std::int64_t>(ads.size()) + 1));
      store_->blocks.push_back(block(position, ads.back()));
    }
    delegate_->presented.clear();
    std::shared_ptr<AdvertisingModule> module;
    if (c.started) {
      module = started();
    } else {
      module = AdvertisingModule::make([this] { return store_; });
      module->setDelegate(delegate_);
      module->prepareForContentId("42", nullptr);
    }
    for (const auto& step : c.steps) {
      if (step.kind == Step::Kind::tick) module->progressTickWithProgress(step.at);
      if (step.kind == Step::Kind::adEnded) module->breakEnded();
      if (step.kind == Step::Kind::start) module->startAdvertising();
    }
    std::vector<std::int64_t> presented;
    for (const auto& [ad, offset] : delegate_->presented) {
      presented.push_back(ad->id);
      // The film goes on from the break's own position.
      EXPECT_EQ(offset, static_cast<double>(c.blocks.at(static_cast<std::size_t>(ad->id - 1))));
    }
    EXPECT_EQ(presented, c.presented);
  }
}

TEST_F(AdvertisingModuleTest, ItTellsTheConsoleWhatItShowsAndWhatIsMissing) {
  store_->blocks = {block(300, playableAd(1))};
  ConsoleCapture console;
  auto module = started();
  module->progressTickWithProgress(299.4);
  module->progressTickWithProgress(300.2);
  EXPECT_TRUE(module->adBlocks()->empty());
  EXPECT_TRUE(console.contains("Number of AdBlocks available: 1"));
  EXPECT_TRUE(console.contains("Could not find Ad Block at position: 299."));
  EXPECT_TRUE(console.contains("[AdvertisingModule] Will show AdBlock Block at 300 with Ad url: http://ads/1.m3u8"));
}

TEST_F(AdvertisingModuleTest, AnUnplayableBreakIsConsumedAndABannerIsNeverKept) {
  store_->blocks = {block(400, nullptr), block(500, playableAd(3, "hls")),
                    block(600, playableAd(4), {"42"}, AdBlock::AdType::banner)};
  auto module = started();
  EXPECT_EQ(module->adBlocks()->size(), 2u) << "only fixed video clips are kept";
  for (double t : {400.0, 500.0, 600.0}) module->progressTickWithProgress(t);
  EXPECT_TRUE(delegate_->presented.empty()) << "no ad, no hls and mp4 rendition, a banner";
  EXPECT_TRUE(module->adBlocks()->empty()) << "the unplayable ones are consumed too";
  // Nothing was shown, so nothing holds the next break back.
  store_->blocks = {block(400, nullptr), block(401, playableAd(5))};
  module = started();
  module->progressTickWithProgress(400.5);
  module->progressTickWithProgress(401.5);
  ASSERT_EQ(delegate_->presented.size(), 1u);
  EXPECT_EQ(delegate_->presented.front().first->id, 5);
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
  delegate_->onPresent = [weak = std::weak_ptr<AdvertisingModule>(module)] {
    if (auto m = weak.lock()) m->breakEnded();
  };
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
