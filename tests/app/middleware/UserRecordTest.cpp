// The profile record, its avatar and the profile store: mapping from the
// middleware's JSON, the token and birth-date rules, the parental lock
// rules and archiving.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "core/KLEventManager.h"
#include "core/Util.h"
#include "middleware/records/KLAvatar.h"
#include "middleware/rest/KLJSONMapper.h"
#include "middleware/signin/KLKeychain.h"
#include "middleware/records/KLParentalLockable.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUsersPersistedData.h"
#include "platform/base/Any.h"
#include "platform/base/CocoaError.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/security/Keychain.h"
#include "support/FullDisk.h"
#include "support/JsonText.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;
using platform::base::Date;
using platform::base::ErrorPtr;

// A profile as the profile request answers it, with one member replaced,
// added or (with a Null `value` and remove) removed.
Any profile(const std::string& member = {}, const std::string& valueJson = {}) {
  Any base = anyFromJson(R"({
    "idProfile": 1001, "id": "7c2e91d4", "idRegion": 1, "language": "sl", "name": "Marko",
    "surname": "Novak", "nickname": "marko", "email": "marko@example.si", "address": "Trubarjeva 12",
    "birthDate": "1984-03-17", "gender": "M", "phoneNum": "+386 41", "pMessage": "Hi",
    "tvRecommend": true, "vodRecommend": false, "isDefault": true, "ageRating": 12,
    "avatarResourceLink": "http://img/fox.png", "idAvatar": 1, "autoSub": true, "autoAudio": false,
    "autoReminderTime": 300, "autoLoginDevices": ["a"], "authPin": "482915"})");
  platform::base::Dictionary fields = *base.getDictionary();
  if (!member.empty()) {
    if (valueJson.empty()) {
      fields.erase(member);
    } else {
      fields.set(member, platform::foundation::JSONSerialization::parse(valueJson, nullptr, {true}).value());
    }
  }
  return Any(std::move(fields));
}

std::shared_ptr<KLUser> userFrom(const Any& dictionary) {
  ErrorPtr error;
  auto user = KLUser::initWithDictionary(dictionary, &error);
  EXPECT_TRUE(user) << (error ? error->localizedDescription() : "");
  return user;
}

TEST(UserRecordTest, EveryMappedPropertyIsReadFromItsKey) {
  auto user = userFrom(profile());
  ASSERT_TRUE(user);
  EXPECT_EQ(user->id(), Any(1001));
  EXPECT_EQ(user->uid(), "7c2e91d4");
  EXPECT_EQ(user->regionId(), Any(1));
  EXPECT_EQ(user->language(), "sl");
  EXPECT_EQ(user->name(), "Marko");
  EXPECT_EQ(user->surname(), "Novak");
  EXPECT_EQ(user->nickname(), "marko");
  EXPECT_EQ(user->email(), "marko@example.si");
  EXPECT_EQ(user->address(), "Trubarjeva 12");
  EXPECT_EQ(user->birthDateString(), "1984-03-17");
  EXPECT_EQ(user->gender(), 1u);
  EXPECT_EQ(user->phoneNumber(), "+386 41");
  EXPECT_EQ(user->pMessage(), "Hi");
  EXPECT_TRUE(user->tvRecommend());
  EXPECT_FALSE(user->vodRecommend());
  EXPECT_TRUE(user->isDefault());
  EXPECT_EQ(user->ageRating(), Any(12));
  EXPECT_EQ(user->avatarUrl(), "http://img/fox.png");
  EXPECT_EQ(user->avatarId(), Any(1));
  EXPECT_TRUE(user->autoSubtitle());
  EXPECT_FALSE(user->autoAudio());
  EXPECT_EQ(user->autoReminderTime(), 300);
  EXPECT_EQ(user->autoLoginDevices(), platform::base::Array{Any("a")});
  EXPECT_EQ(user->authPin(), "482915");
  // A new record starts locked, without the next-programme hint, signed out.
  EXPECT_TRUE(user->isParentalyLocked());
  EXPECT_FALSE(user->isNextProgramInfoEnabled());
  EXPECT_FALSE(user->isLoggedIn());
}

