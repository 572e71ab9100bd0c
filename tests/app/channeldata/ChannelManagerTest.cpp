// The channel manager's cache-or-fetch steps and merged list against the
// simulated middleware: the status table of each step, two threads missing
// the cache together, lists built on a failure (answered, never kept),
// entries per profile, and the push reactions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/channeldata/ChannelTestSupport.h"
#include "channeldata/KLMosaicData.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLUserChannelInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;
using sim::Fault;

enum class Outcome {
  Fresh,         // the middleware's answer, kept for a full lifetime
  Stale,         // the expired copy, kept again for half a lifetime
  Empty10000,    // the step's empty value with error 10000, nothing kept
  RequestError,  // nothing, with the request's own error
};

struct StepCase {
  int status;
  bool expiredCopy;
  Outcome outcome;
  bool errorBody = false;  // the middleware's error object instead of "{}"
};

// One cache-or-fetch step seen through the public operation that runs it.
struct StepUnderTest {
  const char* route;
  std::string key;
  // Runs the operation; answers whether the step's part of the answer is
  // full, and nullopt when the operation answered nothing.
  std::function<std::optional<bool>(ErrorPtr* error)> run;
};

const char* nameOf(Outcome o) {
  switch (o) {
    case Outcome::Fresh: return "fresh";
    case Outcome::Stale: return "stale";
    case Outcome::Empty10000: return "empty/10000";
    case Outcome::RequestError: return "request error";
  }
  return "";
}

class ChannelManagerTest : public testing::ChannelDataTest {
 protected:
  // Pages of 100 in one walk of a channel list.
  static constexpr std::size_t kPages = (sim::ChannelCatalogue::kChannelCount + 99) / 100;

  static std::optional<bool> allChannels(ErrorPtr* error, const std::function<bool(const KLChannelManager::UserChannels&)>& full) {
    auto channels = KLChannelManager::getAllChannelsWithError(error);
    if (!channels) return std::nullopt;
    return full(*channels);
  }
  static std::optional<bool> categories(ErrorPtr* error,
                                        const std::function<bool(const KLChannelManager::Categories&)>& full) {
    auto list = KLChannelManager::getChannelCategoriesWithError(error);
    if (!list) return std::nullopt;
    return full(*list);
  }

  void runTable(const StepUnderTest& step, const std::vector<StepCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(step.route) + " " + std::to_string(c.status) + (c.expiredCopy ? " with" : " without") +
                   " an expired copy, expecting " + nameOf(c.outcome));
      // A clean start: every stored answer of earlier rows has run out.
      clock_->advance(1e7);
      cache().clearCache();
      sim_.clearFaults();
      sim_.setMaxAge(step.route, c.status == 304 ? 1000000 : -1);
      if (c.expiredCopy || c.status == 304) {
        ErrorPtr primeError;
        ASSERT_TRUE(step.run(&primeError).value_or(false));
        ASSERT_FALSE(primeError);
      }
      if (c.expiredCopy) {
        clock_->advance(kChannelListLifetime + 1);
      } else if (c.status == 304) {
        cache().removeObjectForKey(step.key, KLCacheType::CHANNEL_LIST);
        cache().removeObjectForKey(KLChannelManager::cacheKeyAllChannels(Any(1), Any(1001)), KLCacheType::CHANNEL_LIST);
      }
      if (c.status != 200 && c.status != 304) {
        sim_.addFault("GET", step.route, c.errorBody ? Fault::withStatus(c.status) : body(c.status, "{}"));
      }

      ErrorPtr error;
      const auto full = step.run(&error);
      switch (c.outcome) {
        case Outcome::Fresh:
        case Outcome::Stale:
          EXPECT_FALSE(error) << error->localizedDescription();
          EXPECT_TRUE(full.value_or(false));
          EXPECT_TRUE(hasFresh(step.key));
          clock_->advance(kChannelListLifetime / 2 + 1);
          EXPECT_EQ(hasFresh(step.key), c.outcome == Outcome::Fresh);
          break;
        case Outcome::Empty10000:
          ASSERT_TRUE(error);
          EXPECT_EQ(error->code(), 10000);
          EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data.");
          EXPECT_FALSE(full.value_or(true));
          EXPECT_FALSE(hasFresh(step.key));
          break;
        case Outcome::RequestError:
          EXPECT_FALSE(full);
          ASSERT_TRUE(error);
          EXPECT_NE(error->code(), 10000);
          EXPECT_FALSE(hasFresh(step.key));
          break;
      }
    }
    sim_.setMaxAge(step.route, -1);
  }
};

