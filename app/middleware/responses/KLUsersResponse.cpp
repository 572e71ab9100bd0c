/*
 * Fetches the profiles of the account and maps them to KLUser records in the order of the answer.
 * The entry of the active profile is replaced by the record KLUserManager already holds, and the
 * records get their locally stored hint before they are handed out.
 */
#include "middleware/responses/KLUsersResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/KLUserStorage.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLUsersResponse::requestUrl() const {
  std::string url =
      KLRequestURL::fill(KLConfigurationManager::sharedInstance().PROFILES_URL(),
                         {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}});
  url += "?language=" + KLRequestURL::queryValue(KLUserRequestsSupport::currentLanguage());
  return url;
}

Any KLUsersResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  const platform::base::Array* entries = response["list"].getArray();
  // An empty list passes and gives an empty array, so Null stands for failure alone.
  if (!isValidResponse() || !entries) {
    KLLog(3, "Failed to process users response!");
    return Any();
  }
  // Read once before the loop, so the entries are compared with the same record even if the
  // current user changes meanwhile.
  KLUserPtr active = KLUserManager::sharedInstance().getCurrentUser();
  platform::base::Array users;
  for (const Any& entry : *entries) {
    platform::base::ErrorPtr error;
    KLUserPtr user = KLUser::initWithDictionary(entry, &error);
    if (!user) {
      KLUserRequestsSupport::logMappingFailure("KLUser", error);
      continue;
    }
    // Everyone who holds the active record sees the same object.
    if (active && user->id() == active->id()) user = active;
    // For the active profile the newly mapped record has been dropped by now, and this flag is
    // what the loop itself writes to the shared one.
    user->setNextProgramInfoEnabled(KLUserStorage::getNextProgramInfoEnabledFlagForUserId(user->id()));
    users.push_back(Any::object(user));
  }
  return Any(std::move(users));
}

}  // namespace lumidor
