// Channel categories, the channels of a category, zapping, favourites and
// most-watched channels against the simulated middleware's catalogue: an
// ALL category (1), a FAVORITES category (2), and a non-leaf category (5)
// whose children (6 to 9) list two of its own channels again.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/channeldata/ChannelTestSupport.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "middleware/records/KLChannelCategoryInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;
using Manager = KLChannelManager;

// Keeps the order and any repeats of the list, so a comparison with it checks the sequence as well
// as the members.
std::vector<long long> idsOf(const Manager::ChannelList& channels) {
  std::vector<long long> ids;
  for (const auto& channel : channels) ids.push_back(channel->id().intValue());
  return ids;
}

std::vector<long long> idsOf(const Manager::Categories& categories) {
  std::vector<long long> ids;
  for (const auto& category : categories) ids.push_back(category->id().intValue());
  return ids;
}

// The catalogue's channel ids of a category.
std::vector<long long> catalogueIds(long long categoryId) {
  // Reads the simulator's raw JSON rather than the manager's answer, so the expectations built
  // from it don't depend on the code under test.
  for (const auto& category : sim::ChannelCatalogue::shared().categories()) {
    if (category["id"] == categoryId) return category["channelIds"].get<std::vector<long long>>();
  }
  // An unknown id gives an empty list and not a failure, so a test that relies on the ids has to
  // check their number itself, as the highlights test does.
  return {};
}

class ChannelCategoriesTest : public testing::ChannelDataTest {
 protected:
  Manager& manager() { return Manager::sharedInstance(); }
  // The list that zapping and the favourites tests compare with. An unexpected error marks the
  // test as failed but does not stop it, and a missing list becomes an empty one, so callers check
  // the size before they index into it.
  Manager::ChannelList playable(long long categoryId) {
    ErrorPtr error;
    auto list = Manager::getChannelsForCategoryForMobileInHlsWithError(Any(categoryId), &error);
    EXPECT_FALSE(error);
    return list.value_or(Manager::ChannelList{});
  }
};