TEST_F(ChannelManagerTest, ChannelListStatusTable) {
  const StepUnderTest step{"CHANNELS_LIST_URL", "ALL-1", [](ErrorPtr* error) {
                             return allChannels(error, [](const auto& all) { return all.size() == kSoldChannels; });
                           }};
  runTable(step, {
                     {200, false, Outcome::Fresh},
                     {500, false, Outcome::Empty10000},
                     {500, true, Outcome::Stale},
                     {503, false, Outcome::Empty10000},
                     {503, true, Outcome::Stale},
                     // A 408 always leaves the request an error of its own, as does an error object.
                     {408, true, Outcome::RequestError},
                     {408, false, Outcome::RequestError},
                     {503, true, Outcome::RequestError, true},
                     {304, false, Outcome::Fresh},
                     {304, true, Outcome::Fresh},
                 });
}

TEST_F(ChannelManagerTest, UserChannelsStatusTableAcceptsOnly200) {
  const StepUnderTest step{"USER_CHANNELS_LIST_URL", "USER-1-1001", [](ErrorPtr* error) {
                             return allChannels(error, [](const auto& all) {
                               return all.size() == kSoldChannels && all.at(101)->userChannelInfo() != nullptr;
                             });
                           }};
  runTable(step, {
                     {200, false, Outcome::Fresh},
                     {408, false, Outcome::Empty10000},
                     {408, true, Outcome::Stale},
                     {500, true, Outcome::Stale},
                     {503, false, Outcome::Empty10000},
                     {503, true, Outcome::Stale},
                     // (one 304 row: a second would be primed with a 304 too)
                     {304, true, Outcome::Empty10000},
                 });
}

TEST_F(ChannelManagerTest, MosaicStatusTableAcceptsOnly200) {
  const long long mosaicChannel = sim::ChannelCatalogue::shared().mosaics().front()["linkedChannelID"].get<long long>();
  const StepUnderTest step{"CHANNEL_MOSAICS_URL", "MOSAIC-1-1001", [mosaicChannel](ErrorPtr* error) {
                             return allChannels(error, [mosaicChannel](const auto& all) {
                               return !all.at(mosaicChannel)->mosaicData()->channelIds().empty();
                             });
                           }};
  runTable(step, {
                     {200, false, Outcome::Fresh},
                     {500, false, Outcome::Empty10000},
                     {500, true, Outcome::Stale},
                     {408, true, Outcome::Stale},
                     {503, true, Outcome::Stale},
                     {304, true, Outcome::Empty10000},
                 });
}

TEST_F(ChannelManagerTest, CategoriesStatusTable) {
  const std::size_t count = sim::ChannelCatalogue::shared().categories().size();
  const StepUnderTest step{"CATEGORIES_LIST_URL", "ALL_CATEGORIES-1", [count](ErrorPtr* error) {
                             return categories(error, [count](const auto& list) { return list.size() == count; });
                           }};
  runTable(step, {
                     {200, false, Outcome::Fresh},
                     {500, false, Outcome::Empty10000},
                     {500, true, Outcome::Stale},
                     {503, true, Outcome::Stale},
                     {408, true, Outcome::RequestError},
                     {304, false, Outcome::Fresh},
                     {304, true, Outcome::Fresh},
                 });

  // Without a place for the error, a 408 is a failed status: the stale copy.
  clock_->advance(1e7);
  cache().clearCache();
  ASSERT_TRUE(KLChannelManager::getCategoriesByType(1));
  clock_->advance(kChannelListLifetime + 1);
  sim_.addFault("GET", "CATEGORIES_LIST_URL", body(408, "{}"));
  auto all = KLChannelManager::getCategoriesByType(1);
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, std::vector<Any>{Any(1)});
}

