// The profile requests: their URLs, methods and parameters, and their
// round trips through the simulated middleware.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLLocalizationManager.h"
#include "core/KLUserStorage.h"
#include "core/Util.h"
#include "platform/foundation/Locale.h"
#include "middleware/records/KLAvatar.h"
#include "middleware/responses/KLDeleteDeviceResponse.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/responses/KLDeviceUpdateResponse.h"
#include "middleware/responses/KLDevicesResponse.h"
#include "middleware/signin/KLKeychain.h"
#include "middleware/responses/KLPinValidationResponse.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLUserAddNewResponse.h"
#include "middleware/responses/KLUserAvatarsResponse.h"
#include "middleware/responses/KLUserDeleteResponse.h"
#include "middleware/responses/KLUserParentalHiddenChannelsResponse.h"
#include "middleware/responses/KLUserResponse.h"
#include "middleware/responses/KLUserSaveInfoResponse.h"
#include "middleware/responses/KLUsersResponse.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/TimeZone.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Date;
using sim::Fault;

// The first value of a parameter; "<absent>" when there is none.
std::string valueOf(const std::multimap<std::string, std::string>& params, const std::string& name) {
  // A parameter sent with an empty value comes back as "", so a check can tell "email=" from no
  // email parameter at all.
  auto it = params.find(name);
  return it == params.end() ? "<absent>" : it->second;
}

// Each test drives the real request classes against the simulator `sim_`. Expected URLs are joined
// from `language_` and `device_`, read from the same managers the app uses, so the checks hold for
// whatever language and device id the run has.
class UserRequestsTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, so the two values below are read from the state that the test's
    // own requests will also see.
    MiddlewareTest::SetUp();
    language_ = KLLocalizationManager::sharedInstance().currentLanguageIsoLabel();
    device_ = KLDeviceManager::sharedInstance().getDeviceUID();
  }

  KLRestAPIManager& api() { return KLRestAPIManager::sharedInstance(); }

  // Signs profile 1001 in with its full record, as the sign-in does.
  KLUserPtr signInMarko() {
    // `signInProfile()` opens the session, then the full record is fetched and made active, so
    // that later calls work on the same object the caller gets back. The result is checked with
    // EXPECT because the ASSERT macros need a function returning void; on failure the caller
    // receives null and has to test for it.
    signInProfile();
    auto marko = api().requestUserById(Any(1001), Any(1), accessToken_);
    EXPECT_TRUE(marko);
    if (marko) KLUserManager::sharedInstance().activateUser(marko);
    // Drops the requests made by the sign-in. The profile fetch above uses the same route as a
    // later save, so a test expecting exactly one request to "PROFILES_URL/{profileId}" would
    // otherwise count two.
    sim_.clearRequests();
    return marko;
  }

  std::string language_;
  std::string device_;
};

