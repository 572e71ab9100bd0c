// The profile and device routes that change the catalogue: each change is
// seen by a later read, and requests the middleware would refuse are refused.
#include "tests/sim/SimTestSupport.h"

namespace lumidor::sim::testing {
namespace {

// Two profiles of one subscriber: 1001 is the main profile and 1002 a child profile. Tests pass
// one token or the other to call to show what each may do.
class ProfileAndDeviceRoutesTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    marko_ = sim_.signIn(1001);
    lana_ = sim_.signIn(1002);
  }

  httplib::Result call(const std::string& method, const std::string& pathAndQuery, const AccessToken& token,
                       const std::string& form = {}) {
    return send(method, pathAndQuery, as(token), sim_.mediaType(), form);
  }
  // The signer's own id goes into the base path and the wanted id after it, so the main profile
  // can read the child's data with its own token.
  nlohmann::json profileOf(long long id, const AccessToken& token) {
    auto result = call("GET", path("PROFILES_URL", 1, token.profileId) + "/" + std::to_string(id), token);
    EXPECT_EQ(result->status, 200);
    return body(result)["list"][0];
  }
  // Takes the first entry of the errors array, so it is meant for refused answers only.
  static int errorCode(const httplib::Result& result) { return body(result)["errors"][0]["errorCode"].get<int>(); }

  AccessToken marko_, lana_;
};

TEST_F(ProfileAndDeviceRoutesTest, SavingProfilesAndPins) {
  const std::string profiles = path("PROFILES_URL", 1, 1001);
  // The ampersand in the name is sent as %26, as a bare one would end the parameter. An empty
  // gender is a valid value and is stored as such, whereas X is refused below.
  auto saved = call("PUT", profiles + "/1002?name=Lana%20%26%20Mia&gender=&birth_date=2013-09-03&age_rating=16"
                              "&auto_sub=false&id_avatar=5&language=en&device_uid=X",
                    marko_);
  ASSERT_EQ(saved->status, 200);
  const auto lana = profileOf(1002, marko_);
  EXPECT_EQ(lana["name"], "Lana & Mia");
  EXPECT_EQ(lana["gender"], "");
  EXPECT_EQ(lana["birthDate"], "2013-09-03");
  EXPECT_EQ(lana["ageRating"], 16);
  EXPECT_EQ(lana["autoSub"], false);
  EXPECT_EQ(lana["idAvatar"], 5);
  // Only the avatar's id is sent; the link in the answer is derived from it, 5 giving the lynx
  // picture, and is absolute.
  EXPECT_EQ(lana["avatarResourceLink"], url("/images/avatars/lynx.png"));
  EXPECT_FALSE(lana.contains("_systemPin"));

  struct Refused {
    const char* query;
    const AccessToken* token;
    int status;
  };
  const Refused refused[] = {
      {"/1002?gender=X", &marko_, 400},
      {"/1002?birth_date=3.9.2013", &marko_, 400},
      {"/1002?auto_sub=yes", &marko_, 400},
      {"/1002?id_avatar=99", &marko_, 400},
      {"/1001?name=Boss", &lana_, 403},          // a child profile changes only itself
      {"/2001?name=Other", &marko_, 404},        // another subscriber's profile
      {"/1001?system_pin=12a4", &marko_, 400},
      {"/1002?system_pin=1111", &marko_, 403},   // PINs only of the signing profile
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.query);
    // The base path carries the signer's own profile. Lana's attempt therefore goes to 1002's path
    // with 1001 as the target, so the 403 is about the target and not about a token that does not
    // fit the path.
    EXPECT_EQ(call("PUT", path("PROFILES_URL", 1, r.token->profileId) + r.query, *r.token)->status, r.status);
  }

  const std::string validate = path("VALIDATE_ACCESS_URL", 1, 1001);
  // The PIN 1234 works before the change and fails after it, which shows that the PUT in between
  // took effect.
  EXPECT_EQ(body(call("GET", validate + "?pin=1234&pin_type=system", marko_))["state"], "success");
  EXPECT_EQ(call("PUT", profiles + "/1001?system_pin=9876&language=en&device_uid=X", marko_)->status, 204);
  auto wrong = call("GET", validate + "?pin=1234&pin_type=system", marko_);
  EXPECT_EQ(wrong->status, 400);
  // The status 400 also stands for malformed input elsewhere, so the error code is what tells a
  // wrong PIN apart.
  EXPECT_EQ(errorCode(wrong), ErrorCode::InvalidPin);
  EXPECT_EQ(body(call("GET", validate + "?pin=9876&pin_type=system", marko_))["state"], "success");
  // The parental PIN is kept apart from the system PIN and survives its change. The same digits
  // under the type child are refused.
  EXPECT_EQ(body(call("GET", validate + "?pin=4321&pin_type=parental", marko_))["state"], "success");
  EXPECT_EQ(call("GET", validate + "?pin=4321&pin_type=child", marko_)->status, 400);
  // Validated with the profile's own token only.
  EXPECT_EQ(call("GET", path("VALIDATE_ACCESS_URL", 1, 1001) + "?pin=9876&pin_type=system", lana_)->status, 403);
}