TEST_F(ChannelManagerTest, UserCategoriesStatusTable) {
  const StepUnderTest step{"USER_CATEGORIES_LIST_URL", "USER_CATEGORIES-1-1001", [](ErrorPtr* error) {
                             return categories(error, [](const auto& list) {
                               return std::any_of(list.begin(), list.end(), [](const auto& category) {
                                 return category->id() == Any(2) && category->userChanCatInfo() != nullptr;
                               });
                             });
                           }};
  runTable(step, {
                     {200, false, Outcome::Fresh},
                     {500, false, Outcome::Empty10000},
                     {408, true, Outcome::Stale},
                     {503, true, Outcome::Stale},
                     {304, true, Outcome::Fresh},
                 });
}

TEST_F(ChannelManagerTest, TheMergedListKeepsSubscribedChannelsWithSettingsAndMosaics) {
  ErrorPtr error;
  auto all = KLChannelManager::getAllChannelsWithError(&error);
  ASSERT_TRUE(all);
  EXPECT_FALSE(error);
  ASSERT_EQ(all->size(), kSoldChannels);
  // The last ten channels are sold by no product, but their streams are known.
  const long long outside = sim::ChannelCatalogue::kFirstChannelId + sim::ChannelCatalogue::kChannelCount - 1;
  EXPECT_EQ(all->count(outside), 0u);
  auto streams = KLChannelManager::getMediaResourcesForChannelId(Any(outside));
  ASSERT_TRUE(streams);
  EXPECT_FALSE(streams->empty());
  EXPECT_FALSE(KLChannelManager::getMediaResourcesForChannelId(Any(99999)));
  EXPECT_FALSE(KLChannelManager::getMediaResourcesForChannelId(Any()));

  const long long mosaicChannel = sim::ChannelCatalogue::shared().mosaics().front()["linkedChannelID"].get<long long>();
  auto mosaicStreams = KLChannelManager::getMosaicMediaResourcesForChannelId(Any(mosaicChannel));
  ASSERT_TRUE(mosaicStreams);
  EXPECT_EQ(mosaicStreams->size(), 1u);
  EXPECT_FALSE(KLChannelManager::getMosaicMediaResourcesForChannelId(Any(101)));
  EXPECT_EQ(all->at(mosaicChannel)->mosaicData()->matrix(), std::optional<std::string>("2x2"));

  // A fresh merged list is answered even after its sources ran out.
  auto first = KLChannelManager::getChannelById(Any(101), nullptr);
  ASSERT_TRUE(first);
  cache().setObject(Any(), "ALL-1", KLCacheType::CHANNEL_LIST);
  sim_.clearRequests();
  EXPECT_EQ(KLChannelManager::getChannelById(Any(101), nullptr), first);
  EXPECT_TRUE(sim_.requests().empty());

  error = nullptr;
  EXPECT_FALSE(KLChannelManager::getChannelById(Any(outside), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20017);
  EXPECT_EQ(error->localizedDescription(), "Channel not found!");
}

TEST_F(ChannelManagerTest, TwoThreadsMissingTogetherAskTheMiddlewareOnce) {
  // The first thread holds the list lock while the mosaics are slow; the
  // second starts once the first has its channel list.
  sim_.addFault("GET", "CHANNEL_MOSAICS_URL", Fault::delayed(std::chrono::milliseconds(1000)));
  std::optional<KLChannelManager::UserChannels> first, second;
  std::thread a([&] { first = KLChannelManager::getAllChannelsWithError(nullptr); });
  const bool firstAsked = sim_.waitForRequest(
      [](const sim::RecordedRequest& r) { return r.route == "CHANNELS_LIST_URL"; }, std::chrono::seconds(10));
  std::thread b([&] { second = KLChannelManager::getAllChannelsWithError(nullptr); });
  a.join();
  b.join();
  ASSERT_TRUE(firstAsked);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->size(), kSoldChannels);
  EXPECT_EQ(second->size(), kSoldChannels);
  // One walk of each list: the channel lists come in pages of 100.
  for (const char* route : {"CHANNELS_LIST_URL", "USER_CHANNELS_LIST_URL"}) {
    EXPECT_EQ(sim_.requestsTo(route).size(), kPages) << route;
  }
  for (const char* route : {"CHANNEL_MOSAICS_URL", "STORE_PRODUCTS_URL"}) {
    EXPECT_EQ(sim_.requestsTo(route).size(), 1u) << route;
  }
}