TEST(UserRecordTest, TransformationsAndMissingKeys) {
  using Check = std::function<void(const KLUser&)>;
  struct Case {
    const char* member;
    const char* value;  // JSON; "" removes the member
    Check check;
  };
  const Case cases[] = {
      // The empty-text rule: "null", null and "" become ""; an absent key leaves nothing.
      {"email", R"("null")", [](const KLUser& u) { EXPECT_EQ(u.email(), ""); }},
      {"email", "null", [](const KLUser& u) { EXPECT_EQ(u.email(), ""); }},
      {"email", "", [](const KLUser& u) { EXPECT_EQ(u.email(), std::nullopt); }},
      {"address", R"("")", [](const KLUser& u) { EXPECT_EQ(u.address(), ""); }},
      {"phoneNum", "null", [](const KLUser& u) { EXPECT_EQ(u.phoneNumber(), ""); }},
      {"pMessage", R"("null")", [](const KLUser& u) { EXPECT_EQ(u.pMessage(), ""); }},
      {"avatarResourceLink", "null", [](const KLUser& u) { EXPECT_EQ(u.avatarUrl(), ""); }},
      {"authPin", R"("null")", [](const KLUser& u) { EXPECT_EQ(u.authPin(), ""); }},
      // Texts without the rule keep "null" as it is.
      {"name", R"("null")", [](const KLUser& u) { EXPECT_EQ(u.name(), "null"); }},
      {"name", "null", [](const KLUser& u) { EXPECT_EQ(u.name(), std::nullopt); }},
      // Gender: M 1, F 2, anything else 0.
      {"gender", R"("F")", [](const KLUser& u) { EXPECT_EQ(u.gender(), 2u); }},
      {"gender", R"("X")", [](const KLUser& u) { EXPECT_EQ(u.gender(), 0u); }},
      {"gender", R"("m")", [](const KLUser& u) { EXPECT_EQ(u.gender(), 0u); }},
      {"gender", "", [](const KLUser& u) { EXPECT_EQ(u.gender(), 0u); }},
      {"gender", "null", [](const KLUser& u) { EXPECT_EQ(u.gender(), 0u); }},
      // Age rating: null becomes 0, an absent key leaves nothing.
      {"ageRating", "null", [](const KLUser& u) { EXPECT_EQ(u.ageRating(), Any(0)); }},
      {"ageRating", "", [](const KLUser& u) { EXPECT_TRUE(u.ageRating().isNull()); }},
      // Type: 1 for the main profile, 2 otherwise.
      {"isDefault", "true", [](const KLUser& u) { EXPECT_EQ(u.type(), 1u); }},
      {"isDefault", "false", [](const KLUser& u) { EXPECT_EQ(u.type(), 2u); }},
      {"isDefault", "", [](const KLUser& u) { EXPECT_EQ(u.type(), 2u); }},
      // Numbers given as text are read as numbers, and the other way round.
      {"idProfile", R"("1001")", [](const KLUser& u) { EXPECT_EQ(u.id(), Any(1001)); }},
      {"name", "42", [](const KLUser& u) { EXPECT_EQ(u.name(), "42"); }},
      {"autoReminderTime", R"("600")", [](const KLUser& u) { EXPECT_EQ(u.autoReminderTime(), 600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " = " + (*c.value ? c.value : "(absent)"));
    auto user = userFrom(profile(c.member, c.value));
    ASSERT_TRUE(user);
    c.check(*user);
  }
  EXPECT_EQ(KLUser::stringForGender(0), "");
  EXPECT_EQ(KLUser::stringForGender(1), "M");
  EXPECT_EQ(KLUser::stringForGender(2), "F");
  EXPECT_EQ(KLUser::stringForGender(3), "");
  EXPECT_EQ(KLUser::stringForPinType(KLPinTypeSystem), "system");
  EXPECT_EQ(KLUser::stringForPinType(KLPinTypeParental), "parental");
  EXPECT_EQ(KLUser::stringForPinType(0), std::nullopt);

  // A type given to the setter is kept but never read.
  auto user = userFrom(profile("isDefault", "false"));
  user->setType(1);
  EXPECT_EQ(user->type(), 2u);
}

TEST(UserRecordTest, MappingFailsOnAnythingButAProfileDictionary) {
  struct Case {
    const char* name;
    Any input;
    long code;
  };
  const Case cases[] = {
      {"an array", anyFromJson("[1, 2]"), KLJSONMapperErrorInvalidData},
      {"a text", Any("profile"), KLJSONMapperErrorInvalidData},
      {"nothing", Any(), KLJSONMapperErrorInvalidData},
      {"a dictionary for a text", profile("name", R"({"first": "Marko"})"), KLJSONMapperErrorTypeMismatch},
      {"a text for a list", profile("autoLoginDevices", R"("a,b")"), KLJSONMapperErrorTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorPtr error;
    EXPECT_FALSE(KLUser::initWithDictionary(c.input, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kKLJSONMapperErrorDomain);
    EXPECT_EQ(error->code(), c.code);
  }
}

// Every signed request asks for its profile's token, often on the main
// thread: the keychain file is read once per item, later reads come from
// memory (the file is changed here behind the app's back to tell).
TEST(UserRecordTest, TheKeychainFileIsReadOncePerItemNotOncePerRequest) {
  ASSERT_TRUE(KLKeychain::setString("oauth_token=k&oauth_token_secret=s", "UserAccessToken-7"));
  EXPECT_EQ(KLKeychain::stringForKey("UserAccessToken-8"), std::nullopt);
  {
    std::ofstream file(platform::security::Keychain::filePath(), std::ios::trunc);
    file << "{}";
  }
  auto user = std::make_shared<KLUser>(platform::base::Any(7), platform::base::Any(1));
  for (int request = 0; request < 3; ++request) {
    auto token = user->getAccessToken();
    ASSERT_TRUE(token) << "read from the file again";
    EXPECT_EQ(token->secret(), "s");
  }
  EXPECT_EQ(KLKeychain::stringForKey("UserAccessToken-8"), std::nullopt);
  // A write goes to the file and to what is known, a removal too.
  ASSERT_TRUE(KLKeychain::setString("oauth_token=k2&oauth_token_secret=s2", "UserAccessToken-7"));
  EXPECT_EQ(platform::security::Keychain::get(KLKeychain::kService, "UserAccessToken-7"),
            "oauth_token=k2&oauth_token_secret=s2");
  EXPECT_EQ(user->getAccessToken()->secret(), "s2");
  user->removeToken();
  EXPECT_FALSE(user->getAccessToken());
  KLKeychain::forgetKnownItems();
  EXPECT_FALSE(user->getAccessToken());
}

// The person's data of an archived profile goes to the keychain beside its
// token, never into the archive, and comes back when the record is read.
TEST(UserRecordTest, APersonsDataIsKeptInTheKeychainNotInTheArchive) {
  auto user = userFrom(profile("email", R"("marko.novak@example.si")"));
  ASSERT_TRUE(user);
  user->setAddress(std::string("Trubarjeva cesta 12"));
  user->setPhoneNumber(std::string("+386 41 555 120"));
  user->setBirthDateString(std::string("1984-03-17"));
  const auto data = platform::foundation::KeyedArchiver::archivedDataWithRootObject(*user);
  ASSERT_TRUE(data);
  const std::string archive(data->begin(), data->end());
  for (const char* datum : {"marko.novak@example.si", "Trubarjeva", "+386 41 555 120", "1984-03-17"}) {
    EXPECT_EQ(archive.find(datum), std::string::npos) << datum << " in " << archive;
  }
  const auto kept = KLKeychain::stringForKey(user->personalDataKey());
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->find("marko.novak@example.si"), std::string::npos);
  KLUser::registerArchiveClass();
  auto back = platform::foundation::unarchiveData<KLUser>(*data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->email(), "marko.novak@example.si");
  EXPECT_EQ(back->address(), "Trubarjeva cesta 12");
  EXPECT_EQ(back->phoneNumber(), "+386 41 555 120");
  EXPECT_EQ(back->birthDateString(), "1984-03-17");
  EXPECT_EQ(back->birthDate(), user->birthDate());
}

TEST(UserRecordTest, TheAccessTokenBodyGoesToTheKeychainAndLeavesTheRecord) {
  auto user = userFrom(profile("accessTokenBody", R"("oauth_token=key1&oauth_token_secret=secret1")"));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->accessTokenBody(), std::nullopt);
  EXPECT_EQ(user->tokenKey(), "UserAccessToken-1001");
  EXPECT_EQ(KLKeychain::stringForKey("UserAccessToken-1001"), "oauth_token=key1&oauth_token_secret=secret1");
  EXPECT_EQ(KLKeychain::accessibility(), 3);
  auto token = user->getAccessToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(token->key(), "key1");
  EXPECT_EQ(token->secret(), "secret1");

  // A later record of the same profile without a body finds the same item.
  auto again = userFrom(profile());
  ASSERT_TRUE(again->getAccessToken());
  EXPECT_EQ(again->getAccessToken()->key(), "key1");

  user->removeToken();
  EXPECT_EQ(user->tokenBody(), std::nullopt);
  EXPECT_EQ(user->getAccessToken(), nullptr);

  // An empty body is not written.
  auto empty = userFrom(profile("accessTokenBody", R"("")"));
  EXPECT_EQ(empty->tokenBody(), std::nullopt);
}

// Why a token could not be kept stays with the record whose write failed:
// keychain writes that come after it (of this profile's items or another's)
// neither clear nor replace it before the sign-in reads it.
TEST(UserRecordTest, WhyTheTokenWasNotKeptStaysWithItsRecord) {
  const auto isOutOfSpace = [](const ErrorPtr& error) {
    return error && error->domain() == platform::base::kCocoaErrorDomain &&
           error->code() == platform::base::kFileWriteOutOfSpaceError;
  };
  std::shared_ptr<KLUser> unsaved;
  {
    platform::testing::FullDisk full;
    ASSERT_TRUE(full.isFull());
    unsaved = KLUser::initWithDictionary(profile("accessTokenBody", R"("oauth_token=k1&oauth_token_secret=s1")"),
                                         nullptr);
    ErrorPtr pinError;
    const bool pinKept = KLKeychain::setString("482915", "kKLAuthPin", &pinError);
    full.release();
    ASSERT_TRUE(unsaved);
    EXPECT_FALSE(pinKept);
    EXPECT_TRUE(isOutOfSpace(pinError));
  }
  EXPECT_TRUE(isOutOfSpace(unsaved->tokenWriteError()));
  EXPECT_EQ(unsaved->accessTokenBody(), std::nullopt);

  // Writes that succeed later, another record's token rule among them.
  ErrorPtr untouched;
  EXPECT_TRUE(KLKeychain::setString("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "kKLDeviceIdentifier", &untouched));
  EXPECT_FALSE(untouched);
  auto kept = userFrom(profile("accessTokenBody", R"("oauth_token=k2&oauth_token_secret=s2")"));
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->tokenWriteError());
  EXPECT_TRUE(isOutOfSpace(unsaved->tokenWriteError()));
}

// The birth date is a UTC day, whatever the device's zone.
class BirthDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // East of UTC, where a day read in the local zone starts on the day before in UTC.
    platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::named("Asia/Tokyo"));
  }
  void TearDown() override { platform::foundation::TimeZone::setDefault(std::nullopt); }
};

