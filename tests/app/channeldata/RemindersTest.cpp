// Reminders and recommendations of the guide manager against the simulated
// middleware: the cache rule, changes that keep the other reminders, the
// REMINDERS push message, programmes by a list of ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLEpgManager.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUserReminder.h"
#include "platform/base/Clock.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/TimeZone.h"
#include "sim/ChannelCatalogue.h"

namespace lumidor::testing {
namespace {

using platform::base::Any;
using platform::base::Date;
using platform::base::Dictionary;
using platform::base::ErrorPtr;

constexpr long long kReminderChannel = sim::ChannelCatalogue::kFirstChannelId;

// Fixture whose tests move a manual clock to age the cached reminders and count the simulator's
// recorded requests to tell an answer from the cache from one fetched anew. The guide manager and
// the cache are shared instances, so a test that needs a missing or outdated entry removes or ages
// it itself.
class RemindersTest : public MiddlewareTest {
 protected:
  // The zone and clock are set first so that the base set-up and the sign-in already run on the
  // manual time.
  void SetUp() override {
    platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::utc());
    platform::base::Clock::setCurrent(clock_);
    MiddlewareTest::SetUp();
    signInProfile();
    // Made before any push is posted, so it listens.
    KLEpgManager::sharedInstance();
  }
  // Zone and clock are set through static calls and would outlast the fixture, so both are cleared
  // for the next test.
  void TearDown() override {
    platform::base::Clock::setCurrent(nullptr);
    platform::foundation::TimeZone::setDefault(std::nullopt);
  }

  static double remindersLifetime() { return static_cast<double>(KLCacheManager::sharedInstance().USER_REMINDERS()); }
  size_t reminderFetches() const { return sim_.requestsTo("REMINDERS_URL").size(); }

  // Keys are sorted as text, not as numbers, so expected lists must be written in text order: "10"
  // would come before "9".
  static std::vector<std::string> keysOf(const Dictionary& map) {
    std::vector<std::string> keys = map.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  // Programmes of today's guide that start after now.
  std::vector<long long> futureGuideIds(std::size_t count) const {
    // The window is 24 hours in milliseconds (24 * 3600 * 1000 = 86400000). A programme already
    // running is skipped by the strict comparison with now. Fewer than `count` ids may come back,
    // so callers check the size before indexing.
    const long long nowMs = clock_->now().milliseconds();
    std::vector<long long> ids;
    for (const auto& p : sim::ChannelCatalogue::shared().programmes(kReminderChannel, nowMs, nowMs + 86400000LL)) {
      if (p["start"].get<long long>() > nowMs && ids.size() < count) ids.push_back(p["id"].get<long long>());
    }
    return ids;
  }

  // The resource is pasted into the JSON text as it is, so it must hold no quotes or backslashes.
  // A failed ASSERT here leaves only this helper, not the calling test.
  static void postResourceChanged(const std::string& resource) {
    auto message = KLBSMessage::initWithDictionary(
        *platform::foundation::JSONSerialization::parse(R"({"id":"m1","type":"ResourceChanged","body":{"resource":")" +
                                                         resource + R"("}})"),
        nullptr);
    ASSERT_TRUE(message);
    KLEventManager::postEvent(KLEventMessagingClientMessageReceived,
                              Dictionary{{"eventData", Any::object(message)}});
  }

  // The simulator's reminders are seeded relative to the real time.
  std::shared_ptr<platform::base::ManualClock> clock_ =
      std::make_shared<platform::base::ManualClock>(platform::base::Clock::currentDate());
};

TEST_F(RemindersTest, CachedMapByStatus) {
  // Half a lifetime less one second is advanced below, and that step is above zero only when the
  // lifetime exceeds 2.
  ASSERT_GT(remindersLifetime(), 2);
  struct Case {
    const char* name;
    int status;
    bool cachedBefore;
    bool stale;  // the expired map is answered and extended
  } cases[] = {
      {"503 with an expired map", 503, true, true},
      {"500 with an expired map", 500, true, true},
      {"404 with an expired map", 404, true, false},
      {"503 with nothing cached", 503, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KLEpgManager::sharedInstance().invalidateReminders();
    if (c.cachedBefore) {
      ErrorPtr error;
      EXPECT_EQ(keysOf(KLEpgManager::p_getReminders(&error)), (std::vector<std::string>{"5008", "5010"}));
      EXPECT_FALSE(error);
      clock_->advance(remindersLifetime() + 1);
    } else {
      // With no stored map there is nothing to fall back on, so even a 503 must end in the error.
      KLCacheManager::sharedInstance().removeObjectForKey("1-1001", KLCacheType::USER_REMINDERS);
    }
    // The fault is added after the first read, which has to succeed to fill the cache.
    sim_.addFault("GET", "REMINDERS_URL", sim::Fault::withStatus(c.status));
    ErrorPtr error;
    const auto before = reminderFetches();
    const Dictionary map = KLEpgManager::p_getReminders(&error);
    EXPECT_EQ(reminderFetches(), before + 1);
    if (c.stale) {
      EXPECT_FALSE(error);
      EXPECT_EQ(keysOf(map), (std::vector<std::string>{"5008", "5010"}));
      // Half a lifetime more without asking the middleware.
      clock_->advance(remindersLifetime() / 2 - 1);
      // With a lifetime of 100, the map expired at 100, the failed refresh came at 101 and this
      // read comes at 150. Without the extension the map would still be expired and a second
      // request would go out.
      KLEpgManager::p_getReminders(nullptr);
      EXPECT_EQ(reminderFetches(), before + 1);
    } else {
      // A 404 gives an empty map even though an expired one was stored; of the statuses tried,
      // just 500 and 503 fall back on it.
      EXPECT_TRUE(map.empty());
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), 10000);
      EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data.");
    }
  }
}

