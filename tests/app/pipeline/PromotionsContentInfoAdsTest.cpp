// The small request components of the newer road: the promotions API, the
// ranked content-info store, a single content-media answer, and the ads
// store with its records, join and narrowing.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../core/ConsoleCapture.h"
#include "../middleware/MiddlewareTestSupport.h"
#include "pipeline/Ad.h"
#include "pipeline/AdBlock.h"
#include "pipeline/ContentInfo.h"
#include "pipeline/ContentInfoStore.h"
#include "pipeline/ContentMedia.h"
#include "core/JSON.h"
#include "pipeline/NetworkController.h"
#include "pipeline/Promotion.h"
#include "pipeline/PromotionsAPI.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "pipeline/AdsStore.h"
#include "sim/FilmCatalogue.h"
#include "pipeline/ProductsManager.h"

namespace lumidor::testing {
namespace {

using platform::base::Any;

// Every completion with the thread it came on.
template <class... T>
struct Calls {
  // Guards both lists, since a completion may append on a request thread while the test polls
  // count() from its own.
  std::mutex mutex;
  std::vector<std::tuple<T...>> values;
  // Grows together with values under the same lock, so an entry here belongs to the call at the
  // same index there.
  std::vector<bool> onMain;
  // The returned callback holds a bare pointer to this object, which therefore has to outlive the
  // last completion. The tests get that by calling settle before the object leaves scope.
  auto sink() {
    return [this](T... value) {
      std::lock_guard lock(mutex);
      values.emplace_back(std::move(value)...);
      onMain.push_back(platform::dispatch::isMainThread());
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return values.size();
  }
};

class NewerApisTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
  }

  // The first completion, then the queue drained and the main queue run:
  // a second completion would have come by then.
  template <class C>
  void settle(C& calls) {
    // The main queue has to be run while waiting: a completion that is delivered on it would not
    // arrive if this thread merely blocked.
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls.count() > 0; }, 30));
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return controller_->queue().operationCount() == 0; }, 30));
    // The last operation may have posted to the main queue just before it left its own, so the
    // main queue is emptied before the calls are counted.
    platform::dispatch::drainMain();
    EXPECT_EQ(calls.count(), 1u);
  }

  // settle watches this controller's queue, so a test has to hand this same controller to the API
  // or store it tries; with another one the drained queue would prove nothing.
  std::shared_ptr<NetworkController> controller_ = std::make_shared<NetworkController>();
};

TEST_F(NewerApisTest, PromotionsAnswerOnTheMainQueueOnceWhateverCameBack) {
  struct Case {
    std::optional<sim::Fault> fault;
    std::optional<std::size_t> count;  // the list's length; nothing for no list
    std::string error;                 // "" for none
    std::string line;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 4u, "", "Got promotions back"},
      {sim::Fault::withStatus(500), std::nullopt, "Unexpected status code: 500",
       "Failed to get Promotions. Error: Unexpected status code: 500"},
      // An answer that is no list of promotions is an error, not an empty success.
      {sim::Fault::malformedBody(), std::nullopt, "Failed to parse Promotions response", "Got promotions back"},
      {sim::Fault::withStatus(200, R"({"errors":[{"errorCode":1}]})", "application/json"), std::nullopt,
       "Failed to parse Promotions response", "Got promotions back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " " + c.error);
    // The simulator is shared by all rounds, so a fault left from the round before would spoil
    // this one.
    sim_.clearFaults();
    if (c.fault) sim_.addFault("GET", "PROMOTIONS_LIST_URL", *c.fault);
    // Made anew for each round, because three of the cases expect the same line and an earlier
    // round's output would otherwise satisfy the check.
    ConsoleCapture console;
    Calls<std::optional<PromotionsAPI::Promotions>, platform::ErrorPtr> calls;
    // The API object is a temporary that is gone after this statement, while its answer comes on
    // the main queue, which runs in settle. The completion must therefore arrive without the
    // object being kept.
    PromotionsAPI(controller_).all(calls.sink());
    settle(calls);
    const auto& [list, error] = calls.values.front();
    EXPECT_TRUE(calls.onMain.front());
    // Compares lengths as optionals, so that no list at all and a list of length 0 remain
    // different outcomes.
    EXPECT_EQ(list ? std::optional<std::size_t>(list->size()) : std::nullopt, c.count);
    EXPECT_EQ(error ? error->localizedDescription() : "", c.error);
    EXPECT_TRUE(console.contains(c.line));
    if (list) {
      EXPECT_EQ(list->front()->title, "Football all season");
    }
  }
}