TEST_F(ChannelCategoriesTest, CategoriesByTypeLeafChildrenAndParent) {
  ErrorPtr error;
  auto all = Manager::getChannelCategoriesWithError(&error);
  ASSERT_TRUE(all);
  EXPECT_FALSE(error);
  // The ids run from 1 to 11 without a gap, so below a position is the id minus one: (*all)[1] is
  // category 2, and (*all)[5] is category 6, a child of 5.
  EXPECT_EQ(idsOf(*all), (std::vector<long long>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // The profile's version wins for name and channels; the others keep the region's.
  EXPECT_TRUE((*all)[1]->userChanCatInfo());
  EXPECT_FALSE((*all)[2]->userChanCatInfo());
  EXPECT_EQ((*all)[0]->type(), 1u);
  EXPECT_EQ((*all)[4]->parentId(), -1);
  EXPECT_EQ((*all)[5]->parentId(), 5);

  EXPECT_EQ(*Manager::getCategoriesByType(1), (std::vector<Any>{Any(1)}));
  EXPECT_EQ(*Manager::getCategoriesByType(2), (std::vector<Any>{Any(2)}));
  // Of the 11 categories, one has type 1 and one has type 2, which leaves 9. A type that no
  // category has gives an empty list, not a missing one.
  EXPECT_EQ(Manager::getCategoriesByType(3)->size(), 9u);
  EXPECT_TRUE(Manager::getCategoriesByType(7)->empty());
  const auto leaves = idsOf(Manager::getLeafCategoriesList());
  EXPECT_EQ(std::count(leaves.begin(), leaves.end(), 5), 0);
  // All 11 but category 5, the one with children.
  EXPECT_EQ(leaves.size(), 10u);

  // -1 is the parent id of the top level, as (*all)[4] shows above. The four children of 5 are
  // left out, so 11 - 4 = 7 ids remain.
  EXPECT_EQ(idsOf(*Manager::getChildCategoriesForCategoryId(Any(-1), &error)),
            (std::vector<long long>{1, 2, 3, 4, 5, 10, 11}));
  EXPECT_EQ(idsOf(*Manager::getChildCategoriesForCategoryId(Any(5), &error)), (std::vector<long long>{6, 7, 8, 9}));
  EXPECT_FALSE(Manager::getChildCategoriesForCategoryId(Any(3), &error));  // a leaf: nothing, no error
  EXPECT_FALSE(error);
  // For 5 this answers the categories below it, the same four as the call above. An id of no
  // category gives nothing.
  EXPECT_EQ(idsOf(*Manager::getParentCategoriesForCategoryId(Any(5))), (std::vector<long long>{6, 7, 8, 9}));
  EXPECT_FALSE(Manager::getParentCategoriesForCategoryId(Any(77)));

  auto sport = Manager::getCategoryById(Any(4), &error);
  ASSERT_TRUE(sport);
  EXPECT_EQ(sport->name(), std::optional<std::string>("Sport"));  // asked in English
  EXPECT_FALSE(Manager::getCategoryById(Any(77), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20005);
  EXPECT_EQ(error->localizedDescription(), "Category not found!");
  // Cleared because the next call is expected to leave the error untouched: the 20005 from above
  // would otherwise still be there and fail the last check.
  error = nullptr;
  EXPECT_FALSE(Manager::getCategoryById(Any(), &error));  // no id: logged only
  EXPECT_FALSE(error);
}

TEST_F(ChannelCategoriesTest, ANonLeafCategoryListsItsChannelsAndItsChildrensOnce) {
  auto all = Manager::getAllChannelsWithError(nullptr);
  ASSERT_TRUE(all);
  ErrorPtr error;
  // Takes the category's own channels first and then those of its children, and drops repeats. The
  // loop below rebuilds the same sequence from the raw catalogue.
  auto channels = Manager::getChannelsForCategory(Any(5), &error);
  ASSERT_TRUE(channels);
  EXPECT_FALSE(error);
  std::vector<long long> expected;
  for (long long category : {5, 6, 7, 8, 9}) {
    for (long long id : catalogueIds(category)) {
      // Two filters: the profile must have the channel, and it must not be listed yet. The linear
      // search keeps the order of first appearance, which a set would lose. An id found in both 5
      // and 6 therefore stays at its place among the ids of 5.
      if (all->count(id) && std::find(expected.begin(), expected.end(), id) == expected.end()) expected.push_back(id);
    }
  }
  const auto ids = idsOf(*channels);
  EXPECT_EQ(ids, expected);
  // The group's own highlights come first, once, although a child lists them too.
  const auto highlights = catalogueIds(5);
  ASSERT_EQ(highlights.size(), 2u);
  EXPECT_EQ(ids[0], highlights[0]);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), highlights[0]), 1);
  // A set drops repeats, so equal sizes mean that no id at all occurs twice, not just the first
  // highlight.
  EXPECT_EQ(std::set<long long>(ids.begin(), ids.end()).size(), ids.size());

  // A leaf lists only its own channels that the profile has, in its order.
  auto news = Manager::getChannelsForCategory(Any(3), nullptr);
  ASSERT_TRUE(news);
  std::vector<long long> sold;
  for (long long id : catalogueIds(3)) {
    if (all->count(id)) sold.push_back(id);
  }
  EXPECT_EQ(idsOf(*news), sold);
  EXPECT_FALSE(Manager::getChannelsForCategory(Any(77), nullptr));
}

