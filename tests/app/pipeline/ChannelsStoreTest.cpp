// The newer road's channel list against the simulated middleware: the order
// of the three channel requests, the shortest max-age, changes and hidden
// marks attached, one report per fetch, categories merged with the user's
// own; the builder's three filters, the provider serving stored entities
// while their expiry lies ahead on the manual clock, and the channels API's
// device filter and grouping.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/base/Console.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PipelineTestSupport.h"
#include "core/KOLCoreDataStack.h"
#include "pipeline/ChannelsApi.h"
#include "pipeline/ChannelsDataProvider.h"
#include "platform/base/Clock.h"
#include "platform/records/ManagedObjectContext.h"
#include "middleware/signin/KLDeviceManager.h"
#include "pipeline/ChannelsStore.h"
#include "pipeline/NetworkController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/Fault.h"

namespace lumidor {
namespace {

using testing::MiddlewareTest;

// Collects the reports of one call; counts them so a second one shows.
template <class R>
struct Reports {
  // Guards results and onMain together, because a report can arrive on another thread while the
  // test polls count() from its own.
  std::mutex mutex;
  std::vector<R> results;
  // Once a report has come in off the main thread this stays false, since add() only ever ands
  // into it. One look at the end therefore covers every report.
  bool onMain = true;
  void add(R result) {
    std::lock_guard lock(mutex);
    onMain = onMain && platform::dispatch::isMainThread();
    results.push_back(std::move(result));
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return results.size();
  }
};

// Turns the asynchronous calls of the stores into blocking ones: each helper starts a call, runs
// the main loop until a report is in and hands the first report back. The requests go to the
// simulator sim_ of the base fixture, where the tests plant faults and read back what was sent.
class ChannelsStoreTest : public MiddlewareTest {
 protected:
  using ChannelsResult = Result<ResourceResponse<ChannelResponseDataList>>;

  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    userData_ = KolvaneSdk::UserData{"1001", "1", "device-1", platform::base::Any(18), "en"};
  }

  ChannelsResult fetchChannels(std::optional<KolvaneSdk::UserData> userData) {
    // Shared with the callback by value, so a second or late report still finds a live object
    // after this helper has returned.
    auto reports = std::make_shared<Reports<ChannelsResult>>();
    // The store is a temporary that is gone at the end of this statement, long before the last
    // answer. The fetch has to keep alive whatever its later steps need.
    ChannelsStore(controller_, std::move(userData)).fetchChannelsWithExpiration([reports](ChannelsResult result) {
      reports->add(std::move(result));
    });
    EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return reports->count() > 0; }, 20));
    // Every request of the fetch has finished before the report (or the
    // report came early, on a failure): let the rest run, then count again.
    platform::dispatch::runMainUntil([&] { return controller_->queue().operationCount() == 0; }, 20);
    // Counted only after the queue has drained. Checked straight after the first wait, a second
    // report from a request still running would be missed.
    EXPECT_EQ(reports->count(), 1u) << "a fetch reports once";
    return reports->results.front();
  }

  Result<ChannelCategories> fetchCategories() {
    auto reports = std::make_shared<Reports<Result<ChannelCategories>>>();
    ChannelsCategories(controller_).fetchCategories([reports](Result<ChannelCategories> result) {
      reports->add(std::move(result));
    });
    EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return reports->count() > 0; }, 20));
    // Only this helper checks the thread. fetchChannels leaves open where its report arrives, so a
    // test must not take the main thread for granted there.
    EXPECT_TRUE(reports->onMain) << "categories are reported on the main queue";
    return reports->results.front();
  }

  // The routes of the channel and category requests, in the order they came.
  std::vector<std::string> routesInOrder() {
    // A route is kept when its name contains one of the two words:
    // USER_PARENTAL_HIDDEN_CHANNELS_URL passes by CHANNEL, USER_CATEGORIES_LIST_URL by CATEGORIES.
    // Requests to other routes, such as those of signing in, do not disturb the comparison of the
    // order.
    std::vector<std::string> routes;
    for (const auto& request : sim_.requests()) {
      const auto& r = request.route;
      if (r.find("CHANNEL") != std::string::npos || r.find("CATEGORIES") != std::string::npos) routes.push_back(r);
    }
    return routes;
  }

  std::shared_ptr<NetworkController> controller_ = std::make_shared<NetworkController>();
  std::optional<KolvaneSdk::UserData> userData_;
};

// The missing user data has to be noticed before the first request: the error is made by the
// client itself, and the empty route list shows that not even the channel list, which names no
// user in its route, was asked for.
TEST_F(ChannelsStoreTest, WithoutUserDataNothingIsSent) {
  auto result = fetchChannels(std::nullopt);
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error()->domain(), "kol");
  EXPECT_EQ(result.error()->localizedDescription(), "No targetUserId available! Can't make channels/hidden request!");
  EXPECT_TRUE(routesInOrder().empty());
}