// A failed request keeps the middleware's error domain, while a body that cannot be parsed gets
// the store's own domain with code 0. An empty list is neither: it is a success with 0 records.
TEST_F(NewerApisTest, RankedContentInfosSendTheirOrderAndCompleteOnTheRequestThread) {
  struct Case {
    ProductStatistics statistics;
    std::string orderSent;
    std::optional<sim::Fault> fault;
    std::optional<std::size_t> count;
    std::string error;
    std::string domain;
  };
  const std::vector<Case> cases = {
      {ProductStatistics::topRated, "top-rated", std::nullopt, 10u, "", ""},
      {ProductStatistics::mostWatched, "most-watched", std::nullopt, 10u, "", ""},
      // The middleware refuses the empty order: its failure is passed on unchanged.
      {ProductStatistics::mostPurchased, "", std::nullopt, std::nullopt, "Unexpected status code: 400", "kolvane"},
      {ProductStatistics::topRated, "top-rated", sim::Fault::withStatus(200, R"({"list":[]})", "application/json"), 0u, "",
       ""},
      {ProductStatistics::mostWatched, "most-watched", sim::Fault::malformedBody(), std::nullopt, "Failed to parse data",
       "ContentInfoStore"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orderSent + " " + c.error);
    sim_.clearFaults();
    // The recorded requests are dropped as well, since the check for exactly one request below
    // must count this round alone.
    sim_.clearRequests();
    if (c.fault) sim_.addFault("GET", "CONTENT_INFO_STAG_URL", *c.fault);
    Calls<Result<ContentInfoStore::ContentInfos>> calls;
    ContentInfoStore(controller_).fetchContentInfoFromStatistics(c.statistics, std::nullopt, std::nullopt, std::nullopt,
                                                                 calls.sink());
    settle(calls);
    const auto& result = std::get<0>(calls.values.front());
    // Unlike the promotions API, this store does not move its completion to the main queue, so a
    // caller that touches main-thread state has to do that itself.
    EXPECT_FALSE(calls.onMain.front());
    if (c.count) {
      ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
      EXPECT_EQ(result.value().size(), *c.count);
    } else {
      ASSERT_TRUE(result.isFailure());
      EXPECT_EQ(result.error()->localizedDescription(), c.error);
      EXPECT_EQ(result.error()->domain(), c.domain);
      if (c.domain == "ContentInfoStore") {
        EXPECT_EQ(result.error()->code(), 0);
      }
    }
    const auto sent = sim_.requestsTo("CONTENT_INFO_STAG_URL");
    ASSERT_EQ(sent.size(), 1u);
    const auto query = sent.front().queryParams();
    // Asserted before the lookup below, whose iterator may be dereferenced only when the key was
    // sent.
    ASSERT_EQ(query.count("order_type"), 1u);
    EXPECT_EQ(query.find("order_type")->second, c.orderSent);
    // Absent page, size and subscriptions are not sent.
    EXPECT_EQ(query.count("page") + query.count("page_size") + query.count("subscription_id_list"), 0u);
  }
}

// Carries no HTTP response, so a test that uses it shows what is decided from the data alone.
Response answer(const std::string& body) { return Response{platform::net::Data(body.begin(), body.end()), nullptr}; }

// From a list of three records the first, 10001, is handed on and the others are dropped; a single
// object counts as the first record. An empty list is an error here, unlike in the ranked store,
// because there is no record to give.
TEST(ContentMediaItemResponse, TheFirstRecordOrAnError) {
  struct Case {
    std::optional<std::string> body;  // nothing: a failed request
    std::optional<std::string> firstId;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"list":[{"id":"10001"},{"id":"10002"},{"id":"10003"}]})", "10001", ""},
      {R"({"id":"10005"})", "10005", ""},
      {R"({"list":[]})", std::nullopt, "Failed to parse response for ContentMedia."},
      {"not json", std::nullopt, "Failed to parse response for ContentMedia."},
      {std::nullopt, std::nullopt, "offline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.value_or("(failed)"));
    const auto result = c.body ? Result<Response>::success(answer(*c.body))
                               : Result<Response>::failure(platform::base::Error::make("net", -1009, "offline"));
    // A plain local is enough, since the handler calls back before it returns; the count is
    // checked straight after the call without waiting.
    int calls = 0;
    ProductsManager::handleContentMediaItemResponse(result, [&](Result<std::shared_ptr<ContentMedia>> media) {
      ++calls;
      if (c.firstId) {
        ASSERT_TRUE(media.isSuccess());
        EXPECT_EQ(media.value()->id(), c.firstId);
      } else {
        ASSERT_TRUE(media.isFailure());
        EXPECT_EQ(media.error()->localizedDescription(), c.error);
        // A request that failed keeps its own error, "offline" in the table. The "kol" domain with
        // code -1 is expected just for an answer that did arrive but held no record.
        if (c.body) {
          EXPECT_EQ(media.error()->domain(), "kol");
          EXPECT_EQ(media.error()->code(), -1);
        }
      }
    });
    EXPECT_EQ(calls, 1);  // at once
  }
}