TEST_F(ChannelCategoriesTest, CategoriesThatAreTheirOwnDescendantsEndTheWalk) {
  // 20 and 21 name each other as parent, and 22 names itself. From 20 the walk takes 101 and 102,
  // then from its child 21 adds 103, since 102 is already listed. The child of 21 is 20 again,
  // where the walk has to stop instead of going round for good.
  sim_.addFault("GET", "CATEGORIES_LIST_URL",
                body(200, R"([{"id": 20, "parentId": 21, "name": "A", "type": "STANDARD", "leaf": false, "channelIds": [101, 102]},
                              {"id": 21, "parentId": 20, "name": "B", "type": "STANDARD", "leaf": false, "channelIds": [102, 103]},
                              {"id": 22, "parentId": 22, "name": "C", "type": "STANDARD", "leaf": false, "channelIds": [104]}])"));
  // Opened before the walks, because the message is logged while they run.
  platform::testing::LogCapture log;
  auto a = Manager::getChannelsForCategory(Any(20), nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(idsOf(*a), (std::vector<long long>{101, 102, 103}));
  auto c = Manager::getChannelsForCategory(Any(22), nullptr);
  ASSERT_TRUE(c);
  EXPECT_EQ(idsOf(*c), (std::vector<long long>{104}));
  EXPECT_TRUE(log.contains("is its own sub-category"));
}

TEST_F(ChannelCategoriesTest, TheMobileListIsNothingWhenAFetchReportedAnError) {
  // The profile's settings fail: the plain list still comes, with error 10000.
  sim_.addFault("GET", "USER_CHANNELS_LIST_URL", body(503, "{}"));
  ErrorPtr error;
  // Here the list and the error come together: a caller that takes an error to mean no list would
  // drop usable channels. The mobile variant below gives up the list in the same situation.
  auto plain = Manager::getChannelsForCategory(Any(3), &error);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->empty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);

  // The list built on the failure was not kept, so each call asks again.
  sim_.addFault("GET", "USER_CHANNELS_LIST_URL", body(503, "{}"));
  error = nullptr;
  EXPECT_FALSE(Manager::getChannelsForCategoryForMobileInHlsWithError(Any(3), &error));
  ASSERT_TRUE(error);
  // Added again before each call that has to fail, because a fault added this way is used up by
  // one request. The last call finds none left and gets the full list.
  sim_.addFault("GET", "USER_CHANNELS_LIST_URL", body(503, "{}"));
  // Without a place for the error the result is the same, so the method has to notice the failure
  // by itself and not through the caller's pointer.
  EXPECT_FALSE(Manager::getChannelsForCategoryForMobileInHlsWithError(Any(3), nullptr));
  EXPECT_FALSE(playable(3).empty());
}

TEST_F(ChannelCategoriesTest, ZappingTable) {
  const auto list = playable(3);
  // With two channels the second would also be the last, and a plain step could not be told from a
  // wrap.
  ASSERT_GE(list.size(), 3u);
  const Any first = list.front()->id(), second = list[1]->id(), last = list.back()->id();
  const Any beforeLast = list[list.size() - 2]->id();

  // No current category: nothing either way.
  EXPECT_FALSE(manager().getNextChannelWithId(first));
  EXPECT_FALSE(manager().getPreviousChannelWithId(first));

  // Zapping moves through the channels of the category set here. The expected neighbours were
  // taken from the mobile list of the same category 3.
  manager().setCurrentCategory(Any(3));
  struct Case {
    const char* name;
    bool next;
    Any given;
    Any expected;  // Null: nothing
  };
  const Case cases[] = {
      {"next of the first", true, first, second},
      {"next of the last wraps to the first", true, last, first},
      {"next of an id not listed is the first", true, Any(99999), first},
      {"previous of the last", false, last, beforeLast},
      {"previous of the first wraps to the last", false, first, last},
      {"previous of an id not listed is nothing", false, Any(99999), Any()},
  };
  // Starts after the calls made without a category, so the message about 99999 has to come from
  // the rows of the table.
  platform::testing::LogCapture log;
  for (const auto& c : cases) {
    auto channel = c.next ? manager().getNextChannelWithId(c.given) : manager().getPreviousChannelWithId(c.given);
    if (c.expected.isNull()) {
      EXPECT_FALSE(channel) << c.name;
    } else {
      ASSERT_TRUE(channel) << c.name;
      EXPECT_EQ(channel->id(), c.expected) << c.name;
    }
  }
  EXPECT_TRUE(log.contains("Could not find Channel with Id: 99999 from channels."));
}

