// The channels presenter: its orderings, the choice of the programme on air
// and the next one, the refresh of ended rows, and its loads with their
// failures, over sources that answer on the main queue as the real ones do.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChannelsTestSupport.h"
#include "core/KLEventManager.h"
#include "livetv/ChannelsModule.h"
#include "livetv/ChannelsModuleDelegate.h"
#include "middleware/records/KLProgram.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"

namespace lumidor {
namespace {

using livetvtest::at;
using livetvtest::category;
using livetvtest::channel;
using livetvtest::FakeSources;
using livetvtest::programme;
using platform::base::Date;
namespace dispatch = platform::dispatch;

// Reduces rows of objects to plain numbers, so a failed comparison prints ids rather than
// pointers. Order and duplicates are kept, since the tests below check both.
std::vector<std::int64_t> channelIdsOfList(const ChannelsModule::Channels& channels) {
  std::vector<std::int64_t> ids;
  for (const auto& c : channels) ids.push_back(c->channelId().intValue());
  return ids;
}
// Zero stands for an empty slot. This works because no programme built in this file has the id 0,
// so an expected 0 in a table means "no programme".
std::int64_t programIdOrZero(const std::shared_ptr<KLProgram>& program) { return program ? program->id().intValue() : 0; }

// ---- Orderings ----

TEST(ChannelsOrdering, AllCategoriesComeFirstTheOthersKeepServerOrder) {
  // The all category is put in the middle on purpose: it has to move, while S and F must keep
  // their order relative to one another.
  auto s = category(1, "S", CategoryType::standard);
  auto a = category(2, "A", CategoryType::all);
  auto f = category(3, "F", CategoryType::favorites);
  auto ordered = ChannelsModule::orderedCategories({s, a, f});
  ASSERT_EQ(ordered.size(), 3u);
  // These compare shared pointers, so the ordering has to hand back the same category objects and
  // not rebuilt ones.
  EXPECT_EQ(ordered[0], a);
  EXPECT_EQ(ordered[1], s);
  EXPECT_EQ(ordered[2], f);
}

TEST(ChannelsOrdering, ChannelOrderByCategoryKind) {
  struct Case {
    const char* name;
    CategoryType type;
    // Unset means the category came without a list, which is a different case from a list with
    // nothing in it.
    std::optional<std::vector<std::int64_t>> channelIds;
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> channels;  // id, number
    std::vector<std::int64_t> expected;
  };
  // The delivered order and the numbers are chosen so that a wrong rule shows. In the first case
  // both delivery and numbers give 3, 5, 7, so 7, 3, 5 can come from the user's list alone. With
  // equal numbers, 22 (number 1) moves to the front while 20 and 21 (both 4) stay as delivered,
  // which needs a stable sort.
  const std::vector<Case> cases = {
      {"favourites follow the user's list, not the numbers", CategoryType::favorites, std::vector<std::int64_t>{7, 3, 5},
       {{3, 3}, {5, 5}, {7, 7}}, {7, 3, 5}},
      {"favourites without a list keep the delivered order", CategoryType::favorites, std::nullopt,
       {{5, 5}, {3, 3}}, {5, 3}},
      {"standard by number", CategoryType::standard, std::nullopt, {{10, 3}, {11, 1}, {12, 2}}, {11, 12, 10}},
      {"equal numbers keep the delivered order", CategoryType::standard, std::nullopt,
       {{20, 4}, {21, 4}, {22, 1}}, {22, 20, 21}},
      {"a channel without a number goes last", CategoryType::all, std::nullopt,
       {{30, std::nullopt}, {31, 9}}, {31, 30}},
  };
  for (const auto& c : cases) {
    auto cat = category(1, "C", c.type, c.channelIds);
    ChannelsModule::Channels channels;
    for (const auto& [id, number] : c.channels) channels.push_back(channel(id, number));
    // The case name goes with the failure, because the loop gives the same line number for all
    // cases.
    EXPECT_EQ(channelIdsOfList(ChannelsModule::orderedChannels(*cat, channels)), c.expected) << c.name;
  }
}

// ---- Programme on air and next ----

TEST(ChannelsMatching, CurrentAndNextByTheTimesOfTheGuide) {
  // A stays fixed, so a case varies the clock and the start of B. An expected 0 is an empty slot.
  struct Case {
    const char* name;
    const char* now;
    const char* bStart;
    std::int64_t current;
    std::int64_t next;
  };
  // A 10:00-11:00 and B from bStart to 12:00 on channel 1.
  const std::vector<Case> cases = {
      {"B follows A", "10:30:00", "11:00:00", 1, 2},
      {"a second's gap: no successor, A is not shown twice", "10:30:00", "11:00:01", 1, 0},
      {"at exactly 11:00 nothing is on air", "11:00:00", "11:00:00", 0, 0},
      {"at exactly 10:00 A has not begun", "10:00:00", "11:00:00", 0, 0},
      {"in B", "11:30:00", "11:00:00", 2, 0},
  };
  for (const auto& c : cases) {
    // Both ends of a programme are exclusive. At 11:00:00 A (10:00-11:00) is over and B, starting
    // at 11:00:00, has not begun, so neither is on air; at 11:30:00 B is.
    ChannelsModule::Programs guide = {programme(1, 1, "10:00:00", "11:00:00"), programme(2, 1, c.bStart, "12:00:00")};
    auto reduced = ChannelsModule::currentAndNextPrograms(guide, at(c.now));
    // The row is built without a time: what is on air and what is next must be told from the
    // reduced list alone. When B starts at 11:00:01 that list has no successor for A, and A must
    // fill the first slot without filling the second as well.
    auto row = ChannelsModule::channelData(channel(1, 1), reduced);
    EXPECT_EQ(programIdOrZero(row.currentProgram), c.current) << c.name;
    EXPECT_EQ(programIdOrZero(row.nextProgram), c.next) << c.name;
  }
}

TEST(ChannelsMatching, ReducedListIsCurrentThenSuccessorsAndChannelsWithoutProgrammesGetNone) {
  // At 10:30 programme 11 is over, 12 is on air and 13 starts where 12 ends. On channel 2, 21 is
  // on air until 10:45, where both 22 and 23 start; 22 stands first in the guide and is taken. The
  // result lists the current ones of both channels, 12 and 21, before the successors 13 and 22.
  ChannelsModule::Programs guide = {
      programme(11, 1, "09:00:00", "10:00:00"), programme(12, 1, "10:00:00", "11:00:00"),
      programme(13, 1, "11:00:00", "12:00:00"), programme(21, 2, "10:15:00", "10:45:00"),
      programme(22, 2, "10:45:00", "11:30:00"), programme(23, 2, "10:45:00", "11:00:00"),
  };
  auto reduced = ChannelsModule::currentAndNextPrograms(guide, at("10:30:00"));
  std::vector<std::int64_t> ids;
  for (const auto& p : reduced) ids.push_back(p->id().intValue());
  // The first programme starting at the end is the successor.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{12, 21, 13, 22}));
  // Channel 3 has no entry in the guide, so its row must stay empty rather than borrow a programme
  // of another channel.
  auto none = ChannelsModule::channelData(channel(3, 3), reduced);
  EXPECT_FALSE(none.currentProgram);
  EXPECT_FALSE(none.nextProgram);
}

TEST(ChannelsMatching, OnlyAMissingOrNilDescriptionNeedsDetails) {
  auto p = programme(1, 1, "10:00:00", "11:00:00");
  p->setProgramDescription(std::nullopt);
  EXPECT_TRUE(ChannelsModule::needsDetails(*p));
  // The text "nil" counts as missing, just like an unset value.
  p->setProgramDescription(std::string("nil"));
  EXPECT_TRUE(ChannelsModule::needsDetails(*p));
  // An empty text is a description that was delivered, so asking for details again would be a
  // needless request.
  p->setProgramDescription(std::string(""));
  EXPECT_FALSE(ChannelsModule::needsDetails(*p));
}

// ---- Refresh ----

TEST(ChannelsRefresh, EndedRowsAndRowsInAGapAreAskedAgain) {
  // The cache maps a category's index to its rows, and a row is a channel, its current programme
  // and its next one. Channel 1 stands in two categories on purpose.
  ChannelsModule::DataCache cache;
  cache[0] = {
      {channel(1, 1), programme(11, 1, "10:00:00", "11:00:00"), programme(12, 1, "11:00:00", "12:00:00")},
      {channel(2, 2), programme(21, 2, "10:00:00", "12:00:00"), nullptr},
      {channel(3, 3), nullptr, nullptr},
  };
  cache[1] = {{channel(1, 1), programme(11, 1, "10:00:00", "11:00:00"), nullptr}};
  // At 10:30 programmes 11 and 21 are both still running, so channel 3, with nothing on air, is
  // the one to ask for.
  EXPECT_EQ(channelIdsOfList(ChannelsModule::channelsToRefresh(cache, at("10:30:00"))), (std::vector<std::int64_t>{3}));
  // One second past 11:00 programme 11 has ended in both categories. Channel 1 is listed once per
  // row, so it appears twice, around channel 3; duplicates are not merged here. Channel 2 runs
  // until 12:00 and is left out.
  EXPECT_EQ(channelIdsOfList(ChannelsModule::channelsToRefresh(cache, at("11:00:01"))), (std::vector<std::int64_t>{1, 3, 1}));
}

TEST(ChannelsRefresh, RefreshedRowsReplaceTheirChannelsRowsInEveryCategory) {
  auto one = channel(1, 1);
  auto two = channel(2, 2);
  ChannelsModule::DataCache cache;
  cache[0] = {{two, programme(21, 2, "10:00:00", "12:00:00"), nullptr},
              {one, programme(11, 1, "10:00:00", "11:00:00"), programme(12, 1, "11:00:00", "12:00:00")}};
  // Key 4 rather than 1 shows that the second number of a changed pair is the category's key in
  // the cache and not its position.
  cache[4] = {{one, programme(11, 1, "10:00:00", "11:00:00"), programme(12, 1, "11:00:00", "12:00:00")}};
  ChannelsModule::Rows refreshed = {
      {one, programme(12, 1, "11:00:00", "12:00:00"), programme(13, 1, "12:00:00", "13:00:00")},
      // Unchanged: no reload.
      {two, programme(21, 2, "10:00:00", "12:00:00"), nullptr},
  };
  // The update returns a new cache together with the places that changed, and the old cache serves
  // as the "before" picture at the end.
  auto [updated, pairs] = ChannelsModule::updateChannelsDataCache(cache, refreshed);
  // A pair is the row, then the category. Channel 1 is row 1 of category 0 and row 0 of category
  // 4, which gives {1, 0} and {0, 4}. Channel 2's row is the same as before and yields no pair.
  EXPECT_EQ(pairs, (ChannelsModule::ChangedPairs{{1, 0}, {0, 4}}));
  EXPECT_EQ(programIdOrZero(updated[0][1].currentProgram), 12);
  EXPECT_EQ(programIdOrZero(updated[0][1].nextProgram), 13);
  EXPECT_EQ(programIdOrZero(updated[4][0].currentProgram), 12);
  EXPECT_EQ(programIdOrZero(updated[0][0].currentProgram), 21);
  EXPECT_EQ(programIdOrZero(cache[0][1].currentProgram), 11) << "the stored rows are not touched";
}

// ---- The presenter over its sources ----

class ChannelsPresenter : public ::testing::Test {
 protected:
  // At 10:30 programme 11 is on air on channel 1 and channel 2 is between two programmes; the
  // tests below rely on both. Clock and sources are set before any module is made.
  void SetUp() override {
    platform::base::Clock::setCurrent(clock_);
    clock_->set(at("10:30:00"));
    sources_ = std::make_shared<FakeSources>();
    ChannelsModule::setSources(sources_->sources());
  }
  // The clock and the sources are static settings that outlive a test, so they are taken back here
  // or the next test would start with them.
  void TearDown() override {
    ChannelsModule::setSources(std::nullopt);
    platform::base::Clock::setCurrent(nullptr);
  }
  // The sources answer on the main queue, so the wait has to run that queue itself; a plain sleep
  // would block the very answers it waits for.
  static bool waitFor(const std::function<bool()>& condition) { return dispatch::runMainUntil(condition, 30); }