// Builds each request object and compares its URL, method and parameters with a table row, without
// sending anything. The profile is signed in first because most of the paths contain the active
// profile's id, 1001.
TEST_F(UserRequestsTest, UrlsMethodsAndParameters) {
  signInProfile();
  struct Case {
    const char* name;
    // A factory rather than a finished request, so each object is constructed inside the loop
    // under its own SCOPED_TRACE, and a failure names the row it belongs to.
    std::function<std::unique_ptr<KLServerResponse>()> make;
    std::string url;
    std::string method;
    // No value means the request has no separate parameters, which is not the same as an empty
    // set. The PUT rows carry their values escaped in the URL, while the POST rows hold them here
    // unescaped, as in "Mia & Co".
    std::optional<KLOAuthParameters> parameters;
  };
  // The user in this path is the signed-in profile, and the profile acted on follows it, as in
  // ".../users/1001/profiles/1002" for a deletion. The "one profile" and "PIN validation" rows
  // differ: they put the requested profile, 1002, in the user's place.
  const std::string profiles = "/restapi/rest/1/users/1001/profiles";
  const Case cases[] = {
      {"one profile", [&] { return std::make_unique<KLUserResponse>(Any(1002), Any(1), accessToken_); },
       "/restapi/rest/1/users/1002/profiles/1002?language=" + language_, "GET", std::nullopt},
      {"profile list", [] { return std::make_unique<KLUsersResponse>(); }, profiles + "?language=" + language_, "GET",
       std::nullopt},
      {"system PIN", [] { return std::make_unique<KLUserSaveInfoResponse>("2468", KLPinTypeSystem); },
       profiles + "/1001?system_pin=2468&language=" + language_ + "&device_uid=" + device_, "PUT", std::nullopt},
      {"parental PIN", [] { return std::make_unique<KLUserSaveInfoResponse>("1357", KLPinTypeParental); },
       profiles + "/1001?parental_pin=1357&language=" + language_ + "&device_uid=" + device_, "PUT", std::nullopt},
      // A PIN can never add a parameter of its own.
      {"PIN with reserved characters", [] { return std::make_unique<KLUserSaveInfoResponse>("1&x=2", KLPinTypeSystem); },
       profiles + "/1001?system_pin=1%26x%3D2&language=" + language_ + "&device_uid=" + device_, "PUT", std::nullopt},
      {"new profile", [] { return std::make_unique<KLUserAddNewResponse>("Mia & Co"); }, profiles, "POST",
       KLOAuthParameters{{"name", "Mia & Co"}, {"system_pin", "1234"}, {"device_uid", device_}, {"language", "en"}}},
      {"delete profile", [] { return std::make_unique<KLUserDeleteResponse>(Any(1002)); }, profiles + "/1002", "DELETE",
       KLOAuthParameters{{"device_uid", device_}}},
      {"PIN validation",
       [&] { return std::make_unique<KLPinValidationResponse>("4321", "parental", "1002", accessToken_); },
       "/restapi/rest/1/users/1002/validate-access?pin=4321&pin_type=parental", "GET", std::nullopt},
      {"avatars", [] { return std::make_unique<KLUserAvatarsResponse>(); }, "/restapi/rest/1/avatars", "GET",
       std::nullopt},
      {"hidden channels, reading", [] { return std::make_unique<KLUserParentalHiddenChannelsResponse>(Any(1002)); },
       "/restapi/rest/1/users/1001/parental-hidden-channels/1002", "GET", std::nullopt},
      {"hidden channels, saving",
       [] {
         // Passing a list turns the same class from a GET into a POST to the same URL. The ids are
         // joined with commas into one parameter, so 5, 7 and 9 are sent as "5,7,9" and not as
         // three entries.
         return std::make_unique<KLUserParentalHiddenChannelsResponse>(Any(1002),
                                                                       platform::base::Array{Any(5), Any(7), Any(9)});
       },
       "/restapi/rest/1/users/1001/parental-hidden-channels/1002", "POST", KLOAuthParameters{{"list", "5,7,9"}}},
      {"device list", [] { return std::make_unique<KLDevicesResponse>(); }, "/restapi/rest/1/users/1001/devices", "GET",
       std::nullopt},
      // "&", "=" and "+" of a device name are escaped, so the name arrives whole.
      {"device rename", [] { return std::make_unique<KLDeviceUpdateResponse>(Any(3101), "Living room & TV=+"); },
       "/restapi/rest/1/users/1001/devices/3101?device_desc=Living%20room%20%26%20TV%3D%2B", "PUT", std::nullopt},
      {"device removal", [] { return std::make_unique<KLDeleteDeviceResponse>(Any(3103)); },
       "/restapi/rest/1/users/1001/devices/3103", "DELETE", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = c.make();
    EXPECT_EQ(request->requestUrl(), c.url);
    EXPECT_EQ(request->requestType(), c.method);
    EXPECT_EQ(request->requestParameters(), c.parameters);
    // The expected URLs start at "/restapi" and name no host, and the request has to say so.
    EXPECT_FALSE(request->providesFullURL());
  }
  // Signed with the given token, not the active profile's.
  auto other = std::make_shared<KLOAuthToken>("k", "s");
  // These two compare shared pointers, so the request must hand back the very token it was given.
  // The list request takes no token, so only its key is compared with that of the signed-in
  // session.
  EXPECT_EQ(KLUserResponse(Any(1002), Any(1), other).authenticateToken(), other);
  EXPECT_EQ(KLPinValidationResponse("1", "system", "1002", other).authenticateToken(), other);
  EXPECT_EQ(KLUsersResponse().authenticateToken()->key(), accessToken_->key());
}

TEST_F(UserRequestsTest, TheProfileQueryIsEncodedInItsOrderWithTheBirthDayInUtc) {
  // Nine hours east of UTC, a mix of zones shows up as a wrong day: midnight of 2013-09-02 in
  // Tokyo is 15:00 on 2013-09-01 in UTC. Reading the date locally and writing it in UTC would
  // therefore send the day before.
  platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::named("Asia/Tokyo"));
  signInProfile();
  auto user = KLUser::initWithDictionary(
      platform::foundation::JSONSerialization::parse(R"({
        "idProfile": 1002, "name": "Ana & Bor", "nickname": "a=b", "birthDate": "2013-09-02", "gender": "F",
        "ageRating": 12, "email": null, "phoneNum": "+386 41", "pMessage": "Hi?", "address": "Glavni trg 3/2",
        "autoSub": true, "autoAudio": false, "autoReminderTime": 600, "tvRecommend": false, "vodRecommend": true,
        "idAvatar": 4})")
          .value(),
      nullptr);
  ASSERT_TRUE(user);
  KLUserSaveInfoResponse request(user);
  // The whole text is compared, so a moved, missing or extra parameter fails. The null email was
  // mapped to "" and is still sent as "email=". Reserved characters are escaped inside the values
  // only: "+386 41" becomes "%2B386%2041" and "3/2" becomes "3%2F2".
  EXPECT_EQ(request.requestUrl(),
            "/restapi/rest/1/users/1001/profiles/1002?name=Ana%20%26%20Bor&nickname=a%3Db&birth_date=2013-09-02"
            "&gender=F&age_rating=12&email=&phone_num=%2B386%2041&p_message=Hi%3F&address=Glavni%20trg%203%2F2"
            "&auto_sub=true&auto_audio=false&auto_reminder_time=600&tv_recommend=false&vod_recommend=true"
            "&id_avatar=4&language=" +
                language_ + "&device_uid=" + device_);
  EXPECT_EQ(request.requestType(), "PUT");
  // The request belongs to the signed-in profile, although the record being saved is 1002.
  EXPECT_EQ(request.userId(), "1001");
  platform::foundation::TimeZone::setDefault(std::nullopt);
}