TEST_F(ChannelCategoriesTest, FavouritesAreTheFavouritesCategoryWithMobileStreams) {
  auto all = Manager::getAllChannelsWithError(nullptr);
  ASSERT_TRUE(all);
  std::vector<long long> expected;
  // The profile's own favourites list (the same ids by default).
  for (long long id : catalogueIds(2)) {
    // The count comes first because at() throws for an id that the profile's list does not have.
    if (all->count(id) && all->at(id)->hasMobileResourcesInHls()) expected.push_back(id);
  }
  auto favourites = Manager::getFavoriteChannels();
  ASSERT_TRUE(favourites);
  EXPECT_EQ(idsOf(*favourites), expected);

  int calls = 0;
  std::optional<Manager::ChannelList> delivered;
  bool onMain = false;
  // The handler writes to locals by reference, so the test has to wait for it before they go out
  // of scope.
  Manager::favouritesChannelsWithCompletionHandler([&](std::optional<Manager::ChannelList> list, ErrorPtr error) {
    ++calls;
    onMain = platform::dispatch::isMainThread();
    delivered = std::move(list);
    EXPECT_FALSE(error);
  });
  // Runs the main queue until the first call has come or the limit of 30 is reached. The drain
  // after it runs what is still queued, so that a second call would be counted before the check
  // for exactly one.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 30));
  platform::dispatch::drainMain();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMain);
  ASSERT_TRUE(delivered);
  EXPECT_EQ(idsOf(*delivered), expected);

  // Without categories: nothing, and the completion's error.
  clock_->advance(1e7);
  // Repeats for each request, because both the direct call and the one with a completion have to
  // meet the failure.
  sim_.addFault("GET", "CATEGORIES_LIST_URL", sim::Fault::withStatus(500).everyTime());
  EXPECT_FALSE(Manager::getFavoriteChannels());
  ErrorPtr failure;
  // Without the reset the count of 1 from the first part would end the wait below before the new
  // handler has run.
  calls = 0;
  Manager::favouritesChannelsWithCompletionHandler([&](std::optional<Manager::ChannelList> list, ErrorPtr error) {
    ++calls;
    EXPECT_FALSE(list);
    failure = error;
  });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 30));
  platform::dispatch::drainMain();
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), 20017);
  EXPECT_EQ(failure->localizedDescription(), "Failed to get channels!");
}