TEST_F(BirthDateTest, MissingOrNullBirthDatesBecomeTheFirstDayOf1970) {
  for (const char* value : {"null", R"("null")", R"("")", ""}) {
    SCOPED_TRACE(*value ? value : "(absent)");
    auto user = userFrom(profile("birthDate", value));
    EXPECT_EQ(user->birthDateString(), "1970-01-01");
    EXPECT_EQ(user->birthDate(), Date::fromTimeIntervalSince1970(0));
  }
  auto user = userFrom(profile("birthDate", R"("17.3.1984")"));
  EXPECT_EQ(user->birthDateString(), "17.3.1984");
  EXPECT_EQ(user->birthDate(), std::nullopt);
}

TEST_F(BirthDateTest, ABirthDateIsReadAsItsUtcDay) {
  auto user = userFrom(profile("birthDate", R"("1984-03-17")"));
  // 1984-03-17T00:00:00Z.
  EXPECT_EQ(user->birthDate(), Date::fromTimeIntervalSince1970(448329600));
  // Read in the device's zone it would start nine hours earlier, on the 16th in UTC.
  EXPECT_EQ(Util::sharedUtil().dateFromString("1984-03-17", "yyyy-MM-dd", false),
            Date::fromTimeIntervalSince1970(448329600 - 9 * 3600));
}