TEST_F(UserRequestsTest, OneProfileAndTheProfileList) {
  signInProfile();
  // The next-programme hint is kept on the device per profile id, and a new record starts with it
  // off. It is stored before the fetch so that the check below shows the request copying it into
  // the record.
  KLUserStorage::persistNextProgramInfoEnabled(true, Any(1001));
  auto marko = api().requestUserById(Any(1001), Any(1), accessToken_);
  ASSERT_TRUE(marko);
  EXPECT_EQ(marko->name(), "Marko");
  EXPECT_EQ(marko->regionId(), Any(1));
  EXPECT_EQ(marko->pMessage(), "");  // "null" in the catalogue
  EXPECT_TRUE(marko->isNextProgramInfoEnabled());
  // The request's token went to the keychain with the record.
  EXPECT_EQ(KLKeychain::stringForKey("UserAccessToken-1001"), accessToken_->httpBody());
  const auto seen = sim_.requestsTo("PROFILES_URL/{profileId}");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(valueOf(seen[0].queryParams(), "language"), language_);

  // Activated before the list is requested, because the check on the first entry compares
  // pointers. A freshly mapped record with equal values would not pass.
  KLUserManager::sharedInstance().activateUser(marko);
  long status = 0;
  auto list = api().requestUsersList(&status);
  EXPECT_EQ(status, 200);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // The active profile's entry is the active record itself.
  EXPECT_EQ((*list)[0], marko);
  EXPECT_EQ((*list)[1]->name(), "Lana");
  EXPECT_EQ((*list)[1]->email(), "");
  EXPECT_EQ((*list)[1]->ageRating(), Any(12));
  EXPECT_EQ((*list)[1]->type(), 2u);
}