TEST_F(ChannelsStoreTest, HiddenThenListThenChangesWithTheShortestMaxAge) {
  sim_.setMaxAge("CHANNELS_LIST_URL", 900);
  sim_.setMaxAge("USER_CHANNELS_LIST_URL", 300);
  // This test fetches twice, and the hidden marks are wanted both times, hence everyTime(). A
  // fault without it is used up by one request, as the one planted further down for the second
  // fetch.
  sim_.addFault("GET", "USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}",
                sim::Fault::withStatus(200, R"({"list":[102,105]})", "application/json").everyTime());
  auto result = fetchChannels(userData_);
  ASSERT_TRUE(result.isSuccess()) << result.error()->localizedDescription();
  // The candidates are 900 from the list and 300 from the user's changes. The planted hidden
  // answer carries no max-age and must not count as 0, or the result would be 0.
  EXPECT_EQ(result.value().maxAge, 300) << "the shortest max-age of the answers";
  EXPECT_EQ(routesInOrder(), (std::vector<std::string>{"USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}",
                                                      "CHANNELS_LIST_URL", "USER_CHANNELS_LIST_URL"}));
  const auto query = sim_.requestsTo("CHANNELS_LIST_URL").front().queryParams();
  EXPECT_EQ(testing::valueOf(query, "page_size"), "500");
  EXPECT_EQ(testing::valueOf(query, "channel_type"), "all");

  // Gives back a null pointer for an id that is not in the list, so a test can tell a missing
  // channel from one without changes.
  auto find = [](const ChannelResponseDataList& channels, std::int64_t id) {
    auto it = std::find_if(channels.begin(), channels.end(), [id](const auto& c) { return c->id == id; });
    return it == channels.end() ? nullptr : *it;
  };
  const auto& channels = result.value().resource;
  ASSERT_GT(channels.size(), 10u);
  // Both halves are asserted, the channel and its changes, because the next line dereferences
  // both.
  ASSERT_TRUE(find(channels, 101) && find(channels, 101)->userChanges);
  EXPECT_EQ(find(channels, 101)->userChanges->channelId.intValue(), 101);
  EXPECT_TRUE(find(channels, 102)->isHidden);
  EXPECT_TRUE(find(channels, 105)->isHidden);
  EXPECT_FALSE(find(channels, 101)->isHidden);

  // Two changes of one channel: the later one counts; a channel without one
  // gets none. Answers without a max-age add nothing.
  sim_.addFault("GET", "USER_CHANNELS_LIST_URL",
                sim::Fault::withStatus(
                    200, R"({"list":[{"id":101,"audioLanguage":"de"},{"id":101,"audioLanguage":"en"}]})",
                    "application/json"));
  auto again = fetchChannels(userData_);
  ASSERT_TRUE(again.isSuccess());
  // The planted answer took the place of the one dated 300, so the list's 900 is the only max-age
  // left.
  EXPECT_EQ(again.value().maxAge, 900);
  EXPECT_EQ(find(again.value().resource, 101)->userChanges->audioLanguage, "en");
  EXPECT_FALSE(find(again.value().resource, 103)->userChanges);
}

// Shows which of the three answers a fetch can do without. An error status fails the fetch
// whichever request it hits, while an unreadable body is fatal only for the channel list;
// unreadable hidden marks or changes are treated as if there were none.
TEST_F(ChannelsStoreTest, FailuresAndUnreadableAnswers) {
  struct Case {
    const char* name;
    const char* route;
    sim::Fault fault;
    bool success;
    std::string error;  // a failure's domain
  };
  // The domains are compared with their case, and the case tells the sources apart: "kolvane"
  // comes with a failed request, "KOL" with a list that could not be read, and the "kol" of the
  // test above with missing user data.
  const std::vector<Case> cases = {
      {"hidden fails", "USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}", sim::Fault::withStatus(500), false, "kolvane"},
      {"hidden unreadable", "USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}", sim::Fault::malformedBody(), true, ""},
      {"list fails", "CHANNELS_LIST_URL", sim::Fault::withStatus(503), false, "kolvane"},
      {"list unreadable", "CHANNELS_LIST_URL", sim::Fault::malformedBody(), false, "KOL"},
      {"changes fail", "USER_CHANNELS_LIST_URL", sim::Fault::withStatus(500), false, "kolvane"},
      {"changes unreadable", "USER_CHANNELS_LIST_URL", sim::Fault::malformedBody(), true, ""},
  };
  for (const auto& c : cases) {
    // Each row starts with no faults and an empty request log. Without the second, the count of
    // three at the end of the loop would also include the requests of signing in and of earlier
    // rows.
    sim_.clearFaults();
    sim_.clearRequests();
    sim_.addFault("GET", c.route, c.fault);
    auto result = fetchChannels(userData_);
    EXPECT_EQ(result.isSuccess(), c.success) << c.name;
    if (result.isFailure()) {
      EXPECT_EQ(result.error()->domain(), c.error) << c.name;
      if (c.error == "KOL") {
        // The domain alone does not say what was missing, so the label in userInfo is checked for
        // the one row that has it.
        EXPECT_EQ(result.error()->userInfo()["NSURLLocalizedLabel"], platform::base::Any("No channels present"));
      }
    } else {
      // A tolerated answer must not cost the caller the channels: the list still arrives, just
      // without the marks or changes.
      EXPECT_FALSE(result.value().resource.empty()) << c.name;
      EXPECT_EQ(result.value().maxAge, 0) << c.name << ": no answer had a max-age";
    }
    // Holds for the first row too, where the very first request fails: the failure does not cancel
    // the two after it. The count is final because fetchChannels waits until the queue is empty.
    EXPECT_EQ(sim_.requests().size(), 3u) << c.name << ": the later steps still run";
  }
}

