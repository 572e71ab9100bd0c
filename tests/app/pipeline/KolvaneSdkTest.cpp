// The newer road's facade keeps the signed-in profile's data for its
// requests, and keeps what it had when the profile is incomplete.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "../middleware/SignInTestSupport.h"
#include "middleware/KLDeviceManager.h"
#include "middleware/KLUser.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/Console.h"

namespace lumidor::testing {
namespace {

class KolvaneSdkTest : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    platform::base::Console::setSink([this](std::string_view line) {
      std::lock_guard lock(linesMutex_);
      lines_.emplace_back(line);
    });
  }
  void TearDown() override {
    platform::base::Console::setSink({});
    SignInFixture::TearDown();
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(linesMutex_);
    return lines_;
  }
  long failures() {
    auto all = lines();
    return std::count(all.begin(), all.end(), "Failed to set UserData on KolvaneSdk! Requests might fail.");
  }
  void hand() {
    KolvaneSdk::sharedInstance().setUserDataWithUserManager(KLUserManager::sharedInstance(),
                                                            KLDeviceManager::sharedInstance());
  }

  std::mutex linesMutex_;
  std::vector<std::string> lines_;
};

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
  EXPECT_EQ(data->userId, user->id().stringValue());
  EXPECT_EQ(data->regionId, user->regionId().stringValue());
  EXPECT_EQ(data->deviceUid, KLDeviceManager::sharedInstance().getDeviceUID());
  EXPECT_EQ(data->ageRating, user->ageRating());
  EXPECT_EQ(data->language, user->languageIsoCode().value_or("en"));
  EXPECT_FALSE(data->language.empty());

  // A profile without an age rating keeps the data of the last sign-in.
  user->setAgeRating(nullptr);
  hand();
  EXPECT_EQ(sdk.userData(), data);
  EXPECT_EQ(failures(), 2);
}

}  // namespace
}  // namespace lumidor::testing