TEST_F(UserRequestsTest, ListAnswersOfEveryShape) {
  signInProfile();
  // Sets the body that the next request to the route receives with status 200, so the cases below
  // differ only in the shape of the JSON. It has to be called before the request it is meant for.
  const auto answer = [&](const std::string& target, const std::string& body) {
    sim_.addFault("GET", target, Fault::withStatus(200, body, "application/json"));
  };
  long status = 0;
  answer("PROFILES_URL", R"({"list": []})");
  // An empty list is a valid answer: the result is present and has no entries. A null list, tested
  // next, gives no result at all, so callers must check the pointer before the size.
  auto empty = api().requestUsersList(&status);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  answer("PROFILES_URL", R"({"list": null})");
  EXPECT_FALSE(api().requestUsersList(&status));

  // An element that does not map is skipped.
  answer("PROFILES_URL", R"({"list": [{"idProfile": 5, "name": {"x": 1}}, {"idProfile": 6, "name": "Six"}]})");
  auto one = api().requestUsersList(&status);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0]->name(), "Six");

  // The profile request maps only the first profile of its list.
  answer("PROFILES_URL/{profileId}", R"({"list": [{"idProfile": 1001, "name": "First"}, {"idProfile": 1002}]})");
  auto first = api().requestUserById(Any(1001), Any(1), accessToken_);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name(), "First");
  // With no first profile to map, whether the list is empty, null or missing, the request returns
  // no record even though the status is 200.
  for (const char* body : {R"({"list": []})", R"({"list": null})", R"({"other": 1})"}) {
    SCOPED_TRACE(body);
    answer("PROFILES_URL/{profileId}", body);
    EXPECT_FALSE(api().requestUserById(Any(1001), Any(1), accessToken_));
  }
  // An error body fails however the rest looks.
  sim_.addFault("GET", "PROFILES_URL", Fault::withErrorBody(404, 6, "Not found", "No such list"));
  EXPECT_FALSE(api().requestUsersList(&status));
  // The status is reported even when there is no result, so a caller can tell a refusal by the
  // middleware from a request that was never sent.
  EXPECT_EQ(status, 404);
}

TEST_F(UserRequestsTest, NothingIsSentWithoutAnActiveProfile) {
  // 77 is a marker that no answer here would produce. Finding it unchanged shows that the status
  // is written only once a request has been sent, so callers should initialise it themselves.
  long status = 77;
  EXPECT_FALSE(api().requestUsersList(&status));
  EXPECT_EQ(status, 77);
  EXPECT_FALSE(api().requestDeviceList(&status));
  EXPECT_EQ(status, 77);
  EXPECT_FALSE(api().requestSetPin("1234", KLPinTypeSystem));
  EXPECT_FALSE(api().requestAddNewUser("Mia"));
  EXPECT_FALSE(api().requestDeleteUserById(Any(1002)));
  EXPECT_FALSE(api().requestPinValidation("1234", "system", "1001", accessToken_));
  // Without a session the result is Null and not an empty array, which would mean that no channel
  // is hidden.
  EXPECT_TRUE(api().requestUserParentalHiddenChannelsForUserId(Any(1001)).isNull());
  EXPECT_FALSE(api().requestSetUserParentalHiddenChannels({Any(1)}, Any(1001)));
  EXPECT_FALSE(api().requestDeleteDeviceById(Any(3101)));
  // Has to stand before the last call of the test, which does send a request.
  EXPECT_TRUE(sim_.requests().empty());
  // The profile request carries its own token and needs no session.
  EXPECT_TRUE(api().requestUserById(Any(1001), Any(1), accessToken_));
}

TEST_F(UserRequestsTest, ASavedProfileReadsBackUnchangedEastOfUtc) {
  platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::named("Asia/Tokyo"));
  // Signed in after the zone is changed, so the birth date is already parsed under Tokyo time. If
  // it were read in local time and written in UTC, 1984-03-17 would go out as 1984-03-16, and
  // every further save would move it back another day.
  auto marko = signInMarko();
  ASSERT_TRUE(marko);
  const auto birthDate = marko->birthDate();
  marko->setName("Ana & Bor");
  marko->setEmail("");
  marko->setAutoSubtitle(true);
  marko->setAvatarId(Any(5));
  EXPECT_TRUE(api().requestSaveUserInfo(marko));
  const auto seen = sim_.requestsTo("PROFILES_URL/{profileId}");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(valueOf(seen[0].queryParams(), "name"), "Ana & Bor");
  EXPECT_EQ(valueOf(seen[0].queryParams(), "birth_date"), "1984-03-17");

  auto back = api().requestUserById(Any(1001), Any(1), accessToken_);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name(), "Ana & Bor");
  EXPECT_EQ(back->birthDateString(), "1984-03-17");
  EXPECT_EQ(back->birthDate(), birthDate);
  EXPECT_TRUE(back->autoSubtitle());
  EXPECT_EQ(back->avatarId(), Any(5));
  // The save sent only the avatar's id, 5. The link to its picture comes from the middleware's
  // answer, so it shows that the new avatar was really stored there.
  EXPECT_NE(back->avatarUrl()->find("/images/avatars/lynx.png"), std::string::npos);

  // A value the middleware refuses fails the save.
  sim_.addFault("PUT", "PROFILES_URL/{profileId}", Fault::withErrorBody(400, 9, "Bad request", "Invalid value"));
  EXPECT_FALSE(api().requestSaveUserInfo(marko));
  platform::foundation::TimeZone::setDefault(std::nullopt);
}