// LockableContent of a kind the lock rules know, as the content classes adopt them.
struct LockableContent : KLParentalLockable {
  LockableContent(std::int64_t rating, bool hidden = false) : rating(rating), hidden(hidden) {}
  bool isParentalLockHidden() const override { return hidden; }
  std::int64_t parentalLockAgeRating() const override { return rating; }
  std::int64_t rating;
  bool hidden;
};

TEST(UserRecordTest, LockRulesByRatingAndHiddenContent) {
  struct Case {
    int profileRating;
    std::int64_t contentRating;
    bool hidden;
    bool locked;
  };
  const Case cases[] = {
      {0, 18, false, false},   // a profile rated 0 sees everything
      {12, 16, false, true},   // 12 < 16
      {12, 12, false, false},  // equal is allowed
      {12, 6, false, false},
      {12, 0, false, false},
      {18, 18, false, false},
      {0, 0, true, true},      // hidden by the parental settings: locked whatever the rating
      {12, 6, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.profileRating << " vs " << c.contentRating << (c.hidden ? " hidden" : ""));
    KLUser user(Any(7), Any(1));
    user.setAgeRating(Any(c.profileRating));
    const LockableContent content(c.contentRating, c.hidden);
    EXPECT_EQ(user.isParentalyLockableForContent(&content), c.locked);
    EXPECT_EQ(user.isParentalyLockedForContent(&content), c.locked);
    user.setParentalyUnlocked(true);
    EXPECT_FALSE(user.isParentalyLockedForContent(&content));
    EXPECT_EQ(user.isParentalyLockableForContent(&content), c.locked);
  }
  // A programme rated 6 on a channel rated 18 is tested with 18 (its kind's rule).
  struct Programme : KLParentalLockable {
    std::int64_t ageRating = 6, channelAgeRating = 18;
    std::int64_t parentalLockAgeRating() const override { return std::max(ageRating, channelAgeRating); }
  } programme;
  KLUser child(Any(8), Any(1));
  child.setAgeRating(Any(12));
  EXPECT_TRUE(child.isParentalyLockedForContent(&programme));
  // Anything that is not lockable content is never locked.
  EXPECT_FALSE(child.isParentalyLockedForContent(nullptr));
  // A profile without an age rating sees everything.
  KLUser unrated(Any(9), Any(1));
  EXPECT_FALSE(unrated.isParentalyLockedForRating(18));
}

