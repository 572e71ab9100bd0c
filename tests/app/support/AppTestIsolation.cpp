// What the app's singletons keep from one test to the next when a suite
// runs in one process: the memory cache (lists keyed by region and profile,
// the same in every test), the persistent storage's values of the home
// before, which each test has its own of, the profiles signed in, and the
// purchases an earlier test left of unknown outcome.
#include "core/KLCacheManager.h"
#include "core/KLPersistentStorage.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/PurchasesInDoubt.h"
#include "support/TestIsolation.h"

namespace {

const bool kAppResetsRegistered = [] {
  lumidor_test::addResetBetweenTests([] {
    lumidor::KLPersistentStorage::resetForTesting();
    lumidor::KLCacheManager::sharedInstance().clearCache();
    lumidor::PurchasesInDoubt::clear();
    lumidor::KLUserManager::resetForTesting();
  });
  return true;
}();

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>

#include "support/SourceTree.h"

// Pictures tests leave for a person to look at go under the build tree,
// never into the checkout, whatever folder a test program starts in.
TEST(TestPictures, GoUnderTheBuildTreeNotTheCheckout) {
  const std::string folder = lumidor_test::picturesFolder();
  EXPECT_NE(folder, lumidor_test::sourcePath("test-pictures"));
  EXPECT_FALSE(std::filesystem::exists(lumidor_test::sourcePath("test-pictures")))
      << "a test run left pictures in the checkout";
}
