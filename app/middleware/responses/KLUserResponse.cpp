/*
 * Fetches one profile with that profile's own token and maps it to a KLUser. What the request
 * knew, the token body and the region, is merged into the answer's fields before mapping, and the
 * locally stored hint is added to the record afterwards.
 */
#include "middleware/responses/KLUserResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/KLUserStorage.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

KLUserResponse::KLUserResponse(Any userId, Any regionId, KLOAuthTokenPtr accessToken)
    : userId_(std::move(userId)), regionId_(std::move(regionId)), accessToken_(std::move(accessToken)) {}

std::string KLUserResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().PROFILES_URL(),
                                       {{"{regionId}", regionId_}, {"{userId}", userId_}});
  url += "/" + KLRequestURL::pathSegment(userId_);
  url += "?language=" + KLRequestURL::queryValue(KLUserRequestsSupport::currentLanguage());
  return url;
}

Any KLUserResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  const Any& list = response["list"];
  const platform::base::Array* entries = list.getArray();
  if (!isValidResponse() || !entries || entries->empty()) {
    KLLog(3, "Failed to process user response!");
    return Any();
  }
  // Further entries are ignored. An entry that is not a dictionary goes to the mapping unchanged,
  // which then decides on it.
  Any profile = (*entries)[0];
  if (const platform::base::Dictionary* given = profile.getDictionary()) {
    // The answer is const, so the fields are added to a copy. They replace fields of the same
    // name; without a token, accessTokenBody stays as the answer had it.
    platform::base::Dictionary fields = *given;
    if (accessToken_) fields.set("accessTokenBody", accessToken_->httpBody());
    fields.set("idRegion", regionId_);
    profile = Any(std::move(fields));
  }
  platform::base::ErrorPtr error;
  KLUserPtr user = KLUser::initWithDictionary(profile, &error);
  if (!user) {
    KLUserRequestsSupport::logMappingFailure("KLUser", error);
    return Any();
  }
  // This has to follow the mapping, since the stored flag is looked up by the id of the mapped
  // user.
  user->setNextProgramInfoEnabled(KLUserStorage::getNextProgramInfoEnabledFlagForUserId(user->id()));
  return Any::object(user);
}

}  // namespace lumidor