TEST_F(RemindersTest, AddingWithoutACachedMapKeepsTheOtherReminders) {
  const auto ids = futureGuideIds(1);
  ASSERT_EQ(ids.size(), 1u);
  ErrorPtr error;
  auto reminder = KLEpgManager::addReminderForProgramId(Any(ids[0]), Any(300), &error);
  ASSERT_TRUE(reminder);
  EXPECT_EQ(reminder->programId().stringValue(), std::to_string(ids[0]));
  EXPECT_EQ(reminder->activationTime(), Any(300));

  // Counted after the add, so requests the add itself made do not matter.
  const auto fetches = reminderFetches();
  EXPECT_EQ(keysOf(KLEpgManager::p_getReminders(nullptr)),
            (std::vector<std::string>{std::to_string(ids[0]), "5008", "5010"}));
  EXPECT_TRUE(KLEpgManager::getReminderByProgramId(Any(5008)));
  // Read from the cache: the change stored the whole map.
  EXPECT_EQ(reminderFetches(), fetches);
}

TEST_F(RemindersTest, RemovingWithoutACachedMapKeepsTheOtherReminders) {
  // Nothing has read the reminders yet in this test, so the removal starts without a map and must
  // still end with the other seeded reminder, 5010.
  ASSERT_TRUE(KLEpgManager::removeReminderForProgramId(Any(5008), nullptr));
  EXPECT_EQ(keysOf(KLEpgManager::p_getReminders(nullptr)), (std::vector<std::string>{"5010"}));

  // With a fresh map the middleware is not asked for the list again.
  const auto fetches = reminderFetches();
  ASSERT_TRUE(KLEpgManager::removeReminderForProgramId(Any(5010), nullptr));
  EXPECT_TRUE(KLEpgManager::p_getReminders(nullptr).empty());
  // An empty map counts as cached too: if it were taken for a missing one, the read above would
  // have fetched again.
  EXPECT_EQ(reminderFetches(), fetches);

  // A refused delete leaves the cached map as it was.
  const auto ids = futureGuideIds(1);
  ASSERT_EQ(ids.size(), 1u);
  // Puts one reminder back, so the map has something to lose if the refused delete changed it.
  ASSERT_TRUE(KLEpgManager::addReminderForProgramId(Any(ids[0]), Any(60), nullptr));
  ErrorPtr error;
  EXPECT_FALSE(KLEpgManager::removeReminderForProgramId(Any(5001), &error));
  EXPECT_EQ(keysOf(KLEpgManager::p_getReminders(nullptr)), (std::vector<std::string>{std::to_string(ids[0])}));
}

TEST_F(RemindersTest, ReminderForAProgrammeThatCannotBeFoundIsNotSent) {
  EXPECT_FALSE(KLEpgManager::addReminderForProgramId(Any(999999), Any(300), nullptr));
  // No POST at all shows that the programme is looked up before anything is sent.
  EXPECT_TRUE(sim_.requestsTo("POST REMINDERS_PROGRAM_URL").empty());
}

TEST_F(RemindersTest, RemindersPushMessageDropsTheCachedMap) {
  KLEpgManager::p_getReminders(nullptr);
  KLEpgManager::p_getReminders(nullptr);
  EXPECT_EQ(reminderFetches(), 1u);

  // A message about another resource must leave the map cached, so the count stays at 1.
  postResourceChanged("RECORDINGS");
  KLEpgManager::getReminders(nullptr);
  EXPECT_EQ(reminderFetches(), 1u);

  postResourceChanged("REMINDERS");
  KLEpgManager::getReminders(nullptr);
  EXPECT_EQ(reminderFetches(), 2u);
}

TEST_F(RemindersTest, ProgrammesOfIdsComeOnceInFirstOrder) {
  const auto ids = futureGuideIds(2);
  ASSERT_EQ(ids.size(), 2u);
  // The repeated id, the empty value and the unknown id 999999 are all dropped, so five entries
  // give two programmes, with ids[1] first as it was named first.
  const auto programs = KLEpgManager::getProgramListForIds({Any(ids[1]), Any(ids[0]), Any(ids[1]), Any(), Any(999999)});
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0]->id().stringValue(), std::to_string(ids[1]));
  EXPECT_EQ(programs[1]->id().stringValue(), std::to_string(ids[0]));
}

TEST_F(RemindersTest, RecommendationsAreCachedAndFailuresGiveError10000) {
  const auto programs = KLEpgManager::getRecommendations();
  ASSERT_TRUE(programs);
  const auto ids = KLEpgManager::fetchRecommendations(nullptr);
  ASSERT_TRUE(ids);
  // One hit for both calls: the second took its ids from what the first had cached.
  EXPECT_EQ(sim_.hitCount("RECOMENDATIONS_URL"), 1u);
  // Stops the test on unequal sizes, before the loop indexes both lists.
  ASSERT_EQ(programs->size(), ids->size());
  for (std::size_t i = 0; i < ids->size(); ++i) EXPECT_EQ((*programs)[i]->id().stringValue(), (*ids)[i].stringValue());

  KLCacheManager::sharedInstance().removeObjectForKey("1-1001", KLCacheType::TV_RECOMMENDATIONS);
  sim_.addFault("GET", "RECOMENDATIONS_URL", sim::Fault::withStatus(503));
  ErrorPtr error;
  const auto none = KLEpgManager::fetchRecommendations(&error);
  // A failure still returns a list, an empty one, so only the error tells it from having no
  // recommendations.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
  EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data for TV recomendations.");
}

}  // namespace
}  // namespace lumidor::testing