// The user's settings and the mosaics do not wait for the product list of
// the subscription filter: both are answered while it is still held, and
// the list built once it comes is the whole one.
TEST_F(ChannelManagerTest, SettingsAndMosaicsAreFetchedWhileTheProductListIsAwaited) {
  auto gate = std::make_shared<sim::FaultGate>();
  sim_.addFault("GET", "STORE_PRODUCTS_URL", Fault::heldAt(gate));
  std::optional<KLChannelManager::UserChannels> all;
  ErrorPtr error;
  std::thread asking([&] { all = KLChannelManager::getAllChannelsWithError(&error); });
  const bool sideAnswered = sim_.waitForRequest(
      [](const sim::RecordedRequest& r) { return r.route == "CHANNEL_MOSAICS_URL"; }, std::chrono::seconds(10));
  const bool productsHeld = sim_.requestsTo("STORE_PRODUCTS_URL").size() == 1 && !gate->isOpen();
  gate->open();
  asking.join();
  EXPECT_TRUE(sideAnswered);
  EXPECT_TRUE(productsHeld);
  ASSERT_TRUE(all);
  EXPECT_FALSE(error);
  ASSERT_EQ(all->size(), kSoldChannels);
  EXPECT_NE(all->at(101)->userChannelInfo(), nullptr);
  const long long mosaicChannel = sim::ChannelCatalogue::shared().mosaics().front()["linkedChannelID"].get<long long>();
  ASSERT_TRUE(all->at(mosaicChannel)->mosaicData());
  EXPECT_FALSE(all->at(mosaicChannel)->mosaicData()->channelIds().empty());
  EXPECT_TRUE(hasFresh(KLChannelManager::cacheKeyAllChannels(Any(1), Any(1001))));
  for (const char* route : {"CHANNEL_MOSAICS_URL", "STORE_PRODUCTS_URL"}) {
    EXPECT_EQ(sim_.requestsTo(route).size(), 1u) << route;
  }
}

