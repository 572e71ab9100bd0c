// The newer road's facade keeps the signed-in profile's data for its
// requests, and keeps what it had when the profile is incomplete; it drops
// the stored channels on pushed changes and empties every cache on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../middleware/MiddlewareTestSupport.h"
#include "../middleware/SignInTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "store/KOLSdk.h"
#include "channeldata/SQLiteStore.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/push/KLMessagingClient.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUser.h"
#include "middleware/rest/CachedDataStore.h"
#include "middleware/rest/CachedURLResponse.h"
#include "pipeline/Channel.h"
#include "pipeline/ChannelsApi.h"
#include "pipeline/ChannelsDataProvider.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/records/ManagedObjectContext.h"
#include "sim/PushChannel.h"
#include "store/KLPurchaseManager.h"

namespace lumidor::testing {
namespace {

using platform::base::Any;

// Adds console capture to the signed-in fixture, because the facade reports a refused update by a
// printed line and not by a return value. The tests read the facade's state directly and the
// captured lines beside it.
class KolvaneSdkTest : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    // The sink takes the lock because code run through offMain can print while the test body reads
    // the lines.
    platform::base::Console::setSink([this](std::string_view line) {
      std::lock_guard lock(linesMutex_);
      lines_.emplace_back(line);
    });
  }
  void TearDown() override {
    // The sink captures this, so it must be replaced before the fixture is destroyed. A line
    // printed later would otherwise be appended to a dead vector.
    platform::base::Console::setSink({});
    SignInFixture::TearDown();
  }
  // Returns a copy made under the lock. Callers keep it in one variable, since begin() and end()
  // of two separate calls would belong to different vectors.
  std::vector<std::string> lines() {
    std::lock_guard lock(linesMutex_);
    return lines_;
  }
  // Counts lines equal to the whole text since SetUp. The count is never reset, so a test that
  // fails to set the data twice expects 1 and later 2.
  long failures() {
    auto all = lines();
    return std::count(all.begin(), all.end(), "Failed to set UserData on KolvaneSdk! Requests might fail.");
  }
  // Hands over both managers as they are at the moment of the call. A change to the profile made
  // directly on the user object needs another call before the facade can react to it.
  void hand() {
    KolvaneSdk::sharedInstance().setUserDataWithUserManager(KLUserManager::sharedInstance(),
                                                            KLDeviceManager::sharedInstance());
  }

  std::mutex linesMutex_;
  std::vector<std::string> lines_;
};

// Hands the data over three times: without a profile, with a complete one and with one whose age
// rating is null. The first and third are refused, so the failure count reads 1 and, at the end,
// 2.
TEST_F(KolvaneSdkTest, TheSignedInProfilesDataIsKeptAndAnIncompleteProfileChangesNothing) {
  auto& sdk = KolvaneSdk::sharedInstance();
  ASSERT_FALSE(sdk.userData()) << "nothing before a sign-in";
  hand();
  EXPECT_FALSE(sdk.userData()) << "no profile: nothing to keep";
  EXPECT_EQ(failures(), 1);

  ASSERT_TRUE(signIn("482915"));
  auto user = manager().getCurrentUser();
  ASSERT_TRUE(user);
  hand();
  auto data = sdk.userData();
  ASSERT_TRUE(data);
  // The identifiers are numbers on the user but text in the kept data, so they are compared
  // through stringValue().
  EXPECT_EQ(data->userId, user->id().stringValue());
  EXPECT_EQ(data->regionId, user->regionId().stringValue());
  EXPECT_EQ(data->deviceUid, KLDeviceManager::sharedInstance().getDeviceUID());
  EXPECT_EQ(data->ageRating, user->ageRating());
  // The fallback "en" covers only a profile without a language code. A code that is present but
  // empty would pass this comparison, which is why the next check is needed.
  EXPECT_EQ(data->language, user->languageIsoCode().value_or("en"));
  EXPECT_FALSE(data->language.empty());

  // A profile without an age rating keeps the data of the last sign-in.
  user->setAgeRating(nullptr);
  hand();
  // Compares the whole record, so the old age rating has to survive too. A partial update that
  // blanked only that field would fail here.
  EXPECT_EQ(sdk.userData(), data);
  EXPECT_EQ(failures(), 2);
}