TEST_F(ChannelCategoriesTest, MostWatchedListsAndTheirEmptyReplacement) {
  const auto top = sim::ChannelCatalogue::shared().topWatchedUids().get<std::vector<std::string>>();
  ErrorPtr error;
  EXPECT_EQ(Manager::getCurrentlyMostWatchedChannelsWithSize(3, &error), top);
  EXPECT_FALSE(error);
  // Forgets the request of the first call, so that an empty record afterwards shows that the
  // second one was answered from the cache.
  sim_.clearRequests();
  EXPECT_EQ(Manager::getCurrentlyMostWatchedChannelsWithSize(3, &error), top);  // cached
  EXPECT_TRUE(sim_.requestsTo("TOP_PLAYED_CHANNELS_URL").empty());

  // An empty answer: the first channels of the ALL category, kept as well.
  clock_->advance(1e7);
  sim_.addFault("GET", "TOP_PLAYED_CHANNELS_URL", body(200, "[]"));
  const auto all = playable(1);
  // Four uids are read by index below, and four is also the size asked for.
  ASSERT_GE(all.size(), 4u);
  const std::vector<std::string> firstFour{*all[0]->uid(), *all[1]->uid(), *all[2]->uid(), *all[3]->uid()};
  EXPECT_EQ(Manager::getCurrentlyMostWatchedChannelsWithSize(4, &error), firstFour);
  EXPECT_FALSE(error);
  sim_.clearRequests();
  EXPECT_EQ(Manager::getCurrentlyMostWatchedChannelsWithSize(4, &error), firstFour);
  EXPECT_TRUE(sim_.requestsTo("TOP_PLAYED_CHANNELS_URL").empty());

  // A refused answer: the expired list is served on 503, not on 404.
  clock_->advance(601);
  sim_.addFault("GET", "TOP_PLAYED_CHANNELS_URL", sim::Fault::withStatus(503));
  EXPECT_EQ(Manager::getCurrentlyMostWatchedChannelsWithSize(4, &error), firstFour);
  EXPECT_FALSE(error);
  clock_->advance(1e7);
  sim_.addFault("GET", "TOP_PLAYED_CHANNELS_URL", sim::Fault::withStatus(404));
  // The result is a plain list, so a failure looks like an empty one and can be told apart only by
  // the error.
  EXPECT_TRUE(Manager::getCurrentlyMostWatchedChannelsWithSize(4, &error).empty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
}

TEST_F(ChannelCategoriesTest, MostWatchedCompletionIsCalledOnceOnEveryPath) {
  auto all = Manager::getAllChannelsWithError(nullptr);
  ASSERT_TRUE(all);
  struct Case {
    const char* name;
    const char* answer;  // the most-watched answer; nullptr: a refusal
    bool expectUids;
    bool expectError;
  };
  // The catalogue's most watched, as the merged map orders them (by id).
  std::vector<std::string> inMapOrder;
  const auto top = sim::ChannelCatalogue::shared().topWatchedUids().get<std::vector<std::string>>();
  for (const auto& [id, channel] : *all) {
    // The completion gives the uids in the order of the merged map, not in the ranking of the
    // middleware, and leaves out channels without a mobile stream. The expectation is therefore
    // gathered by walking the map.
    if (std::find(top.begin(), top.end(), *channel->uid()) != top.end() && channel->hasMobileResourcesInHls()) {
      inMapOrder.push_back(*channel->uid());
    }
  }
  const Case cases[] = {
      {"the middleware's list", "", true, false},
      {"uids of no channel the profile has", R"(["no-such-channel"])", false, false},
      {"a refusal without a copy", nullptr, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock_->advance(601);  // the most-watched entry runs out; the channels do not
    sim_.clearFaults();
    if (!c.answer) sim_.addFault("GET", "TOP_PLAYED_CHANNELS_URL", sim::Fault::withStatus(404));
    // The answer has three meanings: nullptr is a 404, an empty string leaves the simulator's own
    // answer in place, and other text is sent as the body. The pointer is tested before its first
    // character is read.
    if (c.answer && *c.answer) sim_.addFault("GET", "TOP_PLAYED_CHANNELS_URL", body(200, c.answer));
    // The 601 above only expires the entry of profile 1001. It is removed as well, so that the
    // refusal finds no copy to fall back on.
    if (!c.answer) cache().removeObjectForKey(Manager::cacheKeyMostWatched(Any(1), Any(1001)), KLCacheType::TOP_PLAYED_CHANNELS);

    // Declared inside the loop, so that each row starts with no calls, no uids and no error left
    // from the row before.
    int calls = 0;
    std::optional<Manager::Uids> uids;
    ErrorPtr error;
    Manager::currentlyMostWatchedChannelsWithSize(5, [&](std::optional<Manager::Uids> u, ErrorPtr e) {
      ++calls;
      uids = std::move(u);
      error = std::move(e);
    });
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 30));
    platform::dispatch::drainMain();
    EXPECT_EQ(calls, 1);
    // When none of the uids belongs to a channel of the profile, the completion gets no list
    // instead of an empty one, and no error either.
    EXPECT_EQ(uids.has_value(), c.expectUids);
    EXPECT_EQ(error != nullptr, c.expectError);
    if (c.expectUids) {
      EXPECT_EQ(*uids, inMapOrder);
    }
    if (c.expectError) {
      EXPECT_EQ(error->code(), 10000);
    }
  }
}

