/*
 * Answers small questions of the request classes by asking the shared managers anew on each call;
 * nothing is kept here, so a change of profile or language shows in the next call.
 */
#include "middleware/rest/KLUserRequestsSupport.h"

#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"

namespace lumidor::KLUserRequestsSupport {

platform::base::Any region() { return KLUserManager::sharedInstance().getRegion(); }

platform::base::Any activeUserId() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return user ? user->id() : platform::base::Any();
}

std::string currentLanguage() { return KLLocalizationManager::sharedInstance().currentLanguageIsoLabel(); }

void logMappingFailure(const char* className, const platform::base::ErrorPtr& error) {
  // A null error is accepted and logged as "unknown error".
  KLLog(3, "Failed to map %@ from the answer: %@", className,
        error ? error->localizedDescription() : std::string("unknown error"));
}

}  // namespace lumidor::KLUserRequestsSupport