TEST(UserRecordTest, ResettingTheLockClosesItAndPostsEvent4) {
  std::vector<long> events;
  const int observer = 0;
  KLEventManager::listenForEvent(KLEventParentalControlLocked, &observer,
                                 [&](const platform::foundation::Notification&) { events.push_back(4); });
  KLUser user(Any(7), Any(1));
  user.resetParentalLock();  // also when it was closed
  user.setParentalyUnlocked(true);
  EXPECT_FALSE(user.isParentalyLocked());
  user.resetParentalLock();
  EXPECT_TRUE(user.isParentalyLocked());
  EXPECT_EQ(events.size(), 2u);
  KLEventManager::removeListener(&observer);
}

TEST(UserRecordTest, LanguageCodeIsKeptPerProfileAndEmptyIsIgnored) {
  KLUser user(Any(31), Any(1));
  EXPECT_EQ(user.languageIsoCode(), std::nullopt);
  user.setLanguageIsoCode("sl");
  user.setLanguageIsoCode("");
  EXPECT_EQ(user.languageIsoCode(), "sl");
  EXPECT_EQ(KLUser(Any(32), Any(1)).languageIsoCode(), std::nullopt);
}

TEST(UserRecordTest, AvatarsMapTheirThreeKeys) {
  ErrorPtr error;
  auto avatar = KLAvatar::initWithDictionary(anyFromJson(R"({"avatarId": 4, "name": "Owl", "resourceLink": "http://i/owl.png"})"),
                                             &error);
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->id(), Any(4));
  EXPECT_EQ(avatar->name(), "Owl");
  EXPECT_EQ(avatar->url(), "http://i/owl.png");
  EXPECT_FALSE(KLAvatar::initWithDictionary(anyFromJson(R"({"avatarId": [4]})"), &error));
  EXPECT_EQ(error->code(), KLJSONMapperErrorTypeMismatch);
}

TEST(UserRecordTest, TheMapperFollowsDottedKeyPaths) {
  const Any data = anyFromJson(R"({"a": {"b": {"c": 3}}, "x": 1})");
  const auto* dictionary = data.getDictionary();
  ASSERT_TRUE(KLJSONMapper::valueForKeyPath(*dictionary, "a.b.c"));
  EXPECT_EQ(*KLJSONMapper::valueForKeyPath(*dictionary, "a.b.c"), Any(3));
  EXPECT_EQ(KLJSONMapper::valueForKeyPath(*dictionary, "a.x.c"), nullptr);
  EXPECT_EQ(KLJSONMapper::valueForKeyPath(*dictionary, "x.y"), nullptr);
  EXPECT_EQ(KLJSONMapper::valueForKeyPath(*dictionary, "missing"), nullptr);
}