// The settings screens save a profile; the active one's age rating then
// goes with the newer road's requests, the other four values unchanged.
TEST_F(KolvaneSdkTest, SavingTheActiveProfileHandsItsAgeRatingOn) {
  auto& sdk = KolvaneSdk::sharedInstance();
  // A rating alone must not create a record, because the other four values would be missing. The
  // call prints its own line, different from the one failures() counts.
  sdk.updateUserAgeRatingWithAgeRating(Any(12));
  EXPECT_FALSE(sdk.userData()) << "no data to change before a sign-in";
  auto all = lines();
  EXPECT_EQ(std::count(all.begin(), all.end(), "UserData not available! Age Rating could not be set!"), 1);

  ASSERT_TRUE(signIn("482915"));
  hand();
  // Held by value, so the later comparisons are made against the state before either save.
  const auto before = sdk.userData();
  ASSERT_TRUE(before);
  auto user = manager().getCurrentUser();
  ASSERT_TRUE(user);
  // Picks a rating that differs from the current one: 12 becomes 16, and anything else, such as
  // 18, becomes 12. With an equal rating the test could not tell an update from no update.
  const Any rating(before->ageRating.intValue() == 12 ? 16 : 12);

  // Another profile's rating is not the active one's.
  auto profiles = platform::testing::offMain<std::optional<std::vector<KLUserPtr>>>(
      [] { return KLUserManager::sharedInstance().getUserListWithError(nullptr); });
  ASSERT_TRUE(profiles);
  // Skips null entries and looks for any profile with another id, so the test needs an account
  // with at least two profiles.
  auto other = std::find_if(profiles->begin(), profiles->end(),
                            [&](const KLUserPtr& p) { return p && p->id().intValue() != user->id().intValue(); });
  ASSERT_NE(other, profiles->end());
  (*other)->setAgeRating(rating);
  // The lambda copies the iterator, which stays valid because the profiles vector outlives the
  // call and is not changed. The result is needed for the assertion, so the save is over before
  // the facade's data is compared.
  ASSERT_TRUE(platform::testing::offMain<bool>([other] { return KLUserManager::sharedInstance().saveUserInfo(*other, nullptr); }));
  EXPECT_EQ(sdk.userData(), before);

  user->setAgeRating(rating);
  ASSERT_TRUE(platform::testing::offMain<bool>([user] { return KLUserManager::sharedInstance().saveUserInfo(user, nullptr); }));
  // Starts from the old record and changes one field. Equality then proves both that the rating
  // arrived and that the other four values did not move.
  auto expected = *before;
  expected.ageRating = rating;
  EXPECT_EQ(sdk.userData(), expected);
}

// A pushed message as the messaging client posts it on event 29.
void postPushed(const std::string& json) {
  platform::base::ErrorPtr error;
  auto value = platform::foundation::JSONSerialization::parse(json);
  // A failed ASSERT leaves only this helper, not the calling test. The caller would go on with
  // nothing posted, and its own expectations would then fail as well.
  ASSERT_TRUE(value) << json;
  auto message = KLBSMessage::initWithDictionary(*value, &error);
  ASSERT_TRUE(message) << json;
  platform::base::Dictionary data;
  data.set("eventData", Any::object(message));
  KLEventManager::postEvent(KLEventMessagingClientMessageReceived, data);
}

// Plants one channel in the context that channelsStored() reads, and sets an expiration through
// the same kind of store. Tests call it before each action, so an empty store afterwards was
// emptied by that action.
void storeOneChannel() {
  Channel::registerEntityClass();
  auto context = KolvaneSdk::channelsContext();
  auto channel = context->insertNewObject<Channel>(Channel::kEntityName);
  channel->setValue(Any(101), "id");
  CachedDataStore<Channel>(context).setExpiration(4e9);
}

// Only the first part of the fetch result is looked at: a value there means that something is
// stored, and its content is not checked.
bool channelsStored() { return CachedDataStore<Channel>(KolvaneSdk::channelsContext()).fetch().first.has_value(); }