// A change travels wholly in the query of a PUT with an empty body. A status of 500 has to come
// back as a failure, not as a success holding false.
TEST_F(ChannelsStoreTest, ChangeSendsAPutWithTheLanguages) {
  auto reports = std::make_shared<Reports<Result<bool>>>();
  ChannelsStore(controller_, userData_).changeChannel("101", "device-1", std::nullopt, "slv",
                                                       [reports](Result<bool> r) { reports->add(std::move(r)); });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return reports->count() > 0; }, 20));
  ASSERT_TRUE(reports->results.front().isSuccess());
  EXPECT_TRUE(reports->results.front().value());
  auto sent = sim_.requestsTo("USER_CHANNEL_CHANGES_URL");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.front().method, "PUT");
  EXPECT_EQ(sent.front().body, "");
  const auto query = sent.front().queryParams();
  // The audio language was passed as nullopt and reads back as empty, while the given subtitle
  // language arrives as it was written.
  EXPECT_EQ(testing::valueOf(query, "audio_language"), "");
  EXPECT_EQ(testing::valueOf(query, "subtitle_language"), "slv");
  EXPECT_EQ(testing::valueOf(query, "device_uid"), "device-1");

  // Planted only after the first request was checked, and for PUT alone, so it meets just the
  // second change.
  sim_.addFault("PUT", "USER_CHANNEL_CHANGES_URL", sim::Fault::withStatus(500));
  auto failed = std::make_shared<Reports<Result<bool>>>();
  ChannelsStore(controller_, userData_).changeChannel("101", "device-1", "en", "en",
                                                       [failed](Result<bool> r) { failed->add(std::move(r)); });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return failed->count() > 0; }, 20));
  EXPECT_TRUE(failed->results.front().isFailure());
}

// The user's entry for id 2 is laid over the first operator category with that id; the entry for
// 77 matches nothing and is dropped. Three operator categories therefore stay three, in the
// operator's order.
TEST_F(ChannelsStoreTest, CategoriesMergeTheUsersNameAndChannels) {
  sim_.addFault("GET", "CATEGORIES_LIST_URL",
                sim::Fault::withStatus(200, R"([{"id":1,"name":"All","type":"ALL","channelIds":[101,102]},
                                                {"id":2,"name":"Favourites","type":"FAVORITES","channelIds":[]},
                                                {"id":2,"name":"Second of two","channelIds":[]}])",
                                       "application/json"));
  sim_.addFault("GET", "USER_CATEGORIES_LIST_URL",
                sim::Fault::withStatus(200, R"([{"id":2,"channelIds":[105,101]},{"id":77,"name":"Nobody's","channelIds":[1]}])",
                                       "application/json"));
  auto result = fetchCategories();
  ASSERT_TRUE(result.isSuccess());
  const auto& categories = result.value();
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(categories[0]->name, "All");
  // The user's order, 105 before 101, is kept and not sorted, and it replaces the operator's empty
  // list.
  EXPECT_EQ(categories[1]->channelIds, std::optional(std::vector<std::int64_t>{105, 101}));
  EXPECT_FALSE(categories[1]->name) << "an absent user name replaces the operator's";
  EXPECT_EQ(categories[2]->name, "Second of two") << "only the first category of the id takes the user's";
  EXPECT_EQ(routesInOrder(), (std::vector<std::string>{"CATEGORIES_LIST_URL", "USER_CATEGORIES_LIST_URL"}));
}

// Three rounds on one controller: an error status for the user's part, an unreadable operator
// list, and no fault at all. Half a result is never reported as a success.
TEST_F(ChannelsStoreTest, CategoriesFailuresWinOverWhatArrived) {
  sim_.addFault("GET", "USER_CATEGORIES_LIST_URL", sim::Fault::withStatus(500));
  auto failed = fetchCategories();
  ASSERT_TRUE(failed.isFailure()) << "the user categories failed after the categories arrived";
  EXPECT_EQ(failed.error()->domain(), "kolvane");

  sim_.clearFaults();
  sim_.addFault("GET", "CATEGORIES_LIST_URL", sim::Fault::malformedBody());
  auto none = fetchCategories();
  ASSERT_TRUE(none.isFailure());
  // An unreadable operator list yields an error made by the client, whose domain is written with a
  // capital K, unlike that of the failed request above.
  EXPECT_EQ(none.error()->domain(), "Kolvane");
  EXPECT_EQ(none.error()->localizedDescription(), "Could not get channels categories");

  sim_.clearFaults();
  // The same controller works again once the faults are gone, so neither failure left the queue
  // stuck.
  auto real = fetchCategories();
  ASSERT_TRUE(real.isSuccess());
  EXPECT_FALSE(real.value().empty());
}