// Under a locale whose digits are not Latin (Arabic, Egypt) a birth date is
// still read, stored and sent as the middleware writes it: "yyyy-MM-dd" in
// Latin digits, in UTC; so is the default one of a profile without it.
TEST_F(UserRequestsTest, BirthDatesKeepLatinDigitsUnderALocaleWithOtherDigits) {
  platform::foundation::Locale::setCurrent(platform::foundation::Locale("ar_EG"));
  // Reset after the locale is changed, here and in `Restore`, so that the shared object does not
  // go on using what it set up under the previous locale.
  Util::resetForTesting();
  // Restores the locale from a destructor, because a failing ASSERT returns from the test at once
  // and the later tests would otherwise run with Arabic digits.
  struct Restore {
    ~Restore() {
      platform::foundation::Locale::setCurrent(std::nullopt);
      Util::resetForTesting();
    }
  } restore;
  const auto epoch = platform::base::Date::fromTimeIntervalSince1970(0);
  // Checks the test's own premise: if this locale wrote Latin digits, the checks below would pass
  // without proving anything.
  ASSERT_NE(Util::sharedUtil().stringFromDate(epoch, true, "yyyy-MM-dd"), "1970-01-01")
      << "the locale writes its own digits";
  EXPECT_EQ(Util::sharedUtil().dateFrom1970(), "1970-01-01");
  // There is no birthDate key, so the record has to supply the default text and parse it back into
  // a date. Both directions are thus checked under the foreign digits.
  auto unborn = KLUser::initWithDictionary(Any(platform::base::Dictionary{{"idProfile", Any(7)}, {"name", Any("Mia")}}),
                                           nullptr);
  ASSERT_TRUE(unborn);
  EXPECT_EQ(unborn->birthDateString(), "1970-01-01");
  EXPECT_EQ(unborn->birthDate(), epoch);

  auto marko = signInMarko();
  ASSERT_TRUE(marko);
  // A date text that cannot be parsed leaves the record without a date, so this catches a reader
  // that expects the locale's own digits.
  ASSERT_TRUE(marko->birthDate()) << "the middleware's date is read";
  EXPECT_TRUE(api().requestSaveUserInfo(marko));
  const auto seen = sim_.requestsTo("PROFILES_URL/{profileId}");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(valueOf(seen[0].queryParams(), "birth_date"), "1984-03-17");
}

TEST_F(UserRequestsTest, ChangedPinsAreValidatedByTheMiddleware) {
  signInMarko();
  EXPECT_TRUE(api().requestPinValidation("1234", "system", "1001", accessToken_));
  // The same digits are refused as the system PIN and accepted as the parental one on the next
  // line, so the type sent with the PIN decides which one it is compared with.
  EXPECT_FALSE(api().requestPinValidation("4321", "system", "1001", accessToken_));
  EXPECT_TRUE(api().requestPinValidation("4321", "parental", "1001", accessToken_));

  EXPECT_TRUE(api().requestSetPin("9876", KLPinTypeSystem));
  EXPECT_TRUE(api().requestSetPin("5555", KLPinTypeParental));
  EXPECT_TRUE(api().requestPinValidation("9876", "system", "1001", accessToken_));
  // The old PIN has to stop working; accepting the new one alone would not show that it was
  // replaced.
  EXPECT_FALSE(api().requestPinValidation("1234", "system", "1001", accessToken_));
  EXPECT_TRUE(api().requestPinValidation("5555", "parental", "1001", accessToken_));

  // A "failure" state, or none, is a no.
  for (const char* body : {R"({"state": "failure"})", R"({"other": "success"})"}) {
    SCOPED_TRACE(body);
    sim_.addFault("GET", "VALIDATE_ACCESS_URL", Fault::withStatus(200, body, "application/json"));
    // 9876 is the valid PIN by now, so the refusal comes from the answer's body alone. Only an
    // explicit success state counts as a yes, even with status 200.
    EXPECT_FALSE(api().requestPinValidation("9876", "system", "1001", accessToken_));
  }
}

