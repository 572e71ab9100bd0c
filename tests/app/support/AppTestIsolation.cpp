// What the app's singletons keep from one test to the next when a suite
// runs in one process: the memory cache (lists keyed by region and profile,
// the same in every test), the persistent storage's values of the home
// before, which each test has its own of, the profiles signed in, and the
// purchases an earlier test left of unknown outcome; the configuration and
// theme a test applied, the help it closed, the profile data the SDK was
// handed, formatters made under another locale, and the remote logger.
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLStatisticsManager.h"
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLPersistentStorage.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/push/KLMessagingClient.h"
#include "middleware/push/KLPushedMessageBanner.h"
#include "middleware/rest/KolURLProtocol.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/Animation.h"
#include "pipeline/PurchasesInDoubt.h"
#include "shell/help/KLHelpSettings.h"
#include "support/TestIsolation.h"

namespace {

const bool kAppResetsRegistered = [] {
  // A value stored at the end of a test is written into that test's home.
  lumidor_test::addFinishBeforeNewHome([] { lumidor::KLPersistentStorage::waitForPendingWrites(); });
  lumidor_test::addResetBetweenTests([] {
    lumidor::KLPersistentStorage::resetForTesting();
    lumidor::KLCacheManager::sharedInstance().clearCache();
    lumidor::PurchasesInDoubt::clear();
    lumidor::KLUserManager::resetForTesting();
    // Read again from the fresh home, in the order the app makes them.
    lumidor::KLConfigurationManager::resetForTesting();
    // The language is chosen again at the next lookup, from the test's
    // configuration and device languages.
    lumidor::KLLocalizationManager::resetForTesting();
    lumidor::KLThemeManager::resetForTesting();
    lumidor::KLHelpSettings::resetForTesting();
    lumidor::KolvaneSdk::resetForTesting();
    lumidor::Util::resetForTesting();
    lumidor::KolURLProtocol::resetForTesting();
    // A push client a test started, and the banner it left showing.
    lumidor::KLMessagingClient::resetForTesting();
    // The statistics manager reads its limits again; no channel is current.
    lumidor::KLStatisticsManager::resetForTesting();
    lumidor::KLChannelManager::resetForTesting();
    // The remote logger a test's remote address made keeps its repeating
    // timer, which fires in the next test's first run of the main queue.
    lumidor::KLLogger::sharedInstance().setRemoteLogger(nullptr);
    lumidor::KLPushedMessageBanner::reset();
    platform::components::ProgressOverlay::dismiss();
    platform::ui::flushAnimations();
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