  // Gives back a module whose categories have arrived. The loads below name a category by its
  // index, which means nothing until then.
  std::shared_ptr<ChannelsModule> loadedModule() {
    auto module = ChannelsModule::make();
    bool done = false;
    module->fetchCategories([&](std::optional<ChannelCategories>) { done = true; });
    // A function that returns a value cannot use ASSERT, which leaves with a bare return, so a
    // failure is recorded here and the test goes on.
    EXPECT_TRUE(waitFor([&] { return done; }));
    return module;
  }
  // The flag ends the wait, while the count catches a completion that is run twice.
  struct Outcome {
    bool called = false;
    int calls = 0;
    bool success = false;
    std::optional<long> index;
    platform::base::ErrorPtr error;
  };
  Outcome load(ChannelsModule& module, long index) {
    // Shared with the callback, so a second call that arrives after this function has returned
    // still writes to live memory.
    auto outcome = std::make_shared<Outcome>();
    module.fetchDataForCategory(index, [outcome](bool success, std::optional<long> i, platform::base::ErrorPtr error) {
      outcome->called = true;
      ++outcome->calls;
      outcome->success = success;
      outcome->index = i;
      outcome->error = error;
    });
    EXPECT_TRUE(waitFor([&] { return outcome->called; })) << "the load never completed";
    // Runs what is still queued behind the first completion, so a second one is counted before the
    // outcome is copied.
    dispatch::drainMain();
    return *outcome;
  }