TEST_F(UserRequestsTest, AddingAndDeletingAProfile) {
  signInMarko();
  // The name goes out as a form value and arrives whole despite its "&". The language is "en" and
  // the first system PIN "1234" whatever the signed-in profile uses.
  auto mia = api().requestAddNewUser("Mia & Co");
  ASSERT_TRUE(mia);
  EXPECT_EQ(mia->name(), "Mia & Co");
  EXPECT_EQ(mia->type(), 2u);
  const auto seen = sim_.requestsTo("PROFILES_URL");
  ASSERT_EQ(seen.size(), 1u);
  const auto form = seen[0].formParams();
  EXPECT_EQ(valueOf(form, "name"), "Mia & Co");
  EXPECT_EQ(valueOf(form, "system_pin"), "1234");
  EXPECT_EQ(valueOf(form, "language"), "en");
  EXPECT_EQ(valueOf(form, "device_uid"), device_);

  // A profile without an avatar saves with the avatar empty.
  EXPECT_TRUE(mia->avatarId().isNull());
  mia->setNickname("mia");
  // Only the URL is built here. The trailing "&" in the searched text proves that the value is
  // empty and that the next parameter still follows it.
  EXPECT_NE(KLUserSaveInfoResponse(mia).requestUrl().find("&id_avatar=&"), std::string::npos);
  EXPECT_TRUE(api().requestSaveUserInfo(mia));
  EXPECT_EQ(api().requestUserById(mia->id(), Any(1), accessToken_)->nickname(), "mia");

  long status = 0;
  // The catalogue starts with two profiles, so the new one makes three, and the deletion brings
  // the count back to two.
  EXPECT_EQ(api().requestUsersList(&status)->size(), 3u);
  EXPECT_TRUE(api().requestDeleteUserById(mia->id()));
  EXPECT_EQ(api().requestUsersList(&status)->size(), 2u);
  // A deletion the middleware refuses (here: the profile is gone) is not reported as done.
  EXPECT_FALSE(api().requestDeleteUserById(mia->id()));
  EXPECT_FALSE(api().requestDeleteUserById(Any(1001)));  // the main profile stays
}

TEST_F(UserRequestsTest, AvatarsAndHiddenChannels) {
  signInMarko();
  auto avatars = api().requestUserAvatars();
  ASSERT_TRUE(avatars);
  ASSERT_EQ(avatars->size(), 6u);
  EXPECT_EQ((*avatars)[0]->id(), Any(1));
  EXPECT_EQ((*avatars)[0]->name(), "Fox");
  EXPECT_EQ((*avatars)[0]->url(), baseUrl() + "/images/avatars/fox.png");
  sim_.addFault("GET", "AVATARS_URL", Fault::withStatus(200, R"({"list": []})", "application/json"));
  // Unlike the profile list, an empty avatar list counts as no result.
  EXPECT_FALSE(api().requestUserAvatars());

  // An empty array means that nothing is hidden for this profile. A failed read gives Null
  // instead, as the last check shows, and the two must not be confused.
  EXPECT_EQ(api().requestUserParentalHiddenChannelsForUserId(Any(1002)), Any(platform::base::Array{}));
  EXPECT_TRUE(api().requestSetUserParentalHiddenChannels({Any(5), Any(7)}, Any(1002)));
  EXPECT_EQ(api().requestUserParentalHiddenChannelsForUserId(Any(1002)), Any(platform::base::Array{Any(5), Any(7)}));
  // The route collects every method in order of arrival: the first read, the save, then the second
  // read. That is why the POST is at index 1.
  const auto seen = sim_.requestsTo("USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].formParams(), (std::multimap<std::string, std::string>{{"list", "5,7"}}));
  sim_.addFault("POST", "USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}", Fault::withStatus(500));
  EXPECT_FALSE(api().requestSetUserParentalHiddenChannels({Any(1)}, Any(1002)));
  sim_.addFault("GET", "USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}",
                Fault::withStatus(200, R"({"list": null})", "application/json"));
  // A null list is treated as a failed read although the status is 200, so a caller does not
  // mistake it for a profile with no hidden channels.
  EXPECT_TRUE(api().requestUserParentalHiddenChannelsForUserId(Any(1002)).isNull());
}

}  // namespace
}  // namespace lumidor
