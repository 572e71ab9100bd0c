// The bookmark manager against the simulated middleware with profile 1001
// signed in: reading (200 only, the stale copy on 408/500/503), the list of
// a content, setting (automatic ones replace, manual ones capped over the
// whole list) and deleting, with the cached list checked after each change.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLBookmarkManager.h"
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Clock.h"
#include "sim/RecordingCatalogue.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;
using sim::Fault;
using BM = KLBookmarkManager;
using Texts = std::vector<std::string>;

// The manager takes and reports bookmark types as these numbers, while the seeded JSON spells them
// out as AUTO and MANUAL.
constexpr std::uint64_t kAuto = 1;
constexpr std::uint64_t kManual = 2;

// "<content>:<A|M>:<offset>" per bookmark, in list order.
Texts describe(const BM::Bookmarks& list) {
  Texts out;
  for (const auto& b : list) {
    // Any type other than kAuto prints as M, and a bookmark without a content uid prints as "?",
    // so a malformed entry shows up as a text mismatch instead of stopping the test.
    out.push_back(b->contentUid().value_or("?") + ":" + (b->type() == kAuto ? "A" : "M") + ":" +
                  b->offset().stringValue());
  }
  return out;
}

// The reverse of describe(), so one notation serves both the seeded and the expected lists. A
// content uid must not contain a colon, and the offset must be a number or std::stoll throws.
nlohmann::json seedOf(const Texts& bookmarks) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& text : bookmarks) {
    // For "film-1:A:100" the colons sit at 6 and 8: the uid is the first six characters, the type
    // the single letter at 7, and the offset everything from 9 on, 100.
    const auto first = text.find(':');
    const auto second = text.find(':', first + 1);
    list.push_back({{"type", text.substr(first + 1, 1) == "A" ? "AUTO" : "MANUAL"},
                    {"contentUid", text.substr(0, first)},
                    {"offset", std::stoll(text.substr(second + 1))}});
  }
  return list;
}

// The manager, its configuration and the cache are reached through static calls and shared
// instances, so state outlives a single test. The fixture therefore fixes the cap, the random draw
// and the signed-in profile before each test and gives back the random source and the clock
// afterwards.
class BookmarkManagerTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    // A cap of three keeps the tables short: a fourth manual bookmark is enough to push one out.
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"vod.MAX_BOOKMARKS_PER_CONTENT", 3}}, true);
    BM::setRandomSource([] { return 300u; });  // local id 1000 + 300 % 255 = 1045
  }
  void TearDown() override {
    BM::setRandomSource({});
    // Some tests install a manual clock; left in place, it would go on deciding cache expiry in
    // later tests.
    platform::base::Clock::setCurrent(nullptr);
    MiddlewareTest::TearDown();
  }

  std::shared_ptr<sim::RecordingCatalogue> catalogue() { return sim::recordingCatalogueOf(sim_); }

  // The middleware's list, and no cached one.
  void seed(const Texts& bookmarks) {
    catalogue()->setBookmarks(1001, seedOf(bookmarks));
    // Without this removal a fresh entry from an earlier step could answer the next read, and the
    // newly seeded list would not be seen.
    KLCacheManager::sharedInstance().removeObjectForKey("1-1001", KLCacheType::USER_BOOKMARKS);
  }
  // The cached list, fresh or expired; nothing without an entry.
  static std::optional<Texts> cached() {
    // The flag is only there to receive the entry's state and is ignored on purpose: the tables
    // need to see an expired list too. No entry gives nullopt, which stays distinct from an entry
    // holding an empty list.
    bool expired = true;
    auto list = KLCacheManager::sharedInstance().getObject<BM::Bookmarks>("1-1001", KLCacheType::USER_BOOKMARKS,
                                                                          expired);
    if (!list) return std::nullopt;
    return describe(*list);
  }
};

TEST_F(BookmarkManagerTest, ReadsEveryPageAndAnswersAContentsBookmarks) {
  // Profile 1001 has seven bookmarks over three pages.
  ErrorPtr error;
  auto all = BM::getBookmarksWithError(&error);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 7u);
  EXPECT_FALSE(error);
  // Seeding also drops the list cached by the read above, so the lookup by content works on these
  // three bookmarks and must keep their order.
  seed({"film-1:A:10", "film-2:M:20", "film-1:M:30"});
  auto film1 = BM::getBookmarksForContentId(std::string("film-1"), &error);
  ASSERT_TRUE(film1);
  EXPECT_EQ(describe(*film1), (Texts{"film-1:A:10", "film-1:M:30"}));
  // A content without bookmarks gives an empty list, not null; null is what a call without a
  // signed-in user returns.
  EXPECT_TRUE(BM::getBookmarksForContentId(std::string("film-9"), &error)->empty());
}