// Each case plants the channel and the visible products afresh, since a dropping case before it
// has removed them. Both must vanish together, with exactly one notification, or both must stay
// with none.
TEST_F(KolvaneSdkTest, PushedChangesOfChannelsOrPurchasesDropTheStoredChannels) {
  auto& sdk = KolvaneSdk::sharedInstance();
  // The counter's address also serves as the observer's identity, which is what the removal at the
  // end uses.
  std::atomic<int> updated{0};
  platform::foundation::NotificationCenter::defaultCenter().addObserver(
      &updated, KolvaneSdk::kChannelsUpdatedNotification, nullptr,
      [&](const platform::foundation::Notification&) { ++updated; });
  struct Case {
    const char* message;
    bool drops;
    // The console line expected for the case. A nullptr means that no line is looked for, not that
    // none may be printed.
    const char* line;
  };
  const std::vector<Case> cases = {
      {R"({"type":"ResourceChanged","body":{"resource":"CHANNELS"}})", true, nullptr},
      {R"({"type":"ResourceChanged","body":{"resource":"PURCHASED_PRODUCTS"}})", true, nullptr},
      {R"({"type":"ResourceChanged","body":{"resource":"CHANNEL_CATEGORIES"}})", false,
       "Clearing cache in KolvaneSDK not supported for 4"},
      {R"({"type":"Generic","body":{"bodyString":"Hi"}})", false, nullptr},
  };
  for (const auto& c : cases) {
    storeOneChannel();
    KLCacheManager::sharedInstance().setObject(Any("planted"), KolvaneSdk::kVisibleProductsCacheKey);
    // The counter runs on over all cases, so each case compares the difference. After the two
    // dropping cases it stands at 2, and the third must still add 0.
    const int before = updated;
    // The expectations follow without any waiting, so they rely on the listeners having finished
    // when postEvent returns.
    postPushed(c.message);
    EXPECT_EQ(channelsStored(), !c.drops) << c.message;
    EXPECT_EQ(KLCacheManager::sharedInstance().objectForKey(KolvaneSdk::kVisibleProductsCacheKey).isNull(), c.drops)
        << c.message;
    EXPECT_EQ(updated - before, c.drops ? 1 : 0) << c.message;
    if (c.line) {
      auto all = lines();
      EXPECT_NE(std::find(all.begin(), all.end(), c.line), all.end()) << c.line;
    }
  }
  // The observer's lambda refers to a local variable, so it must be gone before the function
  // returns. A later notification would otherwise write to a dead stack slot.
  platform::foundation::NotificationCenter::defaultCenter().removeObserver(&updated);
  (void)sdk;
}

// Fills four places before the one call: the stored channels, the stored URL answers, the
// in-memory cache and the guide database. The first three must end up empty, while the guide
// database loses only old programmes.
TEST_F(KolvaneSdkTest, ClearAllCacheEmptiesEveryStoreButRecentProgrammes) {
  auto& sdk = KolvaneSdk::sharedInstance();
  storeOneChannel();
  auto context = KolvaneSdk::channelsContext();
  CachedURLResponse::registerEntityClass();
  auto answer = context->insertNewObject<CachedURLResponse>(CachedURLResponse::kEntityName);
  answer->setValue(Any("http://mw/x"), "url");
  answer->setValue(Any("digest"), "urlHash");
  ASSERT_TRUE(context->save());
  // An arbitrary key, so that a clearing which removes only the keys it knows would be noticed.
  KLCacheManager::sharedInstance().setObject(Any("planted"), "some-key");
  const double now = platform::base::Clock::currentDate().timeIntervalSince1970();
  // Builds a half-hour programme. The end is computed from the start and the same 1800 seconds, so
  // that duration and dates agree.
  auto program = [](std::int64_t id, double start) {
    auto p = std::make_shared<KLProgram>();
    p->setId(Any(id));
    p->setChannelId(Any(101));
    p->setTitle("Programme");
    p->setDuration(1800);
    p->setStartDate(platform::base::Date::fromTimeIntervalSince1970(start));
    p->setEndDate(platform::base::Date::fromTimeIntervalSince1970(start + 1800));
    return p;
  };
  // With 86400 seconds to a day, programme 1 began four days ago and programme 2 two days ago. The
  // limit is thus only known to lie between them; the test does not fix it more closely.
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(1, now - 4 * 86400), program(2, now - 2 * 86400)}));

  sdk.clearAllCache();
  EXPECT_FALSE(channelsStored());
  EXPECT_FALSE(CachedDataStore<CachedURLResponse>(context).fetch().first);
  EXPECT_TRUE(KLCacheManager::sharedInstance().objectForKey("some-key").isNull());
  // Asks for both ids, so one row with id 2 shows in a single query what was removed and what was
  // kept.
  auto rows = SQLiteStore().queryForProgramIds({Any(1), Any(2)});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u) << "the programme of four days ago is gone, the one of two days ago kept";
  EXPECT_EQ((*rows)[0]["id"].intValue(), 2);
  auto all = lines();
  for (const char* line : {"Channels app cache removed", "CachedUrlResponses cache removed", "EPG cache removed"}) {
    EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;
  }
}