// Dereferences the parse result without a check, so it may be given valid JSON only.
JSON json(const std::string& text) { return *JSON::parse(text); }

TEST(AdRecords, BlocksAndAdsReadTheirKeysAsTheWireSpellsThem) {
  AdBlock texts;
  texts.parse(json(R"({"id":5,"name":"Pre","position":30,"duration":12.5,"blockContext":"anything",
                       "contentType":"VIDEOCLIP_FIXED","contentIds":["101","102"],"fixedVideoClipAdId":7})"));
  EXPECT_EQ(texts.id, 5);
  EXPECT_EQ(texts.name, "Pre");
  EXPECT_EQ(texts.position, 30);
  EXPECT_FLOAT_EQ(texts.duration.value_or(0), 12.5f);
  // The wire text was "anything": a text that names no known context still gives the on-demand
  // one. Leaving the key out gives nothing, as the bare block below shows.
  EXPECT_EQ(texts.context, AdBlock::AdContext::onDemandVideo);
  EXPECT_EQ(texts.contentType, AdBlock::AdType::fixedVideoClip);
  EXPECT_EQ(texts.contentIds, (std::vector<std::string>{"101", "102"}));
  // The wire calls this key fixedVideoClipAdId. It holds the id of the advertisement, by which
  // attachAds later finds the one for this block.
  EXPECT_EQ(texts.fixedVideoClipId, 7);

  AdBlock numbers;
  numbers.parse(json(R"({"contentIds":[101,102],"contentType":"BANNER"})"));
  EXPECT_FALSE(numbers.contentIds);  // numbers are no content ids
  EXPECT_EQ(numbers.contentType, AdBlock::AdType::banner);
  AdBlock bare;
  bare.parse(json("{}"));
  // A missing key stays empty rather than taking a default, so code that reads a block has to
  // expect both fields to be unset.
  EXPECT_FALSE(bare.contentType);
  EXPECT_FALSE(bare.context);

  struct Case {
    std::string body;
    std::int64_t id, duration;
    bool skippable;
    std::vector<std::pair<double, bool>> ended;  // position, ended
  };
  // Without a duration the length is 0: 0.5 is cut to 0 and has not passed it, 1.0 has. A position
  // that is not a number never ends the advertisement. In the last case the id "9" sent as text is
  // converted to 9, but the duration "15" sent as text is not and stays 0.
  for (const auto& c : {Case{"{}", 0, 0, true, {{0.5, false}, {1.0, true}}},
                        Case{R"({"id":7,"duration":15,"skippableAd":false})", 7, 15, false,
                             {{15.9, false}, {16.0, true}, {std::nan(""), false}}},
                        Case{R"({"id":"9","skippableAd":true,"duration":"15"})", 9, 0, true, {{0.2, false}}}}) {
    SCOPED_TRACE(c.body);
    Ad ad;
    ad.parse(json(c.body));
    EXPECT_EQ(ad.id, c.id);
    EXPECT_EQ(ad.duration, c.duration);
    EXPECT_EQ(ad.isSkippable, c.skippable);
    for (const auto& [position, ended] : c.ended) EXPECT_EQ(ad.hasEndedOn(position), ended) << position;
  }
}