// ==== the channel list built, stored and served, and the channels API ====


template <class R>
std::shared_ptr<R> parsedRecord(const std::string& text) {
  // The text has to be valid JSON, because the result of the parse is dereferenced unchecked.
  // Fields absent from the text stay as the record's constructor left them.
  auto out = std::make_shared<R>();
  out->parse(*JSON::parse(text));
  return out;
}

// Stores answering fixed lists on a global queue, as a request's thread would.
struct FakeProducts : ProductsStoreProtocol {
  // What the fake answers is read when the answer is made, on the global queue, and not when it
  // was asked for. Tests therefore change products, maxAge and fail between loads, not during one.
  ProductList products;
  double maxAge = 600;
  bool fail = false;
  // Runs on the global queue just before the answer goes out, which lets a test slip something in
  // while a load is under way.
  std::function<void()> beforeAnswer;
  // Runs inside the call itself, before anything is dispatched, so a hook that blocks here holds
  // up the loading thread.
  std::function<void()> whenAsked;  // on the asking thread
  // Mutable because the fetch is const, atomic because loads may ask from different threads.
  mutable std::atomic<int> calls{0};
  // These two record a test failure and never call back: a list fetched without its max-age would
  // leave the provider unable to work out an expiry.
  void fetchProducts(std::function<void(Result<ProductList>)>) const override { ADD_FAILURE() << "the channel list dates its products"; }
  void fetchMostPurchasedProducts(std::function<void(Result<ProductList>)>) const override { ADD_FAILURE() << "not asked"; }
  void fetchProductsWithExpiration(std::function<void(Result<ResourceResponse<ProductList>>)> done) const override {
    ++calls;
    if (whenAsked) whenAsked();
    platform::dispatch::global()->async([this, done] {
      if (beforeAnswer) beforeAnswer();
      if (fail) return done(Result<ResourceResponse<ProductList>>::failure(platform::base::Error::make("kol", -1, "no")));
      done(Result<ResourceResponse<ProductList>>::success({products, maxAge}));
    });
  }
};
struct FakeSubscriptions : SubscriptionsStoreProtocol {
  SubscriptionList subscriptions;
  // Longer than the products' 600, so this fake does not decide the expiry.
  double maxAge = 1200;
  void fetchSubscriptionsWithExpiration(
      std::function<void(Result<ResourceResponse<SubscriptionList>>)> done) const override {
    platform::dispatch::global()->async(
        [this, done] { done(Result<ResourceResponse<SubscriptionList>>::success({subscriptions, maxAge})); });
  }
};

std::vector<std::int64_t> idsOf(const std::vector<ChannelPtr>& channels) {
  std::vector<std::int64_t> ids;
  // A channel without an id shows as -1 instead of being left out, so the comparison of the lists
  // fails visibly. None of the tests uses -1 as an id.
  for (const auto& channel : channels) ids.push_back(channel->id().value_or(-1));
  return ids;
}

TEST(ChannelsBuilder, SubscriptionsThenProductsThenChannelsGroupedByProduct) {
  KOLCoreDataStack stack;
  ChannelBuildItems items;
  // Active is what the subscriptions store's merge marks.
  auto active = parsedRecord<Subscription>(R"({"id":"s1","isPrivate":true})");
  active->setIsActive(true);
  items.subscriptions = {active,
                         parsedRecord<Subscription>(R"({"id":"s2","isActive":false,"isPrivate":true})"),
                         parsedRecord<Subscription>(R"({"id":"s3","isActive":false,"isPrivate":false})")};
  // pC is let in by s3 alone, which is inactive but not private; its other subscription "x" is
  // unknown and does no harm. pB has only s2, private and inactive, and stays out.
  items.products = {
      parsedRecord<Product>(R"({"id":"pA","type":"live","items":[{"id":"104"},{"id":"101"}],"purchaseInfo":[{"subscriptionId":"s1"}]})"),
      parsedRecord<Product>(R"({"id":"pB","type":"live","items":[{"id":"103"}],"purchaseInfo":[{"subscriptionId":"s2"}]})"),
      parsedRecord<Product>(R"({"id":"pC","type":"live","items":[{"id":"101"},{"id":"102"},{"id":"0105"}],"purchaseInfo":[{"subscriptionId":"x"},{"subscriptionId":"s3"}]})"),
      parsedRecord<Product>(R"({"id":"pD","type":"live","items":[{"id":"106"}]})"),
  };
  for (int id = 101; id <= 106; ++id) {
    items.channels.push_back(parsedRecord<ChannelResponseData>(R"({"id":)" + std::to_string(id) + "}"));
  }
  // A null entry must be passed over, and the repeated 101 after it must not give a second object.
  items.channels.push_back(nullptr);
  items.channels.push_back(items.channels[0]);  // one channel listed twice
  auto channels = ChannelsBuilder(items, stack.context()).managedObjects();
  // pA's channels in channel-list order, then pC's not yet listed; 103 only
  // in a private inactive subscription, 105 named "0105", 106 in a product
  // sold nowhere; 101 once.
  EXPECT_EQ(idsOf(channels), (std::vector<std::int64_t>{101, 104, 102}));
  // Holds for 102 as well, although the only subscription that lets it in, s3, is not active.
  for (const auto& channel : channels) EXPECT_EQ(channel->isPurchased(), true);
  EXPECT_TRUE(channels.front()->isInserted()) << "built, not saved";
}