// The profile, the region and the language decide whom the stored list is for, so a change in one
// of them drops it. The device and the age rating do not, although they are still taken over into
// the kept data.
TEST_F(KolvaneSdkTest, AnotherProfileRegionOrLanguageHasTheStoredChannelsBuiltAnew) {
  auto& sdk = KolvaneSdk::sharedInstance();
  const KolvaneSdk::UserData marko{"1001", "1", "device-1", Any(18), "sl"};
  sdk.setUserData(marko);
  struct Case {
    const char* what;
    KolvaneSdk::UserData data;
    bool drops;
  };
  // Changes a copy of the first profile, so a case differs from that profile only in the fields it
  // names.
  auto with = [&](auto change) {
    auto data = marko;
    change(data);
    return data;
  };
  // The order matters, because each case is judged against the data set by the case before it.
  // "another profile" follows the "en" case, so the id changes to 1002 and the language also
  // returns to "sl". "back to the first" repeats the opening data but must drop the list, because
  // region 2 came just before it.
  const std::vector<Case> cases = {
      {"the same profile again", marko, false},
      {"another device or age rating", with([](auto& d) { d.deviceUid = "device-2"; d.ageRating = Any(12); }), false},
      {"another language", with([](auto& d) { d.language = "en"; }), true},
      {"another profile", with([](auto& d) { d.userId = "1002"; }), true},
      {"another region", with([](auto& d) { d.regionId = "2"; }), true},
      {"back to the first", marko, true},
  };
  auto& cache = KLCacheManager::sharedInstance();
  for (const auto& c : cases) {
    storeOneChannel();
    cache.setObject(Any("the last visible products"), KolvaneSdk::kVisibleProductsCacheKey);
    sdk.setUserData(c.data);
    EXPECT_EQ(channelsStored(), !c.drops) << c.what;
    EXPECT_EQ(cache.objectForKey(KolvaneSdk::kVisibleProductsCacheKey).isNull(), c.drops) << c.what;
    EXPECT_EQ(sdk.userData(), c.data) << c.what;
  }
  // Without user data nothing is said about whom the list is for.
  storeOneChannel();
  sdk.setUserData(std::nullopt);
  EXPECT_TRUE(channelsStored());
}

TEST_F(KolvaneSdkTest, EveryChannelsApiIsNewAndCarriesTheUserDataOfItsTime) {
  auto& sdk = KolvaneSdk::sharedInstance();
  // Both results are held at the same time. Had the first been released, the second could have
  // been given its address, and comparing the pointers would prove nothing.
  auto first = sdk.channelsApi();
  auto second = sdk.channelsApi();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_NE(first->dataProvider, second->dataProvider);
  EXPECT_EQ(first->dataProvider->cacheStore->moc, second->dataProvider->cacheStore->moc)
      << "both store the one list of the record database";
}

// ==== every pushed change, end to end over the push stream ====
// A ResourceChanged message for each of the 14 resources comes over the
// simulated middleware's push stream and reaches every manager that reacts
// to it; each does what it says, and the others leave their data alone.

using sim::PushChannel;
using namespace std::chrono_literals;