TEST(AdRecords, TheUrlIsTheFirstRenditionForTheProfileInHlsAndMp4) {
  // Expiry is judged against the current clock, so the test sets one that moves only when told to.
  auto clock = std::make_shared<platform::base::ManualClock>(platform::base::Date::fromTimeIntervalSince1970(1700000000));
  platform::base::Clock::setCurrent(clock);
  Ad ad;
  ad.parse(json(R"({"id":1,"mediaResources":[
      {"src":"a","protocolStack":"hls, mp4","profiles":"mobile-device,tablet"},
      {"src":"b","protocolStack":"hls,mp4","profiles":"tablet"},
      {"src":"c","protocolStack":"mp4,hls","profiles":"stb,mobile-device","provider":"GENERIC_PROVIDER","signOauth":true},
      {"src":"d","protocolStack":"mp4","profiles":"tablet"}]})"));
  ASSERT_EQ(ad.mediaResources->size(), 4u);
  // " mp4" after a blank is no "mp4"; "b" does not suit the phone.
  EXPECT_EQ(ad.mediaResourceUrl(), "c");
  const auto& c = ad.mediaResources->at(2);
  EXPECT_EQ(c->provider(), AdMediaResource::Provider::generic);
  EXPECT_TRUE(c->needsTokenization());
  EXPECT_TRUE(ad.mediaResources->at(3)->isHls());  // mp4 alone
  EXPECT_TRUE(ad.mediaResources->at(3)->isMobileMedia());
  EXPECT_FALSE(c->isExpired());  // no expiry yet
  // The expiry is in milliseconds while the clock was set in seconds: 1700000060000 is 60 seconds
  // after the clock's start. The signed address holds at first and has run out after the advance
  // of 61 seconds below.
  c->updateWithTokenizedData(Any(platform::base::Dictionary{{"url", "c-signed"}, {"expiresAt", 1700000060000.0}}));
  EXPECT_EQ(ad.mediaResourceUrl(), "c-signed");
  c->updateWithTokenizedData(Any(platform::base::Dictionary{{"url", 5}}));  // mistyped: kept
  EXPECT_EQ(c->src(), "c-signed");
  clock->advance(61);
  EXPECT_TRUE(c->isExpired());
  // After the expiry the source goes back to the unsigned address that was parsed, so the original
  // must be kept beside the signed one.
  EXPECT_EQ(c->src(), "c");
  EXPECT_EQ(c->description(), "SRC: c");
  Ad none;
  // This rendition suits the phone but offers hls without mp4, so it is not chosen and no address
  // results.
  none.parse(json(R"({"mediaResources":[{"src":"x","protocolStack":"hls","profiles":"mobile-device"}]})"));
  EXPECT_EQ(none.mediaResourceUrl(), "");
  // The current clock is shared by the whole process, so the manual one must not stay in place for
  // later tests.
  platform::base::Clock::setCurrent(nullptr);
}

TEST(AdsManagerJoin, EachBlockGetsTheFirstAdRunningNow) {
  // The windows of the advertisements are in milliseconds, and the clock takes seconds, hence the
  // division by 1000 below.
  const double now = 1700000000000.0;
  platform::base::Clock::setCurrent(
      std::make_shared<platform::base::ManualClock>(platform::base::Date::fromTimeIntervalSince1970(now / 1000)));
  auto ad = [](std::int64_t id, std::optional<double> from, std::optional<double> to) {
    auto a = std::make_shared<Ad>();
    a->id = id;
    a->activeFrom = from;
    a->activeTo = to;
    return a;
  };
  auto block = [](std::optional<std::int64_t> clip) {
    auto b = std::make_shared<AdBlock>();
    b->fixedVideoClipId = clip;
    return b;
  };
  const double day = 86400000;
  // The windows sit close to the edges on purpose. "gone" ended one millisecond ago, "late" ends
  // exactly now, "again" starts exactly now, and "open" has no end. Both ends of a window count as
  // running.
  const auto a1 = ad(7, now - day, now + day), a2 = ad(9, now - 2 * day, now - day), late = ad(7, now - 1, now),
             gone = ad(8, now - day, now - 1), open = ad(5, now - day, std::nullopt), again = ad(8, now, now + 1);
  ConsoleCapture console;
  // The blocks come back in the order given, and a block that finds no advertisement stays in the
  // list with its ad unset.
  const auto blocks = AdsManager::attachAds({gone, a1, a2, open, again}, {block(7), block(9), block(std::nullopt),
                                                                           block(8), block(5), block(5)});
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_EQ(blocks[0]->ad, a1);
  EXPECT_FALSE(blocks[1]->ad);  // its window ended yesterday
  EXPECT_FALSE(blocks[2]->ad);
  EXPECT_EQ(blocks[3]->ad, again);  // the first of id 8 is over, the second runs
  EXPECT_FALSE(blocks[4]->ad);
  // The missing window is noticed only after the id has matched: blocks 7, 9 and 8 log nothing
  // about "open", while the two blocks naming 5 log one line each.
  EXPECT_EQ(console.count("Ad has no time frame available. Will skip it!"), 2u);  // once per block naming it
  // An end equal to now still counts.
  EXPECT_EQ(AdsManager::attachAds({late}, {block(7)}).front()->ad, late);
  EXPECT_FALSE(AdsManager::attachAds({}, {block(7)}).front()->ad);
  platform::base::Clock::setCurrent(nullptr);
}