// Item ids are compared as text with the channel's id written in plain decimal, not turned into
// numbers first. A numeric comparison would accept "07" or "+7" as 7, and one that overflows would
// wrap 2^64 + 7 round to 7.
TEST(ChannelsBuilder, AnItemIdNamesTheChannelWhoseIdIsWrittenSo) {
  KOLCoreDataStack stack;
  ChannelBuildItems items;
  auto active = parsedRecord<Subscription>(R"({"id":"s1","isPrivate":true})");
  active->setIsActive(true);
  items.subscriptions = {active};
  // Other writings of 7 and 8, and 2^64 + 7, name no channel.
  items.products = {parsedRecord<Product>(
      R"({"id":"p","type":"live","items":[{"id":"+7"},{"id":"07"},{"id":" 7"},{"id":"18446744073709551623"},)"
      R"({"id":"8x"},{"id":"-0"},{"id":"0"},{"id":"-5"}],"purchaseInfo":[{"subscriptionId":"s1"}]})")};
  for (const char* id : {"7", "0", "-5", "8"}) {
    items.channels.push_back(parsedRecord<ChannelResponseData>(std::string(R"({"id":)") + id + "}"));
  }
  auto channels = ChannelsBuilder(items, stack.context()).managedObjects();
  // Channel 0 is found by "0" and not by "-0", and -5 by "-5". 7 and 8 go unnamed, as "8x" is no
  // writing of 8.
  EXPECT_EQ(idsOf(channels), (std::vector<std::int64_t>{0, -5}));
}

// Runs the provider with the real channel store against the simulator, while products and
// subscriptions come from the fakes and time from a manual clock. The cache store, the builder and
// the expiry are thus exercised together, and a test decides when a stored list runs out.
class ChannelsDataProviderTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    clock_ = std::make_shared<platform::base::ManualClock>();
    // The clock is set for the whole process, not for this fixture alone. TearDown has to take it
    // back, or later tests would run on a clock that stands still.
    platform::base::Clock::setCurrent(clock_);
    // Together with the fakes' 600 and 1200 the max-ages are 900, 300, 3600, 600 and 1200, so a
    // stored list lasts 300 seconds unless a test changes one.
    sim_.setMaxAge("CHANNELS_LIST_URL", 900);
    sim_.setMaxAge("USER_CHANNELS_LIST_URL", 300);
    sim_.setMaxAge("USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}", 3600);
    subscriptions_->subscriptions = {parsedRecord<Subscription>(R"({"id":"1","isActive":true,"isPrivate":false})")};
    // The line-up: every channel of the catalogue.
    std::string items;
    // Writes the items 101 to 420, a comma before each but the first. These 320 ids are the count
    // the tests below expect.
    for (int id = 101; id < 101 + 320; ++id) items += (items.empty() ? "" : ",") + std::string(R"({"id":")") + std::to_string(id) + "\"}";
    // The on-demand product names channel 101 again. The expected count stays 320, so it must not
    // add a second 101.
    products_->products = {parsedRecord<Product>(R"({"id":"live","type":"live","items":[)" + items +
                                           R"(],"purchaseInfo":[{"subscriptionId":"1"}]})"),
                           parsedRecord<Product>(R"({"id":"film","type":"on-demand","items":[{"id":"101"}],"purchaseInfo":[{"subscriptionId":"1"}]})")};
  }
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  // Makes a new provider and collector at every call, all on the context of stack_. A second load
  // that sends no request can then only have been served from the store, not from something the
  // first provider remembered.
  std::shared_ptr<ChannelsDataProvider> provider() {
    auto collector = ChannelsNetworkDataCollector::initWithStores(
        std::make_shared<ChannelsStore>(controller_, KolvaneSdk::UserData{"1001", "1", "device-1", platform::base::Any(18), "en"}),
        products_, subscriptions_);
    return std::make_shared<ChannelsDataProvider>(std::make_shared<CachedDataStore<Channel>>(stack_.context()), collector);
  }
  ChannelsApi api() {
    return ChannelsApi(provider(), std::make_shared<ChannelsCategories>(controller_));
  }

  std::optional<std::vector<ChannelPtr>> load(const std::shared_ptr<ChannelsDataProvider>& p) {
    // The outer optional says whether the provider has answered, the inner one whether it had
    // channels. With a single optional, an answer of "nothing" would look like no answer and the
    // wait would run out.
    auto state = std::make_shared<std::pair<std::mutex, std::optional<std::optional<std::vector<ChannelPtr>>>>>();
    p->loadChannels([state](std::optional<std::vector<ChannelPtr>> channels) {
      std::lock_guard lock(state->first);
      state->second = std::move(channels);
    });
    EXPECT_TRUE(platform::dispatch::runMainUntil([&] {
      std::lock_guard lock(state->first);
      return state->second.has_value();
    }, 30));
    std::lock_guard lock(state->first);
    // A load that never answered also comes back as nullopt, but the failed expectation above has
    // already marked the test.
    return state->second.value_or(std::nullopt);
  }
  std::size_t storedChannels() {
    KOLCoreDataStack other;  // what was saved, as another stack reads it
    // Having nothing stored and having an empty list both count as 0; the expiry is not looked at
    // here.
    auto [stored, expiry] = CachedDataStore<Channel>(other.context()).fetch();
    return stored ? stored->size() : 0;
  }
  double now() const { return clock_->now().timeIntervalSince1970(); }

  std::shared_ptr<platform::base::ManualClock> clock_;
  KOLCoreDataStack stack_;
  std::shared_ptr<NetworkController> controller_ = std::make_shared<NetworkController>();
  std::shared_ptr<FakeProducts> products_ = std::make_shared<FakeProducts>();
  std::shared_ptr<FakeSubscriptions> subscriptions_ = std::make_shared<FakeSubscriptions>();
};

