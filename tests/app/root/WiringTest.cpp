/*
 * Checks that the linked program has something installed behind each hook listed here, through
 * which lower layers ask upper ones. The one test pairs each hook's name with whether it is set,
 * then goes through the pairs and reports the unset ones by name. No hook is called, so a set hook
 * passes whatever it would answer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channeldata/KLChannelManager.h"
#include "core/KLUpstream.h"
#include "middleware/records/KLRecordLookups.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "shell/KLAfterSignIn.h"

namespace {

using lumidor::KLRecordLookups;
using lumidor::KLUpstream;

// Every question a lower room asks a higher one is answered in the linked
// program: an answer left out would not fail, it would quietly know nothing
// (no user, no channel, not bought).
TEST(Wiring, EveryUpwardQuestionHasItsAnswerInstalled) {
  // The test installs nothing itself: it reads what the program has put in place by the time tests
  // run.
  const auto& upstream = KLUpstream::installed();
  const auto& records = KLRecordLookups::installed();
  const auto& sdk = lumidor::KolvaneSdk::neighbours();
  // The cast asks only whether a target is set. The name travels with the result because a bare
  // false would not tell which hook is empty. A hook added to one of these types is checked only
  // after it gets a row here.
  const std::vector<std::pair<std::string, bool>> answers{
      {"KLUpstream.currentUserId", static_cast<bool>(upstream.currentUserId)},
      {"KLUpstream.region", static_cast<bool>(upstream.region)},
      {"KLUpstream.deviceUID", static_cast<bool>(upstream.deviceUID)},
      {"KLUpstream.setDeviceType", static_cast<bool>(upstream.setDeviceType)},
      {"KLUpstream.requestConfiguration", static_cast<bool>(upstream.requestConfiguration)},
      {"KLUpstream.requestThemePackage", static_cast<bool>(upstream.requestThemePackage)},
      {"KLUpstream.requestImageForUrl", static_cast<bool>(upstream.requestImageForUrl)},
      {"KLRecordLookups.channelIsProgramRecordable", static_cast<bool>(records.channelIsProgramRecordable)},
      {"KLRecordLookups.channelIsParentalLocked", static_cast<bool>(records.channelIsParentalLocked)},
      {"KLRecordLookups.timeshiftInfoForChannel", static_cast<bool>(records.timeshiftInfoForChannel)},
      {"KLRecordLookups.recordingById", static_cast<bool>(records.recordingById)},
      {"KLRecordLookups.recordingByProgramId", static_cast<bool>(records.recordingByProgramId)},
      {"KLRecordLookups.reminderByProgramId", static_cast<bool>(records.reminderByProgramId)},
      {"KLRecordLookups.movieById", static_cast<bool>(records.movieById)},
      {"KLRecordLookups.purchaseStatusForContentId", static_cast<bool>(records.purchaseStatusForContentId)},
      {"KLRecordLookups.contentMediaPurchaseStatus", static_cast<bool>(records.contentMediaPurchaseStatus)},
      {"KolvaneSdk.appRecordContext", static_cast<bool>(sdk.appRecordContext)},
      {"KolvaneSdk.purgeStoredGuide", static_cast<bool>(sdk.purgeStoredGuide)},
      {"KLChannelManager.subscribedChannels", static_cast<bool>(lumidor::KLChannelManager::subscribedChannels())},
      {"KLUserManager.activeAgeRatingSaved", static_cast<bool>(lumidor::KLUserManager::activeAgeRatingSaved())},
      {"KLAfterSignIn.fetching", static_cast<bool>(lumidor::KLAfterSignIn::fetching())},
  };
  // EXPECT rather than ASSERT, so one run names all the unset hooks instead of stopping at the
  // first.
  for (const auto& [name, installed] : answers) EXPECT_TRUE(installed) << name << " has no answer installed";
}

}  // namespace
