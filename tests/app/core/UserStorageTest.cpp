/*
 * Checks how per-user settings are keyed and stored, and which values outlast a restart. The tests
 * write through the storage class, call restart(), then read the same value back by its raw key
 * and through the accessor, so key format and round trip are both pinned. Category items take
 * another path: they are expected in the shared cache manager and absent from persistent storage.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLPersistentStorage.h"
#include "core/KLUserStorage.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/base/ScopedEnv.h"

using lumidor::KLPersistentStorage;
using lumidor::KLUserStorage;
using platform::base::Any;
using platform::base::Array;
using platform::base::FileUtil;
using platform::base::Paths;

namespace {

class UserStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lumidor::KLConfigurationManager::sharedInstance();
    std::string dir = Paths::join(Paths::home(), "resources");
    // A failed ASSERT here ends SetUp early, and gtest then skips the test body, so no test runs
    // without its Info.json.
    ASSERT_TRUE(FileUtil::createDirectories(dir));
    ASSERT_TRUE(FileUtil::writeFileAtomically(Paths::join(dir, "Info.json"), R"({"CFBundleDisplayName": "TV"})"));
    env_.set("LUMIDOR_RESOURCES", dir.c_str());
  }
  // Waits for writes still pending, so that none started by one test is left running when the next
  // begins.
  void TearDown() override { KLPersistentStorage::waitForPendingWrites(); }
  static void restart() { KLPersistentStorage::resetForTesting(); }

  platform::testenv::ScopedEnv env_;
};

TEST_F(UserStorageTest, PerUserValuesLieUnderTheirKeyAndTheUserIdAndSurviveARestart) {
  KLUserStorage::persistNextProgramInfoEnabled(true, Any(7));
  KLUserStorage::persistLanguageCode("sl", Any(7));
  KLUserStorage::persistLanguageCode("en", Any(8));

  // Reads below this point must find what was written before the reset.
  restart();
  // The key is the setting's prefix, an underscore and the user id: "User_nextProgramInfoEnabled"
  // with 7 gives this one.
  EXPECT_EQ(KLPersistentStorage::getObjectForKey("User_nextProgramInfoEnabled_7"), Any(true));
  EXPECT_EQ(KLPersistentStorage::getObjectForKey("User_languageCode_7"), Any("sl"));
  EXPECT_TRUE(KLUserStorage::getNextProgramInfoEnabledFlagForUserId(Any(7)));
  EXPECT_EQ(KLUserStorage::getLanguageCodeForUserId(Any(7)), "sl");
  EXPECT_EQ(KLUserStorage::getLanguageCodeForUserId(Any(8)), "en");
}

TEST_F(UserStorageTest, UnknownUsersReadAsOffAndNoLanguage) {
  KLUserStorage::persistNextProgramInfoEnabled(true, Any(7));
  EXPECT_FALSE(KLUserStorage::getNextProgramInfoEnabledFlagForUserId(Any(9)));
  // A null user id reads as off, just like an id with nothing stored.
  EXPECT_FALSE(KLUserStorage::getNextProgramInfoEnabledFlagForUserId(Any()));
  EXPECT_EQ(KLUserStorage::getLanguageCodeForUserId(Any(9)), std::nullopt);

  // Overwrites the stored true, so an explicit false reads the same as a missing value.
  KLUserStorage::persistNextProgramInfoEnabled(false, Any(7));
  EXPECT_FALSE(KLUserStorage::getNextProgramInfoEnabledFlagForUserId(Any(7)));
}

TEST_F(UserStorageTest, WithoutACurrentUserTheCategoryIdSharesOneKey) {
  // No profile can be signed in yet: the id prints as "(null)".
  EXPECT_TRUE(KLUserStorage::getCurrentCategoryId().isNull());
  KLUserStorage::persistCurrentCategoryId(Any(-1));
  EXPECT_EQ(KLUserStorage::getCurrentCategoryId(), Any(-1));
  restart();
  // With no user, the id part of the key becomes the text "(null)", so values saved in that state
  // share this one entry.
  EXPECT_EQ(KLPersistentStorage::getObjectForKey("User_currentCategoryId_(null)"), Any(-1));
  EXPECT_EQ(KLUserStorage::getCurrentCategoryId(), Any(-1));
  EXPECT_EQ(KLUserStorage::keyForUser("User_currentCategoryId", Any(7)), "User_currentCategoryId_7");
}

TEST_F(UserStorageTest, CategoryItemsLiveInTheMemoryCacheOnlyAndNilRemovesThem) {
  EXPECT_TRUE(KLUserStorage::getCurrentCategoryItems().isNull());
  Any items(Array{Any("first"), Any("second")});
  KLUserStorage::cacheCurrentCategoryItems(items);
  EXPECT_EQ(KLUserStorage::getCurrentCategoryItems(), items);
  EXPECT_EQ(lumidor::KLCacheManager::sharedInstance().objectForKey("currentCategoryItemsKey"), items);

  KLUserStorage::cacheCurrentCategoryItems(Any());
  EXPECT_TRUE(KLUserStorage::getCurrentCategoryItems().isNull());

  KLUserStorage::cacheCurrentCategoryItems(items);
  restart();
  // Items were cached just before the reset, so finding nothing under the cache's key shows they
  // were not persisted.
  EXPECT_TRUE(KLPersistentStorage::getObjectForKey("currentCategoryItemsKey").isNull());
}

}  // namespace