TEST_F(NewerApisTest, TheAdsStoreJoinsBlocksAndAdsAndCompletesOnce) {
  // The content ids come from the simulator's own catalogue, so that they match the ids its blocks
  // refer to.
  const std::string first = sim::FilmCatalogue::films().at(0).media.front().id;
  const std::string second = sim::FilmCatalogue::films().at(1).media.front().id;
  const auto store = std::make_shared<AdsStore>(controller_);
  Calls<Result<AdBlocks>> all;
  store->fetchAdBlocks(all.sink());
  settle(all);
  const auto& joined = std::get<0>(all.values.front());
  ASSERT_TRUE(joined.isSuccess()) << joined.error()->localizedDescription();
  EXPECT_FALSE(all.onMain.front());
  // Blocks whose advertisement is over or was never named still count, so the join returns all
  // five and leaves it to the caller to skip those without an ad.
  ASSERT_EQ(joined.value().size(), 5u);
  ASSERT_TRUE(joined.value()[0]->ad);
  EXPECT_EQ(joined.value()[0]->ad->id, 7);
  EXPECT_FALSE(joined.value()[0]->ad->isSkippable);
  EXPECT_EQ(joined.value()[0]->ad->mediaResourceUrl(), "http://127.0.0.1:" + std::to_string(port_) + "/streams/ads/7/index.m3u8");
  EXPECT_FALSE(joined.value()[1]->ad);  // clip 9's window is over
  EXPECT_FALSE(joined.value()[2]->ad);  // a banner names no clip
  EXPECT_FALSE(joined.value()[3]->contentIds);
  ASSERT_TRUE(joined.value()[4]->ad);
  EXPECT_TRUE(joined.value()[4]->ad->isSkippable);

  // The module's narrowing: by exact content media id.
  struct Narrow {
    std::vector<std::string> ids;
    std::vector<std::int64_t> blocks;
  };
  // A block is kept when one of its content ids equals one of those asked for. The first film's id
  // leaves blocks 1, 2 and 5, the second's 1 and 5, and the unknown "nope" changes nothing. The
  // first three characters of an id match no block, so a prefix is not enough.
  for (const auto& n : {Narrow{{first}, {1, 2, 5}}, Narrow{{second, "nope"}, {1, 5}}, Narrow{{first.substr(0, 3)}, {}}}) {
    Calls<Result<AdBlocks>> narrowed;
    AdsApi(store).adBlocksForContentIds(n.ids, narrowed.sink());
    settle(narrowed);
    const auto& result = std::get<0>(narrowed.values.front());
    ASSERT_TRUE(result.isSuccess());
    std::vector<std::int64_t> ids;
    // A block without an id would show up as -1 and fail the comparison instead of going
    // unnoticed.
    for (const auto& b : result.value()) ids.push_back(b->id.value_or(-1));
    EXPECT_EQ(ids, n.blocks);
  }
}

TEST_F(NewerApisTest, AFailingAdsRequestIsReportedOnce) {
  struct Case {
    const char* route;
    sim::Fault fault;
    std::string error;
    // How many requests for the advertisements themselves may reach the middleware; it tells a
    // failure that stops the join early from one found at its end.
    std::size_t adsSent;
  };
  const std::vector<Case> cases = {
      // A failed blocks request is reported once; the ads would change nothing and are not asked.
      {"ADS_BLOCKS_URL", sim::Fault::withStatus(500), "Unexpected status code: 500", 0},
      {"ADS_URL", sim::Fault::withStatus(503), "Unexpected status code: 503", 1},
      {"ADS_BLOCKS_URL", sim::Fault::malformedBody(), "Ads or AdBlocks are missing.", 1},
      {"ADS_URL", sim::Fault::malformedBody(), "Ads or AdBlocks are missing.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.error);
    sim_.clearFaults();
    sim_.clearRequests();
    sim_.addFault("GET", c.route, c.fault);
    Calls<Result<AdBlocks>> calls;
    // Neither the API object nor the store is kept by the test, so the pending join must report
    // its failure without the caller holding on to them.
    AdsApi(std::make_shared<AdsStore>(controller_)).adBlocksForContentIds({"10000"}, calls.sink());
    settle(calls);
    const auto& result = std::get<0>(calls.values.front());
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error()->localizedDescription(), c.error);
    // A blocks request that fails by status stops the join before the second request. A malformed
    // blocks body is still a successful answer, so the advertisements are fetched and the error
    // comes only when the two are joined. Since settle has drained the queue, a late request would
    // be counted here too.
    EXPECT_EQ(sim_.requestsTo("ADS_URL").size(), c.adsSent);
  }
}

}  // namespace
}  // namespace lumidor::testing