std::shared_ptr<KLUser> storedUser(int id, Any region, bool loggedIn) {
  auto user = std::make_shared<KLUser>(Any(id), std::move(region));
  user->setIsLoggedIn(loggedIn);
  return user;
}

TEST(UsersPersistedDataTest, StoreOperations) {
  KLUsersPersistedData store;
  EXPECT_FALSE(store.isAutoLogin());
  EXPECT_TRUE(store.authorizedUsers().empty());
  EXPECT_TRUE(store.activeUserId().isNull());
  EXPECT_EQ(store.getActiveUser(), nullptr);
  EXPECT_TRUE(store.getRegionId().isNull());

  store.setAuthorizedUser(storedUser(5, Any(), true));
  store.setAuthorizedUser(storedUser(6, Any(2), false));
  store.setAuthorizedUser(storedUser(7, Any(3), false));
  // The first profile that has a region, not necessarily the active one.
  store.setActiveUserId(Any(7));
  EXPECT_EQ(store.getRegionId(), Any(2));
  EXPECT_EQ(store.getActiveUser()->id(), Any(7));
  // Ids compare as numbers.
  EXPECT_EQ(store.getAuthorizedUserById(Any(6.0))->id(), Any(6));
  // A record of the same id replaces the old one in its place.
  auto replacement = storedUser(6, Any(4), true);
  store.setAuthorizedUser(replacement);
  const auto users = store.authorizedUsers();
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[1].second, replacement);
  EXPECT_EQ(store.getRegionId(), Any(4));
  EXPECT_TRUE(store.removeAuthorizedUserById(Any(6)));
  EXPECT_FALSE(store.removeAuthorizedUserById(Any(6)));
  EXPECT_EQ(store.getAuthorizedUserById(Any(6)), nullptr);
}

TEST(UsersPersistedDataTest, AnArchiveKeepsEveryPropertyButAnOpenLockAndTheSecrets) {
  auto user = userFrom(profile());
  user->setIsLoggedIn(true);
  user->setIsAuthorized(true);
  user->setNextProgramInfoEnabled(true);
  user->setParentalyUnlocked(true);
  user->setEmail(std::nullopt);
  KLUsersPersistedData store;
  store.setAuthorizedUser(user);
  store.setAuthorizedUser(std::make_shared<KLUser>(Any(1002), Any(1)));
  store.setActiveUserId(Any(1001));
  store.setIsAutoLogin(true);

  auto data = platform::foundation::KeyedArchiver::archivedDataWithRootObject(store);
  ASSERT_TRUE(data);
  auto back = platform::foundation::unarchiveData<KLUsersPersistedData>(*data);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isAutoLogin());
  EXPECT_EQ(back->activeUserId(), Any(1001));
  ASSERT_EQ(back->authorizedUsers().size(), 2u);
  EXPECT_EQ(back->authorizedUsers()[1].first, Any(1002));
  auto read = back->getActiveUser();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->uid(), "7c2e91d4");
  EXPECT_EQ(read->regionId(), Any(1));
  EXPECT_EQ(read->surname(), "Novak");
  EXPECT_TRUE(read->isDefault());
  EXPECT_EQ(read->name(), "Marko");
  EXPECT_EQ(read->email(), std::nullopt);
  EXPECT_EQ(read->birthDateString(), "1984-03-17");
  EXPECT_EQ(read->birthDate(), user->birthDate());
  EXPECT_EQ(read->gender(), 1u);
  EXPECT_EQ(read->ageRating(), Any(12));
  EXPECT_EQ(read->avatarId(), Any(1));
  EXPECT_EQ(read->autoLoginDevices(), user->autoLoginDevices());
  EXPECT_EQ(read->autoReminderTime(), 300);
  // The household's PIN lives in the keychain only, never in the store's file.
  EXPECT_EQ(read->authPin(), std::nullopt);
  EXPECT_EQ(std::string(data->begin(), data->end()).find("482915"), std::string::npos);
  EXPECT_TRUE(read->isLoggedIn());
  EXPECT_TRUE(read->isAuthorized());
  EXPECT_TRUE(read->isNextProgramInfoEnabled());
  // The lock never outlives the process: it was written open, it comes back closed.
  EXPECT_TRUE(read->isParentalyLocked());
}

}  // namespace
}  // namespace lumidor