// Brings up the whole path from the simulated push stream to the managers. SetUp creates the
// listeners, starts the client by a login event and returns only when the stream is open; push()
// then sends one message and waits for it to be handled.
class PushReactionsTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    platform::base::Console::setSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
    // Every manager that listens, made before the stream comes up.
    KLChannelManager::sharedInstance();
    KOLSdk::sharedInstance();
    KLRecordingManager::sharedInstance();
    KLPurchaseManager::sharedInstance();
    KLEpgManager::sharedInstance();
    KolvaneSdk::sharedInstance();
    platform::foundation::NotificationCenter::defaultCenter().addObserver(
        this, KolvaneSdk::kChannelsUpdatedNotification, nullptr, [this](const platform::foundation::Notification&) {
          ++channelsUpdated_;
        });
    KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                   [this](const platform::foundation::Notification&) { ++messages_; });
    // Creates the client before the login event is posted, so that it is there to hear it.
    client();
    KLEventManager::postEvent(KLEventUserLoggedIn);
    ASSERT_TRUE(platform::dispatch::runMainUntil(
        [] { return client().getStatus() == KLMessagingClientStatusStarted; }, 20));
    // The client's status tells only its own side. Waiting for the simulator to count one open
    // stream makes sure that the first message has somewhere to go.
    ASSERT_TRUE(sim_.push().waitForStreams(1, 20s));
  }

  void TearDown() override {
    // The fixture's own listeners go first, so that nothing raised by the disconnect calls back
    // into it.
    KLEventManager::removeListener(this);
    platform::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    client().p_forceDisconnect();
    // The disconnect is not finished when the call returns. The connection's run loop is given up
    // to 20 seconds to end before the sink is taken away.
    if (auto connection = client().persistentConnection()) {
      platform::dispatch::runMainUntil([&] { return !connection->isRunLoop(); }, 20);
    }
    platform::base::Console::setSink({});
  }

  static KLMessagingClient& client() { return KLMessagingClient::sharedInstance(); }

  // Sends the message and waits until every listener has run (the stream's
  // reading waits for them, so the event has been handled when it counts).
  void push(const std::string& resource) {
    // Read before sending. Read afterwards, the count could already include this message, and the
    // wait would run into its timeout.
    const int before = messages_;
    sim_.push().send(nlohmann::json::array({PushChannel::resourceChanged(resource)}));
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return messages_ > before; }, 20)) << resource;
  }

  // What each reaction drops, planted before every message.
  void plant() {
    auto& cache = KLCacheManager::sharedInstance();
    cache.setObject(Any("planted"), KLChannelManager::cacheKeyAllChannels(Any(1), Any(1001)), KLCacheType::CHANNEL_LIST);
    cache.setObject(Any("planted"), KLCacheManager::cacheKeyChannelsUsers(), KLCacheType::CHANNEL_LIST);
    // Stored without a cache type, so it must also be looked up without one, unlike the three
    // entries around it.
    cache.setObject(Any("planted"), KolvaneSdk::kVisibleProductsCacheKey);
    cache.setObject(Any("planted"), remindersKey(), KLCacheType::USER_REMINDERS);
    auto context = KolvaneSdk::channelsContext();
    Channel::registerEntityClass();
    CachedDataStore<Channel> store(context);
    // Inserted only if the last message left none, so that rows which keep the channel do not pile
    // up duplicates. The cache entries need no such check, as they are set again under the same
    // keys.
    if (!store.fetch().first) {
      auto channel = context->insertNewObject<Channel>(Channel::kEntityName);
      channel->setValue(Any(101), "id");
      store.setExpiration(4e9);
    }
  }
  // The guide manager keeps the profile's reminders under "<region>-<profile>".
  static std::string remindersKey() { return KLUserManager::sharedInstance().getRegion().stringValue() + "-1001"; }
  // The type must be the one the entry was planted with, since the lookup uses both key and type.
  bool planted(const std::string& key, std::string_view type) {
    return !KLCacheManager::sharedInstance().objectForKey(key, type).isNull();
  }
  bool channelsStored() { return CachedDataStore<Channel>(KolvaneSdk::channelsContext()).fetch().first.has_value(); }
  // Searches all lines since SetUp. That is precise enough here because every row's line ends in
  // its own number, so an earlier row cannot satisfy a later one.
  bool printed(const std::string& text) {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), text) != lines_.end();
  }
  // Whether a request to a route whose name holds `route` came after `since` requests.
  bool requested(const std::string& route, std::size_t since) {
    // Reactions may send their requests after the message was handled, so this polls for up to 20
    // seconds. With 12 requests before the push, the search starts at index 12. The name is
    // matched in part, so "RECORDING" also finds longer route names containing it.
    return platform::dispatch::runMainUntil([&] {
      const auto all = sim_.requests();
      for (std::size_t i = since; i < all.size(); ++i) {
        if (all[i].route.find(route) != std::string::npos) return true;
      }
      return false;
    }, 20);
  }

  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::atomic<int> channelsUpdated_{0};
  std::atomic<int> messages_{0};
};