TEST_F(ProfileAndDeviceRoutesTest, AddingAndDeletingProfiles) {
  const std::string profiles = path("PROFILES_URL", 1, 1001);
  auto added = call("POST", profiles, marko_, "name=Mia&system_pin=2222&device_uid=X&language=en");
  ASSERT_EQ(added->status, 201);
  const auto mia = body(added);
  EXPECT_EQ(mia["name"], "Mia");
  EXPECT_EQ(mia["isDefault"], false);
  EXPECT_EQ(mia["idRegion"], 1);
  // The simulator assigns the new id, so it is read from the answer and used for the rest of the
  // test.
  const long long miaId = mia["idProfile"].get<long long>();
  EXPECT_EQ(body(call("GET", profiles, marko_))["list"].size(), 3u);
  // The new profile's system PIN is the one sent.
  const auto miaToken = sim_.signIn(miaId);
  EXPECT_EQ(body(call("GET", path("VALIDATE_ACCESS_URL", 1, miaId) + "?pin=2222&pin_type=system", miaToken))["state"],
            "success");

  EXPECT_EQ(call("POST", profiles, lana_, "name=Kid&system_pin=1&device_uid=X&language=en")->status, 403);
  EXPECT_EQ(call("POST", profiles, marko_, "name=&system_pin=1&device_uid=X&language=en")->status, 400);

  // The two refused deletions come first and must leave Mia in place, or the permitted one after
  // them would not find her. The main profile cannot delete itself, and a child profile cannot
  // delete a sibling.
  EXPECT_EQ(call("DELETE", profiles + "/1001?device_uid=X", marko_)->status, 403);  // the main profile
  EXPECT_EQ(call("DELETE", path("PROFILES_URL", 1, 1002) + "/" + std::to_string(miaId) + "?device_uid=X", lana_)->status,
            403);
  EXPECT_EQ(call("DELETE", profiles + "/" + std::to_string(miaId) + "?device_uid=X", marko_)->status, 204);
  EXPECT_EQ(call("GET", profiles + "/" + std::to_string(miaId), marko_)->status, 404);
  EXPECT_EQ(body(call("GET", profiles, marko_))["list"].size(), 2u);
  // The deleted profile's tokens no longer work.
  EXPECT_EQ(errorCode(call("GET", path("AVATARS_URL", 1, 0), miaToken)), ErrorCode::TokenExpired);
}

TEST_F(ProfileAndDeviceRoutesTest, HiddenChannelsAreKeptPerProfile) {
  const std::string hidden = path("USER_PARENTAL_HIDDEN_CHANNELS_URL", 1, 1001) + "/1002";
  EXPECT_EQ(body(call("GET", hidden, marko_))["list"], nlohmann::json::array());
  // %2C is the comma, so the form carries 3,14 and the list comes back as the numbers 3 and 14.
  // Profile 1001 writes 1002's list here, and its own stays empty.
  EXPECT_EQ(call("POST", hidden, marko_, "list=3%2C14")->status, 204);
  EXPECT_EQ(body(call("GET", hidden, marko_))["list"], nlohmann::json::array({3, 14}));
  EXPECT_EQ(body(call("GET", path("USER_PARENTAL_HIDDEN_CHANNELS_URL", 1, 1001) + "/1001", marko_))["list"],
            nlohmann::json::array());
  EXPECT_EQ(call("POST", hidden, marko_, "list=3%2Cx")->status, 400);
  // An empty value is valid and clears the list: a post replaces what was kept and does not add to
  // it.
  EXPECT_EQ(call("POST", hidden, marko_, "list=")->status, 204);
  EXPECT_EQ(body(call("GET", hidden, marko_))["list"], nlohmann::json::array());
}

TEST_F(ProfileAndDeviceRoutesTest, RemovingAndRenamingDevices) {
  const std::string devices = path("DEVICE_LIST_URL", 1, 1001);
  // The characters &, = and + have meanings of their own in a query, a bare + standing for a
  // space, so they are sent escaped and must arrive decoded.
  auto rename = call("PUT", devices + "/3101?device_desc=Den%20%26%20TV%3D%2B1", marko_);
  ASSERT_EQ(rename->status, 200);
  EXPECT_EQ(body(rename)["deviceDescription"], "Den & TV=+1");
  EXPECT_EQ(call("PUT", devices + "/3101", marko_)->status, 400);
  EXPECT_EQ(call("PUT", devices + "/3201?device_desc=Mine", marko_)->status, 404);  // another subscriber's

  EXPECT_EQ(call("DELETE", devices + "/3103", marko_)->status, 204);
  // A second deletion of the same device finds nothing, so deleting is not silently repeatable.
  EXPECT_EQ(call("DELETE", devices + "/3103", marko_)->status, 404);
  EXPECT_EQ(call("DELETE", devices + "/3201", marko_)->status, 404);
  const auto list = body(call("GET", devices, marko_));
  // This answer is the array itself, without a list member around it. Of the three devices 3101 to
  // 3103 the first two are left, in that order, and the new description has lasted.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["deviceDescription"], "Den & TV=+1");
  EXPECT_EQ(list[1]["deviceId"], 3102);
}

}  // namespace
}  // namespace lumidor::sim::testing