TEST_F(ChannelManagerTest, AListBuiltOnAFailureIsAnsweredButNeverKept) {
  const std::string merged = KLChannelManager::cacheKeyAllChannels(Any(1), Any(1001));
  // The parent hid channel 101; the marks are what a failure must not lose.
  sim_.catalogue().updateProfile(1001, [](nlohmann::json& p) { p["_parentalHiddenChannels"] = {101}; });
  struct Case {
    const char* name;
    const char* route;
    sim::Fault fault;
    bool hasError;
  };
  const Case cases[] = {
      {"user channels", "USER_CHANNELS_LIST_URL", body(503, "{}"), true},
      {"mosaics", "CHANNEL_MOSAICS_URL", body(500, "{}"), true},
      {"parental hidden list", "USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}", body(500, "{}"), false},
      {"live products", "STORE_PRODUCTS_URL", body(500, "{}"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock_->advance(1e7);
    cache().clearCache();
    sim_.addFault("GET", c.route, c.fault);
    ErrorPtr error;
    auto all = KLChannelManager::getAllChannelsWithError(&error);
    ASSERT_TRUE(all);
    EXPECT_EQ(error != nullptr, c.hasError);
    if (error) {
      EXPECT_EQ(error->code(), 10000);
    }
    EXPECT_FALSE(hasFresh(merged));

    // The next call fetches again, and then the list is complete and kept.
    error = nullptr;
    all = KLChannelManager::getAllChannelsWithError(&error);
    ASSERT_TRUE(all);
    EXPECT_FALSE(error);
    EXPECT_TRUE(hasFresh(merged));
    ASSERT_EQ(all->size(), kSoldChannels);
    EXPECT_TRUE(all->at(101)->parentalHidden());
    EXPECT_FALSE(all->at(102)->parentalHidden());
  }

  // Without a channel list nothing is answered; the error is the request's.
  clock_->advance(1e7);
  cache().clearCache();
  sim_.addFault("GET", "CHANNELS_LIST_URL", Fault::withStatus(503));
  platform::testing::LogCapture log;
  ErrorPtr error;
  EXPECT_FALSE(KLChannelManager::getAllChannelsWithError(&error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(log.contains("Get channels info error!"));
  EXPECT_FALSE(hasFresh(merged));
}

TEST_F(ChannelManagerTest, APushDuringAFetchIsNotUndoneByItsStore) {
  ASSERT_TRUE(KLChannelManager::getAllChannelsWithError(nullptr));
  clock_->advance(kChannelListLifetime + 1);
  // The push arrives while the mosaics (the last step) are slow.
  sim_.addFault("GET", "CHANNEL_MOSAICS_URL", Fault::delayed(std::chrono::milliseconds(1000)));
  sim_.clearRequests();
  std::optional<KLChannelManager::UserChannels> answered;
  std::thread fetch([&] { answered = KLChannelManager::getAllChannelsWithError(nullptr); });
  const bool asked = sim_.waitForRequest(
      [](const sim::RecordedRequest& r) { return r.route == "USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}"; },
      std::chrono::seconds(10));
  if (asked) postResourceChanged("CHANNELS");
  fetch.join();
  ASSERT_TRUE(asked);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->size(), kSoldChannels);
  // (The mosaics may have been asked for after the push: their entry is then rightly kept.)
  for (const std::string& key : {std::string("ALL-1"), std::string("USER-1-1001"),
                                  KLChannelManager::cacheKeyAllChannels(Any(1), Any(1001))}) {
    EXPECT_FALSE(hasFresh(key)) << key;
  }
}

TEST_F(ChannelManagerTest, EachProfileHasItsOwnListMarksAndMostWatched) {
  auto mine = KLChannelManager::getAllChannelsWithError(nullptr);
  ASSERT_TRUE(mine);
  const auto top = KLChannelManager::getCurrentlyMostWatchedChannelsWithSize(5, nullptr);
  ASSERT_FALSE(top.empty());
  // A channel rated above 12 is hidden for the child profile 1002 only.
  long long adult = 0;
  for (const auto& [id, channel] : *mine) {
    if (channel->ageRating() > 12) adult = id;
  }
  ASSERT_NE(adult, 0);
  EXPECT_FALSE(mine->at(adult)->parentalHidden());

  switchToProfile(1002);
  sim_.clearRequests();
  auto theirs = KLChannelManager::getAllChannelsWithError(nullptr);
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(theirs->at(adult)->parentalHidden());
  EXPECT_NE(theirs->at(adult), mine->at(adult));
  EXPECT_EQ(sim_.requestsTo("USER_CHANNELS_LIST_URL").size(), kPages);
  EXPECT_TRUE(sim_.requestsTo("CHANNELS_LIST_URL").empty());  // the region's list is shared
  KLChannelManager::getCurrentlyMostWatchedChannelsWithSize(5, nullptr);
  EXPECT_EQ(sim_.requestsTo("TOP_PLAYED_CHANNELS_URL").size(), 1u);
  EXPECT_TRUE(hasFresh(KLChannelManager::cacheKeyMostWatched(Any(1), Any(1001)), KLCacheType::TOP_PLAYED_CHANNELS));
  EXPECT_TRUE(hasFresh(KLChannelManager::cacheKeyMostWatched(Any(1), Any(1002)), KLCacheType::TOP_PLAYED_CHANNELS));
}

TEST_F(ChannelManagerTest, PushReactionsDropTheEntriesOfTheActiveProfile) {
  ASSERT_TRUE(KLChannelManager::getAllChannelsWithError(nullptr));
  ASSERT_TRUE(KLChannelManager::getChannelCategoriesWithError(nullptr));
  switchToProfile(1002);
  ASSERT_TRUE(KLChannelManager::getAllChannelsWithError(nullptr));
  ASSERT_TRUE(KLChannelManager::getChannelCategoriesWithError(nullptr));
  ASSERT_FALSE(KLChannelManager::getCurrentlyMostWatchedChannelsWithSize(3, nullptr).empty());
  const std::string merged1001 = KLChannelManager::cacheKeyAllChannels(Any(1), Any(1001));
  const std::string merged1002 = KLChannelManager::cacheKeyAllChannels(Any(1), Any(1002));

  // Another resource, another message kind: nothing changes.
  postResourceChanged("RECORDINGS");
  EXPECT_TRUE(hasFresh("ALL-1"));
  EXPECT_TRUE(hasFresh(merged1002));

  // CHANNELS after the change of profile: the region's list and 1002's entries.
  postResourceChanged("CHANNELS");
  for (const std::string& key : {std::string("ALL-1"), std::string("USER-1-1002"), std::string("MOSAIC-1-1002"), merged1002}) {
    EXPECT_FALSE(hasFresh(key)) << key;
  }
  for (const std::string& key : {std::string("USER-1-1001"), std::string("MOSAIC-1-1001"), merged1001,
                                 std::string("ALL_CATEGORIES-1"), std::string("USER_CATEGORIES-1-1002")}) {
    EXPECT_TRUE(hasFresh(key)) << key;
  }
  EXPECT_TRUE(hasFresh(KLChannelManager::cacheKeyMostWatched(Any(1), Any(1002)), KLCacheType::TOP_PLAYED_CHANNELS));

  // CHANNEL_CATEGORIES: the categories, and (through the SDK facade) the user channels.
  ASSERT_TRUE(KLChannelManager::getAllChannelsWithError(nullptr));
  ASSERT_TRUE(hasFresh("USER-1-1002"));
  postResourceChanged("CHANNEL_CATEGORIES");
  for (const std::string& key : {std::string("ALL_CATEGORIES-1"), std::string("USER_CATEGORIES-1-1002"),
                                 std::string("USER-1-1002")}) {
    EXPECT_FALSE(hasFresh(key)) << key;
  }
  EXPECT_TRUE(hasFresh("USER_CATEGORIES-1-1001"));
  EXPECT_TRUE(hasFresh(merged1002));

  // USER_INFO drops the channels as CHANNELS does.
  postResourceChanged("USER_INFO");
  EXPECT_FALSE(hasFresh(merged1002));

  // The next read fetches again.
  sim_.clearRequests();
  ASSERT_TRUE(KLChannelManager::getAllChannelsWithError(nullptr));
  EXPECT_EQ(sim_.requestsTo("USER_CHANNELS_LIST_URL").size(), kPages);
  EXPECT_EQ(sim_.requestsTo("CHANNELS_LIST_URL").size(), kPages);
}

TEST_F(ChannelManagerTest, CurrentAndPreviousChannel) {
  auto& manager = KLChannelManager::sharedInstance();
  EXPECT_TRUE(manager.currentChannelId().isNull());
  {
    platform::testing::LogCapture log;
    EXPECT_FALSE(manager.getCurrentPlayingChannel());
    EXPECT_TRUE(log.contains("Channel not found!"));  // looked up, and none found
  }
  manager.setCurrentChannel(Any(101), Any());
  EXPECT_EQ(manager.currentChannelCategoryId(), Any(-1));  // no category was ever set
  manager.setCurrentChannel(Any(102), Any(3));
  EXPECT_EQ(manager.previousChannelId(), Any(101));
  EXPECT_EQ(manager.currentChannelCategoryId(), Any(3));
  manager.setCurrentChannel(Any(103), Any());
  EXPECT_EQ(manager.currentChannelCategoryId(), Any(3));  // kept
  manager.setCurrentChannelId(Any(104));                  // zapping: the previous stays
  EXPECT_EQ(manager.previousChannelId(), Any(102));
  auto playing = manager.getCurrentPlayingChannel();
  ASSERT_TRUE(playing);
  EXPECT_EQ(playing->id(), Any(104));
  manager.setCurrentCategory(Any(4));
  EXPECT_EQ(manager.currentChannelCategoryId(), Any(4));
}

}  // namespace
}  // namespace lumidor