// A failed read with nothing usable still returns a list, an empty one, and reports the failure
// through the error. When the expired copy is used instead, the error stays unset, so the caller
// can't tell it from a normal answer.
TEST_F(BookmarkManagerTest, ReadFailures) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool stale;  // the expired list is answered
  };
  // Expiry is driven by hand: the clock starts at the current date and moves only when a case
  // advances it.
  auto clock = std::make_shared<platform::base::ManualClock>(platform::base::Clock::currentDate());
  platform::base::Clock::setCurrent(clock);
  const Case cases[] = {
      {"304 is not an answer here", [&] { sim_.addFault("GET", "MOVIE_BOOKMARKS_URL", Fault::withStatus(304)); },
       false},
      {"500 without a cached list", [&] { sim_.addFault("GET", "MOVIE_BOOKMARKS_URL", Fault::withStatus(500)); },
       false},
      {"503 with an expired list", [&] {
         // The order matters: the first read fills the cache, the advance expires that entry, and
         // only then is the fault added. Added earlier, the fault would hit the filling read and
         // leave no list to fall back on.
         ASSERT_TRUE(BM::getBookmarksWithError(nullptr));
         clock->advance(301);
         sim_.addFault("GET", "MOVIE_BOOKMARKS_URL", Fault::withStatus(503));
       },
       true},
      {"404 with an expired list", [&] {
         // Same preparation as the 503 case, so the status alone makes the difference: 404 does
         // not bring back the expired list.
         ASSERT_TRUE(BM::getBookmarksWithError(nullptr));
         clock->advance(301);
         sim_.addFault("GET", "MOVIE_BOOKMARKS_URL", Fault::withStatus(404));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed({"film-1:A:10", "film-2:M:20"});
    c.arrange();
    // Created after arrange, so messages logged by the preparing read are not captured and the
    // expected line must come from the read under test.
    platform::testing::LogCapture log;
    ErrorPtr error;
    auto list = BM::getBookmarksWithError(&error);
    ASSERT_TRUE(list);
    if (c.stale) {
      EXPECT_EQ(describe(*list), (Texts{"film-1:A:10", "film-2:M:20"}));
      EXPECT_FALSE(error);
    } else {
      EXPECT_TRUE(list->empty());
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), 10000);
      EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data.");
      EXPECT_TRUE(log.contains("Could not get any user bookmarks."));
    }
  }
}