// The most-watched ids and the channel list are fetched side by side; what
// the completion gets is as when they ran one after the other: the list's
// error, when it has one, over the ids' own, and each asked for once.
TEST_F(ChannelCategoriesTest, MostWatchedGivesTheChannelListsErrorOverItsOwn) {
  struct Case {
    const char* name;
    bool idsRefused;   // the most-watched answer is a 404 (error 10000)
    bool listDropped;  // the channel list's connection is closed (a request error)
    bool expectUids;
  };
  const Case cases[] = {
      {"both answered", false, false, true},
      {"the ids refused", true, false, false},
      {"the channel list dropped", false, true, false},
      {"both failed", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock_->advance(1e7);  // every entry runs out: both are asked for again
    sim_.clearFaults();
    // The counts at the end of the loop are for this row alone.
    sim_.clearRequests();
    if (c.idsRefused) {
      sim_.addFault("GET", "TOP_PLAYED_CHANNELS_URL", sim::Fault::withStatus(404));
      cache().removeObjectForKey(Manager::cacheKeyMostWatched(Any(1), Any(1001)), KLCacheType::TOP_PLAYED_CHANNELS);
    }
    if (c.listDropped) {
      auto dropped = sim::Fault::closedConnection();
      dropped.sticky = true;  // the copy sent again at once is dropped too
      sim_.addFault("GET", "CHANNELS_LIST_URL", dropped);
    }

    int calls = 0;
    std::optional<Manager::Uids> uids;
    ErrorPtr error;
    Manager::currentlyMostWatchedChannelsWithSize(5, [&](std::optional<Manager::Uids> u, ErrorPtr e) {
      ++calls;
      uids = std::move(u);
      error = std::move(e);
    });
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 30));
    platform::dispatch::drainMain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(uids.has_value(), c.expectUids);
    EXPECT_EQ(sim_.requestsTo("TOP_PLAYED_CHANNELS_URL").size(), 1u);
    // No exact number here: the channel list comes in several pages, and a dropped request is sent
    // again.
    EXPECT_GE(sim_.requestsTo("CHANNELS_LIST_URL").size(), 1u);
    if (c.expectUids) {
      EXPECT_FALSE(error);
      EXPECT_FALSE(uids->empty());
    } else if (c.listDropped) {
      // Reached by both rows with a dropped list. In "both failed" the ids' 404 would give 10000,
      // so another code shows that the list's error took its place.
      ASSERT_TRUE(error);
      EXPECT_NE(error->code(), 10000);  // the list's request error, not the ids' refusal
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), 10000);
    }
  }
}

TEST_F(ChannelCategoriesTest, CategoryEditsStayInTheCacheAndSaveTheOrder) {
  auto favourites = Manager::getCategoryById(Any(2), nullptr);
  ASSERT_TRUE(favourites);
  const auto before = favourites->channelIds();
  // The third channel is moved to the front, so it has to exist.
  ASSERT_GE(before.size(), 3u);
  // Changes the record behind the wrapper and sends nothing: an order a, b, c becomes c, a, b in
  // the cache until it is saved.
  favourites->reorderChannelById(before[2], 0);
  // A later request wraps the very same record.
  auto again = Manager::getCategoryById(Any(2), nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->channelIds()[0], before[2]);

  Manager::saveUserCategory(again);
  auto saved = sim_.requestsTo("USER_CATEGORIES_LIST_URL/{categoryId}");
  ASSERT_EQ(saved.size(), 1u);
  // The last part of the path is the id of the saved category.
  EXPECT_EQ(saved[0].path.substr(saved[0].path.rfind('/') + 1), "2");
  const std::string list = saved[0].formParams().find("list")->second;
  // The form field holds the ids in their new order, separated by commas, so the text before the
  // first comma is the channel that was moved to the front.
  EXPECT_EQ(list.substr(0, list.find(',')), before[2].stringValue());

  // A refused save is logged; the local edit stays.
  sim_.addFault("POST", "USER_CATEGORIES_LIST_URL/{categoryId}", sim::Fault::withStatus(500));
  platform::testing::LogCapture log;
  again->removeChannelById(before[2]);
  Manager::saveUserCategory(again);
  EXPECT_TRUE(log.contains("Could not save user channel category with sorted channel Ids!"));
  // One channel fewer than at the start: the removal is still there although the middleware
  // refused it, so the cache and the server now differ.
  EXPECT_EQ(Manager::getCategoryById(Any(2), nullptr)->channelIds().size(), before.size() - 1);
}

}  // namespace
}  // namespace lumidor