  // Googletest builds a new fixture for each test, so a time set in one test does not carry over
  // into the next.
  std::shared_ptr<platform::base::ManualClock> clock_ = std::make_shared<platform::base::ManualClock>();
  std::shared_ptr<FakeSources> sources_;
};

TEST_F(ChannelsPresenter, CategoriesAreTheLeavesWithAllFirst) {
  auto module = loadedModule();
  // These positions are the indexes used by the tests below: 0 is All, 1 is Sport and 2 is
  // Favourites.
  ASSERT_EQ(module->categories().size(), 3u);
  EXPECT_EQ(module->categories()[0]->name, "All");
  EXPECT_EQ(module->categories()[1]->name, "Sport");
  EXPECT_EQ(module->categories()[2]->name, "Favourites");
}

TEST_F(ChannelsPresenter, AFailedCategoriesFetchKeepsTheStoredOnesAndGivesNothing) {
  auto module = loadedModule();
  sources_->failCategories = true;
  bool done = false;
  // Starts as a list that is present but empty, so finding it unset later proves that the callback
  // passed nothing.
  std::optional<ChannelCategories> answer = ChannelCategories{};
  module->fetchCategories([&](std::optional<ChannelCategories> categories) {
    answer = categories;
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_FALSE(answer);
  EXPECT_EQ(module->categories().size(), 3u);
}

TEST_F(ChannelsPresenter, LoadsACategoryWithItsProgrammesAndStoresItsRows) {
  auto module = loadedModule();
  auto outcome = load(*module, 1);  // Sport: channels 2 and 1, numbered 2 and 1
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(outcome.index, 1);
  auto rows = module->dataForCategory(1, true);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  // The channels arrive as 2, 1 and are stored by number, so channel 1 is the first row.
  EXPECT_EQ((*rows)[0].channel->channelId().intValue(), 1);
  EXPECT_EQ(programIdOrZero((*rows)[0].currentProgram), 11);
  EXPECT_EQ(programIdOrZero((*rows)[0].nextProgram), 12);
  EXPECT_EQ(programIdOrZero((*rows)[1].currentProgram), 0) << "channel 2 is between programmes";
  // A programme whose description was "nil" came back with its details.
  EXPECT_EQ((*rows)[0].currentProgram->programDescription(), "detailed");
  // One request, for programme 11, whose description had to be completed.
  EXPECT_EQ(sources_->detailRequests, (std::vector<std::int64_t>{11}));
}

TEST_F(ChannelsPresenter, FailedLoadsCompleteWithTheirErrors) {
  struct Case {
    const char* name;
    long index;
    bool failChannels;
    bool failProgrammes;
    const char* domain;
    long code;
    const char* text;
  };
  // With three categories the valid indexes are 0 to 2, so -1 and 3 lie just outside. The two
  // domains differ in their first letter's case and the comparison sees it: a bad index gives
  // "kol" with code 1, a failed source "Kol" with code 0.
  const std::vector<Case> cases = {
      {"below the list", -1, false, false, "kol", 1, "No category at given index (-1)"},
      {"past the list", 3, false, false, "kol", 1, "No category at given index (3)"},
      {"channels fail", 0, true, false, "Kol", 0, "No categoryChannels found!"},
      {"programmes fail", 0, false, true, "Kol", 0, "Programs for Channels not found"},
  };
  for (const auto& c : cases) {
    // A new module per case, so rows stored by one cannot hide a failure in another. The sources
    // are shared, which is why both failure flags are written again on each pass.
    auto module = loadedModule();
    sources_->failChannels = c.failChannels;
    sources_->failProgrammes = c.failProgrammes;
    // The counter keeps growing over the cases, so its value before the load is what the later
    // check compares with.
    const int channelRequests = sources_->channelRequests;
    auto outcome = load(*module, c.index);
    EXPECT_EQ(outcome.calls, 1) << c.name;
    EXPECT_FALSE(outcome.success) << c.name;
    EXPECT_FALSE(outcome.index) << c.name;
    ASSERT_TRUE(outcome.error) << c.name;
    EXPECT_EQ(outcome.error->domain(), c.domain) << c.name;
    EXPECT_EQ(outcome.error->code(), c.code) << c.name;
    EXPECT_EQ(outcome.error->localizedDescription(), c.text) << c.name;
    if (c.index < 0 || c.index >= 3) {
      // A bad index has to be refused before any request goes out.
      EXPECT_EQ(sources_->channelRequests, channelRequests) << c.name;
    }
    // No rows may be left behind by a failed load, and an index outside the list is answered with
    // nothing as well.
    EXPECT_FALSE(module->dataForCategory(c.index, false)) << c.name;
  }
}

TEST_F(ChannelsPresenter, AnEmptyCategoryAndFavouritesWithoutIdsBothComplete) {
  auto module = loadedModule();
  // The favourites category has no channel ids: the API delivers nothing.
  auto outcome = load(*module, 2);
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(outcome.index, 2);
  // An empty list that is present means "loaded, no channels"; an unset one would mean the page
  // was never loaded.
  auto rows = module->dataForCategory(2, false);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
}

TEST_F(ChannelsPresenter, ALoadWhoseCategoryWasReplacedMeanwhileStillCompletes) {
  auto module = loadedModule();
  // The source keeps back its programmes answer until released, which holds the load open while
  // the categories change under it.
  sources_->holdProgrammes = true;
  // Written out instead of using the load helper, which waits for the completion and would time
  // out while the answer is held.
  auto outcome = std::make_shared<Outcome>();
  module->fetchDataForCategory(1, [outcome](bool success, std::optional<long> i, platform::base::ErrorPtr error) {
    outcome->called = true;
    ++outcome->calls;
    outcome->success = success;
    outcome->index = i;
    outcome->error = error;
  });
  // Waits until the load has reached its last step; an earlier event would replace the categories
  // before the load had picked one.
  ASSERT_TRUE(waitFor([&] { return sources_->heldProgrammes != nullptr; }));
  // Event 1 fetches the categories again: new objects.
  KLEventManager::postEvent(KLEventFavouritesRefreshed);
  // Read after the post, so the wait below relies on the new fetch being made later, while the
  // main queue runs.
  const int fetches = sources_->categoryRequests;
  ASSERT_TRUE(waitFor([&] { return sources_->categoryRequests > fetches; }));
  // Lets the new categories be stored before the old load gets its answer; otherwise the load
  // would still find its category in place.
  dispatch::drainMain();
  sources_->releaseProgrammes();
  ASSERT_TRUE(waitFor([&] { return outcome->called; })) << "a load for a replaced category never completed";
  dispatch::drainMain();
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_TRUE(outcome->success);
  // Success without an index tells the caller that the load is over but that there is no page to
  // reload.
  EXPECT_FALSE(outcome->index);
  EXPECT_FALSE(module->dataForCategory(1, false)) << "rows of a replaced category are not stored";
}

class ChannelsReloadCounter : public ChannelsModuleDelegate {
 public:
  void reloadCollectionView() override {
    ++reloads;
    // One call off the main thread turns this false for good, however many correct calls follow.
    onMain = onMain && dispatch::isMainThread();
  }
  std::atomic<int> reloads{0};
  bool onMain = true;
};

TEST_F(ChannelsPresenter, AFavouritesChangeAsksForTheFavouritesPageOnceAndReloadsTheList) {
  auto module = loadedModule();
  // Both pages get their rows before the event, so an unset answer further down comes from the
  // favourites check and not from a page never loaded.
  ASSERT_TRUE(load(*module, 2).success);
  ASSERT_TRUE(load(*module, 1).success);
  auto delegate = std::make_shared<ChannelsReloadCounter>();
  module->setDelegate(delegate);
  // Posted by the push connection's thread.
  std::thread poster([] { KLEventManager::postEvent(KLEventFavouritesRefreshed); });
  // The post is finished before the wait begins, so the reload must have been passed from that
  // thread to the main one.
  poster.join();
  ASSERT_TRUE(waitFor([&] { return delegate->reloads.load() == 1; }));
  EXPECT_TRUE(delegate->onMain);
  EXPECT_TRUE(module->shouldReloadFavorites());
  // The categories were fetched again: the favourites category is new.
  EXPECT_TRUE(module->dataForCategory(2, false)) << "asked without the check it answers its rows";
  // Reading the rows without the check has not used up the mark.
  EXPECT_TRUE(module->shouldReloadFavorites());
  EXPECT_TRUE(module->dataForCategory(1, true)) << "another kind is never held back";
  // The order matters: this call uses up the mark, so the next one answers the stored rows again.
  EXPECT_FALSE(module->dataForCategory(2, true)) << "the first check asks for a new load";
  EXPECT_TRUE(module->dataForCategory(2, true)) << "once";
}

TEST_F(ChannelsPresenter, ANotificationOfChangedChannelsChangesNothing) {
  auto module = loadedModule();
  const int fetches = sources_->categoryRequests;
  platform::foundation::NotificationCenter::defaultCenter().post(KolvaneSdk::kChannelsUpdatedNotification);
  // An absence cannot be waited for, so whatever the post might have queued is run before the
  // counts are compared.
  dispatch::drainMain();
  EXPECT_EQ(sources_->categoryRequests, fetches);
  EXPECT_FALSE(module->shouldReloadFavorites());
}

TEST_F(ChannelsPresenter, TheTickRefreshesEndedRowsAndRowsWhereAProgrammeHasBegun) {
  auto module = loadedModule();
  ASSERT_TRUE(load(*module, 1).success);
  ASSERT_TRUE(load(*module, 0).success);  // All: channels 1, 2, 3
  // At 10:30 nothing changed since the load: only channel 2's gap is asked.
  std::optional<ChannelsModule::ChangedPairs> pairs;
  bool done = false;
  module->updateEndedPrograms([&](std::optional<ChannelsModule::ChangedPairs> p) {
    pairs = p;
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  ASSERT_TRUE(pairs);
  // A list that is present but empty means programmes were asked for and no row changed. It
  // differs from an unset one, which means nothing was asked.
  EXPECT_TRUE(pairs->empty());
  // 11:00:30: channel 1's programme ended and channel 2's began.
  clock_->set(at("11:00:30"));
  // Without this reset the second wait would end at once on the first answer.
  done = false;
  module->updateEndedPrograms([&](std::optional<ChannelsModule::ChangedPairs> p) {
    pairs = p;
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  ASSERT_TRUE(pairs);
  // Channel 1 is row 0 and channel 2 row 1 on both pages, which makes four pairs. Category 0 comes
  // first although category 1 was loaded first.
  EXPECT_EQ(*pairs, (ChannelsModule::ChangedPairs{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  auto all = module->dataForCategory(0, false);
  EXPECT_EQ(programIdOrZero((*all)[0].currentProgram), 12);
  EXPECT_EQ(programIdOrZero((*all)[1].currentProgram), 22);
  EXPECT_EQ(programIdOrZero((*all)[1].nextProgram), 0);
}

TEST_F(ChannelsPresenter, ARefreshWithNothingToAskStartsNoRequest) {
  // Leaves out channel 2, whose gap would otherwise be asked for on each refresh.
  sources_->onlyChannel = 1;
  auto module = loadedModule();
  ASSERT_TRUE(load(*module, 1).success);  // Sport with channel 1 alone, on air until 11:00
  // Taken after the load, so the load's own request is not counted.
  const int requests = sources_->programmeRequests;
  bool done = false;
  // Starts out present, so the unset value expected below must come from the callback, which has
  // to run even when no request is made.
  std::optional<ChannelsModule::ChangedPairs> pairs = ChannelsModule::ChangedPairs{};
  module->updateEndedPrograms([&](std::optional<ChannelsModule::ChangedPairs> p) {
    pairs = p;
    done = true;
  });
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_FALSE(pairs);
  EXPECT_EQ(sources_->programmeRequests, requests);
}

}  // namespace
}  // namespace lumidor