TEST_F(BookmarkManagerTest, SetAndDeleteTable) {
  auto clock = std::make_shared<platform::base::ManualClock>(platform::base::Clock::currentDate());
  platform::base::Clock::setCurrent(clock);
  // set and del return closures that run later, inside the loop, so they copy their arguments;
  // references to the parameters would dangle by then.
  auto set = [](std::string uid, long long offset, std::uint64_t type) {
    return [=](ErrorPtr* error) {
      return BM::setBookmarkForContentForContentUid(uid, Any(offset), type, std::string("sl"), std::string("en"),
                                                    error);
    };
  };
  auto del = [](std::string uid, long long offset, std::uint64_t type) {
    return [=](ErrorPtr* error) { return BM::deleteBookmarkWithUid(uid, Any(offset), type, error); };
  };
  // Reads the seeded list into the cache, giving a case a fresh entry to start from. An ASSERT
  // failing in here leaves only this lambda, and the case itself carries on.
  auto prime = [] { ASSERT_TRUE(BM::getBookmarksWithError(nullptr)); };

  // The answer and the error are checked independently, because they don't always agree: a set
  // after a failed read answers true with error 10000, and a refused call answers false with no
  // error.
  struct Case {
    const char* name;
    Texts middleware;
    std::function<void()> arrange;  // after seeding
    std::function<bool(ErrorPtr*)> act;
    bool answer;
    long error;                    // 0: none
    std::optional<Texts> cache;    // the cached list after; nullopt: no entry
  };
  // Cases without arrange start with no cached list, so the other bookmarks they expect must come
  // from the middleware. For the cap of three, manual bookmarks of film-1, film-2 and film-3 plus
  // a new one for film-4 make four; film-1's goes as the first manual one, while film-9's
  // automatic one stays.
  const Case cases[] = {
      {"automatic replaces the content's automatic one, at the end",
       {"film-1:A:100", "film-2:M:50", "film-1:M:70"}, nullptr, set("film-1", 300, kAuto), true, 0,
       Texts{"film-2:M:50", "film-1:M:70", "film-1:A:300"}},
      {"automatic set twice leaves one",
       {"film-2:M:50"}, [&] { ASSERT_TRUE(set("film-1", 10, kAuto)(nullptr)); }, set("film-1", 20, kAuto), true, 0,
       Texts{"film-2:M:50", "film-1:A:20"}},
      {"a fourth manual bookmark pushes out the oldest manual one, of another content",
       {"film-1:M:10", "film-9:A:5", "film-2:M:20", "film-3:M:30"}, nullptr, set("film-4", 40, kManual), true, 0,
       Texts{"film-9:A:5", "film-2:M:20", "film-3:M:30", "film-4:M:40"}},
      {"automatic bookmarks never count toward the cap",
       {"film-1:A:1", "film-2:A:2", "film-3:M:3", "film-4:M:4"}, nullptr, set("film-5", 5, kManual), true, 0,
       Texts{"film-1:A:1", "film-2:A:2", "film-3:M:3", "film-4:M:4", "film-5:M:5"}},
      {"an automatic bookmark never pushes out a manual one",
       {"film-1:M:1", "film-2:M:2", "film-3:M:3"}, nullptr, set("film-4", 4, kAuto), true, 0,
       Texts{"film-1:M:1", "film-2:M:2", "film-3:M:3", "film-4:A:4"}},
      {"refused by the middleware: the cache is not touched",
       {"film-1:M:1"}, [&] { prime(); sim_.addFault("POST", "MOVIE_BOOKMARKS_URL/{contentUid}/{offset}", Fault::withStatus(500)); },
       set("film-2", 2, kManual), false, 0, Texts{"film-1:M:1"}},
      {"after a failed read the others are kept",
       {"film-1:M:1", "film-2:A:2"},
       [&] { sim_.addFault("GET", "MOVIE_BOOKMARKS_URL", Fault::withStatus(500)); }, set("film-3", 3, kManual), true,
       10000, std::nullopt},
      {"delete drops the bookmark of that type and offset, not the content's first",
       {"film-1:A:100", "film-1:M:200", "film-2:M:300"}, prime, del("film-1", 200, kManual), true, 0,
       Texts{"film-1:A:100", "film-2:M:300"}},
      {"delete with an expired list answers yes and changes nothing",
       {"film-1:M:10", "film-2:M:20"}, [&] { prime(); clock->advance(301); }, del("film-1", 10, kManual), true, 0,
       Texts{"film-1:M:10", "film-2:M:20"}},
      {"delete of a bookmark missing from the fresh list",
       {"film-1:M:10"},
       [&] {
         // The list is cached before the middleware's changes, so film-7 exists there but not in
         // the fresh cached list. That mismatch is what yields 20006.
         prime();
         catalogue()->setBookmarks(1001, seedOf({"film-1:M:10", "film-7:M:70"}));
       },
       del("film-7", 70, kManual), false, 20006, Texts{"film-1:M:10"}},
      {"delete refused by the middleware", {"film-1:M:10"}, prime, del("film-1", 11, kManual), false, 0,
       Texts{"film-1:M:10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault that a case did not use up would otherwise strike the next one.
    sim_.clearFaults();
    // Seeding comes before arrange, since priming reads what was seeded. It also removes the
    // previous case's entry, which keeps the shared clock's earlier advances from mattering.
    seed(c.middleware);
    if (c.arrange) c.arrange();
    ErrorPtr error;
    EXPECT_EQ(c.act(&error), c.answer);
    if (c.error) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), c.error);
    } else {
      EXPECT_FALSE(error);
    }
    // Comparing optionals also tells a missing entry from an empty list, which the failed-read
    // case depends on.
    EXPECT_EQ(cached(), c.cache);
  }
}

// Had the set cached a list holding just film-3, the next read would hide film-1 and film-2. With
// no entry left, that read goes to the middleware, which by then holds all three. This relies on
// the fault being spent by the read inside the set.
TEST_F(BookmarkManagerTest, AfterAFailedReadTheNextReadHasEveryBookmark) {
  seed({"film-1:M:1", "film-2:A:2"});
  sim_.addFault("GET", "MOVIE_BOOKMARKS_URL", Fault::withStatus(500));
  ASSERT_TRUE(BM::setBookmarkForContentForContentUid("film-3", Any(3), kManual, std::nullopt, std::nullopt, nullptr));
  auto list = BM::getBookmarksWithError(nullptr);
  ASSERT_TRUE(list);
  EXPECT_EQ(describe(*list), (Texts{"film-1:M:1", "film-2:A:2", "film-3:M:3"}));
}