TEST_F(ChannelsDataProviderTest, StoredForTheShortestMaxAgeThenFetchedAnew) {
  auto first = load(provider());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 320u);
  EXPECT_EQ(sim_.hitCount("CHANNELS_LIST_URL"), 1u);
  EXPECT_EQ(storedChannels(), 320u) << "saved with its expiry";
  auto [stored, expiry] = CachedDataStore<Channel>(stack_.context()).fetch();
  EXPECT_DOUBLE_EQ(expiry, now() + 300) << "the user channels' 300 s is the shortest of all";

  // One second of the 300 is left, so the request count has to stay at 1.
  clock_->advance(299);
  auto cached = load(provider());
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->size(), 320u);
  EXPECT_EQ(sim_.hitCount("CHANNELS_LIST_URL"), 1u) << "a fresh list is served from the record database";

  clock_->advance(1);  // the expiry itself: no longer later than now
  auto fetched = load(provider());
  ASSERT_TRUE(fetched);
  EXPECT_EQ(sim_.hitCount("CHANNELS_LIST_URL"), 2u);
  EXPECT_EQ(storedChannels(), 320u) << "the old list was replaced, not added to";
}

// Covers both reasons for not storing a list. In either case the caller still gets all 320
// channels, and the next load must go to the network.
TEST_F(ChannelsDataProviderTest, WithoutAnExpiryOrAfterADropTheListIsHandedOnButNotStored) {
  // The console says which of the two kept the list from the store.
  std::vector<std::string> said;
  std::mutex saidMutex;
  platform::base::Console::setSink([&](std::string_view line) {
    if (line.find("Not caching Channels") == std::string_view::npos) return;
    std::lock_guard lock(saidMutex);
    said.emplace_back(line);
  });
  // Declared after the strings and the mutex the sink refers to, so it is destroyed before them.
  // The sink is then gone even when an assertion leaves the test early.
  struct Unsink {
    ~Unsink() { platform::base::Console::setSink({}); }
  } unsink;
  const auto lastSaid = [&] {
    std::lock_guard lock(saidMutex);
    return said.empty() ? std::string() : said.back();
  };
  // A 0 from the products means no expiry for the whole list, although the other answers still
  // carry positive max-ages. Taking the shortest of the rest would store it for 300 seconds.
  products_->maxAge = 0;
  auto uncached = load(provider());
  EXPECT_EQ(lastSaid(), "[ChannelsDataProvider] Not caching Channels - no Expiration given.");
  ASSERT_TRUE(uncached);
  EXPECT_EQ(uncached->size(), 320u);
  EXPECT_EQ(storedChannels(), 0u);
  load(provider());
  EXPECT_EQ(sim_.hitCount("CHANNELS_LIST_URL"), 2u) << "nothing stored: the next load fetches again";

  // The stored channels are dropped while a load is fetching: what it
  // fetched before the drop is handed on, never stored as fresh.
  products_->maxAge = 600;
  // The drop falls after the load has begun and before its products arrive, so the provider has to
  // notice that something changed between its start and its store.
  products_->beforeAnswer = [] { ChannelsDataProvider::channelsInvalidated(); };
  auto raced = load(provider());
  ASSERT_TRUE(raced);
  EXPECT_EQ(raced->size(), 320u);
  EXPECT_EQ(storedChannels(), 0u);
  EXPECT_EQ(lastSaid(), "[ChannelsDataProvider] Not caching Channels - the stored channels were dropped while they loaded.");
  products_->beforeAnswer = nullptr;
  load(provider());
  // Two uncached loads, the raced one and this one make four requests. This load is stored again,
  // so the drop spoiled only the load it fell into.
  EXPECT_EQ(sim_.hitCount("CHANNELS_LIST_URL"), 4u);
  EXPECT_EQ(storedChannels(), 320u);
}