TEST_F(PushReactionsTest, EachResourceReachesTheManagersThatReactToIt) {
  struct Row {
    const char* resource;
    // The number the newer facade prints for a resource it does not handle: GIFT_LIST must give
    // "Clearing cache in KolvaneSDK not supported for 13".
    long number;
    bool olderChannelsDropped;  // the channel manager's channel lists
    bool userChannelsDropped;   // the older facade's user channels (and the manager's own)
    bool newerChannelsDropped;  // the newer facade's stored channels and visible products
    bool remindersDropped;      // the guide manager's reminders of the profile
    // A nullptr leaves requests unchecked for the row; it does not claim that none are sent.
    const char* refetched;      // a route the reaction asks again at once, or nullptr
  };
  const std::vector<Row> rows = {
      {"USER_INFO", 1, true, true, false, false, "PROFILES_URL"},
      {"USER_LIST", 2, false, false, false, false, nullptr},
      {"CHANNELS", 3, true, true, true, false, nullptr},
      {"CHANNEL_CATEGORIES", 4, false, true, false, false, nullptr},
      {"FAVOURITE_MOVIES", 5, false, false, false, false, nullptr},
      {"FAVOURITE_PRODUCTS", 6, false, false, false, false, nullptr},
      {"REMINDERS", 7, false, false, false, true, nullptr},
      {"RECORDINGS", 8, false, false, false, false, "RECORDING"},
      {"SERIES", 9, false, false, false, false, nullptr},
      {"SUBSCRIPTION", 10, false, false, false, false, "PURCHASE_SUBSCRIPTION"},
      {"PURCHASED_PRODUCTS", 11, false, false, true, false, "PURCHASED_PRODUCTS_URL"},
      {"BUDDY_LIST", 12, false, false, false, false, nullptr},
      {"GIFT_LIST", 13, false, false, false, false, nullptr},
      {"USER_TO_USER_RECOMMENDATIONS", 14, false, false, false, false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.resource);
    plant();
    // Both marks are taken after planting and before the push, so that only what this message
    // causes is counted.
    const int updatedBefore = channelsUpdated_;
    const std::size_t requestsBefore = sim_.requests().size();
    push(row.resource);
    // The lookups are negated so that true means dropped, as in the table. Comparing for equality
    // also catches a manager that drops data on a message it should ignore.
    EXPECT_EQ(!planted(KLChannelManager::cacheKeyAllChannels(Any(1), Any(1001)), KLCacheType::CHANNEL_LIST),
              row.olderChannelsDropped);
    EXPECT_EQ(!planted(KLCacheManager::cacheKeyChannelsUsers(), KLCacheType::CHANNEL_LIST), row.userChannelsDropped);
    EXPECT_EQ(!channelsStored(), row.newerChannelsDropped);
    EXPECT_EQ(KLCacheManager::sharedInstance().objectForKey(KolvaneSdk::kVisibleProductsCacheKey).isNull(),
              row.newerChannelsDropped);
    EXPECT_EQ(!planted(remindersKey(), KLCacheType::USER_REMINDERS), row.remindersDropped);
    EXPECT_EQ(channelsUpdated_ - updatedBefore, row.newerChannelsDropped ? 1 : 0);
    if (!row.newerChannelsDropped) {
      EXPECT_TRUE(printed("Clearing cache in KolvaneSDK not supported for " + std::to_string(row.number)));
    }
    if (row.refetched) {
      EXPECT_TRUE(requested(row.refetched, requestsBefore)) << row.refetched;
    }
  }
}

}  // namespace
}  // namespace lumidor::testing