TEST_F(BookmarkManagerTest, LocalBookmarkCarriesALocalIdAndTheLanguages) {
  seed({});
  ASSERT_TRUE(
      BM::setBookmarkForContentForContentUid("rec-1", Any(90), kManual, std::string("sl"), std::string("en"), nullptr));
  auto list = BM::getBookmarksForContentId(std::string("rec-1"), nullptr);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  // 1045 is the number fixed by the fixture's draw, which shows that this bookmark was made
  // locally when it was set.
  EXPECT_EQ((*list)[0]->id().intValue(), 1045);
  EXPECT_EQ((*list)[0]->subtitleLanguage(), "sl");
  EXPECT_EQ((*list)[0]->audioLanguage(), "en");
  // The middleware got this device's uid.
  auto posts = sim_.requestsTo("MOVIE_BOOKMARKS_URL/{contentUid}/{offset}");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/restapi/rest/1/users/1001/bookmarks/rec-1/90");
  bool sentDevice = false;
  // The assignment binds last, so the flag turns true once a single parameter matches in both name
  // and value.
  for (const auto& [name, value] : posts[0].formParams()) sentDevice |= name == "device_uid" && value == BM::p_deviceUid();
  EXPECT_TRUE(sentDevice);
}

// The fixture draws the same number every time: each bookmark set still
// gets an id of its own, in the local range, unlike any other in the list.
TEST_F(BookmarkManagerTest, LocalIdsAreNeverShared) {
  seed({"film-1:M:5"});
  ASSERT_TRUE(BM::setBookmarkForContentForContentUid("film-1", Any(20), kManual, std::nullopt, std::nullopt, nullptr));
  ASSERT_TRUE(BM::setBookmarkForContentForContentUid("film-1", Any(90), kAuto, std::nullopt, std::nullopt, nullptr));
  ASSERT_TRUE(BM::setBookmarkForContentForContentUid("film-2", Any(30), kManual, std::nullopt, std::nullopt, nullptr));
  // Replaces film-1's automatic bookmark, which had 1046. The new one still gets 1048, not 1046,
  // so the number of the bookmark being replaced counts as taken.
  ASSERT_TRUE(BM::setBookmarkForContentForContentUid("film-1", Any(95), kAuto, std::nullopt, std::nullopt, nullptr));
  auto list = BM::getBookmarksWithError(nullptr);
  ASSERT_TRUE(list);
  std::set<std::int64_t> ids;
  std::vector<std::int64_t> local;
  for (const auto& b : *list) {
    ids.insert(b->id().intValue());
    // Splits off the locally numbered bookmarks; the seeded one is expected to have an id below
    // 1000.
    if (b->id().intValue() >= 1000) local.push_back(b->id().intValue());
  }
  EXPECT_EQ(ids.size(), list->size()) << "ids alike";
  EXPECT_EQ(local, (std::vector<std::int64_t>{1045, 1047, 1048})) << "drawn 1045, then the next free";
  // Every local number taken: still none alike.
  seed({});
  // Automatic bookmarks of different contents neither replace each other nor fall under the cap,
  // so all 257 stay in the list.
  for (int i = 0; i < 257; ++i) {
    ASSERT_TRUE(BM::setBookmarkForContentForContentUid("film-" + std::to_string(i), Any(10), kAuto, std::nullopt,
                                                       std::nullopt, nullptr));
  }
  list = BM::getBookmarksWithError(nullptr);
  ASSERT_TRUE(list);
  ids.clear();
  for (const auto& b : *list) ids.insert(b->id().intValue());
  EXPECT_EQ(ids.size(), list->size());
  // The draw spans 255 numbers, 1000 to 1254. The last two of the 257 bookmarks therefore go past
  // it, to 1255 and 1256.
  EXPECT_EQ(*ids.rbegin(), 1256);
}

TEST_F(BookmarkManagerTest, WithoutASignedInUser) {
  KLUserManager::sharedInstance().removeAllUsers();
  ASSERT_FALSE(KLUserManager::sharedInstance().getCurrentUser());
  // A missing content id is answered with an empty list even when nobody is signed in, whereas a
  // real id gives null and 20011 below.
  auto empty = BM::getBookmarksForContentId(std::nullopt, nullptr);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  ErrorPtr error;
  EXPECT_FALSE(BM::getBookmarksWithError(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20011);
  // Cleared before each call, so that an error left from the previous one can't satisfy the next
  // check.
  error.reset();
  EXPECT_FALSE(BM::getBookmarksForContentId(std::string("film-1"), &error));
  EXPECT_EQ(error ? error->code() : 0, 20011);
  error.reset();
  EXPECT_FALSE(BM::setBookmarkForContentForContentUid("film-1", Any(1), kAuto, std::nullopt, std::nullopt, &error));
  EXPECT_EQ(error ? error->code() : 0, 20011);
}

}  // namespace
}  // namespace lumidor