// A list stored with an expiry still ahead is dropped by a push; the next
// list comes with no expiry: the expiry left from the earlier list must not
// make the new one fresh, so the load after fetches again.
TEST_F(ChannelsDataProviderTest, AListWithoutAnExpiryIsNotDatedByTheEarlierListsExpiry) {
  ASSERT_TRUE(load(provider()));
  ASSERT_EQ(storedChannels(), 320u);
  // The push's drop, as the SDK makes it: the entities go, their expiry record stays.
  ChannelsDataProvider::channelsInvalidated();
  CachedDataStore<Channel>(stack_.context()).clear();
  products_->maxAge = 0;
  auto uncached = load(provider());
  ASSERT_TRUE(uncached);
  EXPECT_EQ(uncached->size(), 320u);
  EXPECT_EQ(sim_.hitCount("CHANNELS_LIST_URL"), 2u);
  // The earlier expiry record still has 290 seconds to run. Were it applied to the list just
  // handed on, this load would be served without a third request.
  clock_->advance(10);  // well before the earlier list's 300 s were out
  ASSERT_TRUE(load(provider()));
  EXPECT_EQ(sim_.hitCount("CHANNELS_LIST_URL"), 3u) << "a list without an expiry was served as fresh";
}

// A provider made without a cache store still builds the channels it
// fetched, and stores none.
TEST_F(ChannelsDataProviderTest, WithoutACacheStoreTheBuiltChannelsAreHandedOnUnstored) {
  auto collector = ChannelsNetworkDataCollector::initWithStores(
      std::make_shared<ChannelsStore>(controller_, KolvaneSdk::UserData{"1001", "1", "device-1", platform::base::Any(18), "en"}),
      products_, subscriptions_);
  // With no cache store there is no context from one to build in, yet the channels still have to
  // come out as usable objects with their ids.
  auto storeless = std::make_shared<ChannelsDataProvider>(nullptr, collector);
  auto channels = load(storeless);
  ASSERT_TRUE(channels);
  ASSERT_EQ(channels->size(), 320u);
  EXPECT_EQ(channels->front()->id(), std::optional<std::int64_t>(101));
  EXPECT_EQ(storedChannels(), 0u);
  ASSERT_TRUE(load(storeless));
  EXPECT_EQ(sim_.hitCount("CHANNELS_LIST_URL"), 2u) << "nothing stored: each load fetches";
}

// Fails first the products and then the channel list: one missing part is enough to give no
// channels at all. The 301 seconds take the stored list past its 300, so the load really fetches.
TEST_F(ChannelsDataProviderTest, AFailedListGivesNothingAndLeavesNothingStored) {
  load(provider());
  ASSERT_EQ(storedChannels(), 320u);
  clock_->advance(301);
  products_->fail = true;
  EXPECT_FALSE(load(provider()));
  EXPECT_EQ(storedChannels(), 0u) << "the cache is emptied before the fetch";

  products_->fail = false;
  sim_.addFault("GET", "CHANNELS_LIST_URL", sim::Fault::withStatus(500));
  EXPECT_FALSE(load(provider()));
}

// The old list is deleted while the new one is fetched. Called off the main
// queue, the delete may still run when the lists come in: what follows
// waits for it, so a failed fetch has left nothing stored by the time the
// caller hears of it (and a built list is never deleted after the build).
TEST_F(ChannelsDataProviderTest, ALoadOffTheMainQueueAnswersOnlyOnceTheOldListIsDeleted) {
  load(provider());
  ASSERT_EQ(storedChannels(), 320u);
  clock_->advance(301);
  sim_.addFault("GET", "CHANNELS_LIST_URL", sim::Fault::withStatus(500));

  // The context is held busy from the moment the lists are asked for until
  // the middleware answered the failing request, so the loading thread's
  // delete waits while the failure comes back.
  std::mutex mutex;
  // Carries two signals under one mutex: holding says the context is occupied, release lets it go
  // again.
  std::condition_variable wake;
  bool holding = false;
  bool release = false;
  products_->whenAsked = [&] {
    platform::dispatch::global()->async([&] {
      // Occupies the context until release is set, so a delete asked of the same context has to
      // queue behind it.
      stack_.context()->performBlockAndWait([&] {
        std::unique_lock lock(mutex);
        holding = true;
        wake.notify_all();
        wake.wait(lock, [&] { return release; });
      });
    });
    std::unique_lock lock(mutex);
    // Keeps the loading thread here until the context is really occupied. Without this wait its
    // delete could get in first and the test would prove nothing.
    wake.wait(lock, [&] { return holding; });
  };
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // 999 is neither 0 nor 320, so a callback that never wrote its count cannot pass for an emptied
  // store.
  auto storedWhenAnswered = std::make_shared<std::atomic<std::size_t>>(999);
  auto p = provider();
  platform::dispatch::global()->async([this, p, answered, storedWhenAnswered] {
    // The callback counts the stored channels before it raises answered, so the main thread finds
    // the count in place once it sees the flag.
    p->loadChannels([this, answered, storedWhenAnswered](std::optional<std::vector<ChannelPtr>> channels) {
      EXPECT_FALSE(channels);
      *storedWhenAnswered = storedChannels();
      *answered = true;
    });
  });
  // The first request belongs to the load that filled the store, so the failing one is the second.
  // Its status has to be there as well, since a request still on its way would not give the wanted
  // order.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] {
    auto asked = sim_.requestsTo("CHANNELS_LIST_URL");
    return asked.size() >= 2 && asked.back().status == 500;
  }, 30));
  {
    std::lock_guard lock(mutex);
    // Set under the mutex, so that the waiting thread cannot check the flag, miss the change and
    // then sleep through the notification.
    release = true;
  }
  wake.notify_all();
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return answered->load(); }, 30));
  // The hook refers to locals of this test by reference and must not outlive them.
  products_->whenAsked = nullptr;
  EXPECT_EQ(storedWhenAnswered->load(), 0u) << "the old list was gone when the caller heard of the failure";
}

// Uses two separate providers, so the waiting has to work across them and not merely within one
// object.
TEST_F(ChannelsDataProviderTest, LoadsAtOnceFetchOnceAndStoreOneList) {
  auto a = provider();
  auto b = provider();
  std::atomic<int> done{0};
  std::vector<std::size_t> sizes(2);
  // Each callback writes its own element and only then raises done, so both sizes are in place
  // when the count reaches 2.
  a->loadChannels([&](std::optional<std::vector<ChannelPtr>> c) { sizes[0] = c ? c->size() : 0; ++done; });
  b->loadChannels([&](std::optional<std::vector<ChannelPtr>> c) { sizes[1] = c ? c->size() : 0; ++done; });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return done == 2; }, 30));
  EXPECT_EQ(sizes, (std::vector<std::size_t>{320, 320}));
  EXPECT_EQ(products_->calls, 1) << "the second load waited and was served what the first stored";
  EXPECT_EQ(storedChannels(), 320u);
}

// Checks the three things the API adds to the provider: it answers later and on the main queue, it
// leaves out channels the device cannot play, and it lists channels category by category.
TEST_F(ChannelsDataProviderTest, ChannelsApiFiltersForTheDeviceAndGroupsByCategory) {
  auto category = [](const std::string& ids) {
    return parsedRecord<ChannelCategory>(R"({"id":1,"channelIds":[)" + ids + "]}");
  };
  struct Call {
    bool returned = false, ranAfterReturn = false, onMain = false, done = false;
    std::optional<ChannelsApi::ChannelsResult> result;
  };
  auto run = [&](const ChannelCategories& categories) {
    auto call = std::make_shared<Call>();
    api().channelsForCategories(categories, [call](ChannelsApi::ChannelsResult result) {
      // returned is set only after the call has come back, so a callback run from inside the call
      // would record false here.
      call->ranAfterReturn = call->returned;
      call->onMain = platform::dispatch::isMainThread();
      call->result = std::move(result);
      call->done = true;
    });
    call->returned = true;
    EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return call->done; }, 30));
    EXPECT_TRUE(call->ranAfterReturn && call->onMain) << "always later, on the main queue";
    // A call that was never answered turns into a failure without an error, so the assertions of
    // the test stop on it.
    return call->result.value_or(ChannelsApi::ChannelsResult::failure(nullptr));
  };

  auto none = run({});
  ASSERT_TRUE(none.isSuccess());
  EXPECT_TRUE(none.value().empty());
  EXPECT_EQ(sim_.hitCount("CHANNELS_LIST_URL"), 1u) << "the list is loaded all the same";

  // Channels whose only phone or tablet stream is not HLS are left out.
  const auto all = ChannelsDataProvider::Channels(*load(provider()));
  std::vector<std::int64_t> playable, unplayable;
  for (const auto& channel : all) {
    // Each channel goes through the filter alone, so an empty result speaks for that channel. The
    // test sorts by the filter itself and needs no fixed ids from the catalogue.
    const bool ok = !Channel::filterByMediaResources({channel}, 4, 20).empty();
    (ok ? playable : unplayable).push_back(*channel->id());
  }
  ASSERT_FALSE(unplayable.empty()) << "the catalogue has channels for set-top boxes only";
  const std::string seven = std::to_string(playable[6]);
  auto twice = run({category(std::to_string(playable[0]) + "," + seven + "," + std::to_string(unplayable[0])),
                    category(seven), parsedRecord<ChannelCategory>(R"({"id":3})")});
  ASSERT_TRUE(twice.isSuccess());
  // The first category gives playable[0] and playable[6] and loses the unplayable one, the second
  // gives playable[6] again, and the third has no channel ids and gives nothing. A channel in two
  // categories is listed twice.
  EXPECT_EQ(idsOf(twice.value()), (std::vector<std::int64_t>{playable[0], playable[6], playable[6]}));

  products_->fail = true;
  // The clock has to move as well: with the stored list still fresh, the failing products would
  // not be asked for and the call would succeed.
  clock_->advance(301);
  auto failed = run({category(seven)});
  ASSERT_TRUE(failed.isFailure());
  EXPECT_EQ(failed.error()->localizedDescription(), "Failed to fetch all Channels!");
}

}  // namespace
}  // namespace lumidor
