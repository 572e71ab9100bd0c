/*
 * Saves either a whole profile or one PIN by putting the values into the query of the profiles
 * URL. The constructor used decides the form: with a user record requestUrl writes out the
 * profile's fields, without one it writes the PIN. Both forms fill the URL template with the
 * active profile's id and end with the language and the device uid.
 */
#include "middleware/responses/KLUserSaveInfoResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "pavkit/NSString+Pavkit.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The "encoded" values of the profile query; a property that holds nothing
// is sent empty rather than as "(null)".
std::string encoded(const std::optional<std::string>& text) { return pavkit::string::urlEncode(text.value_or("")); }
// Null is caught before formatting, so an id of 42 travels as "42" and a missing one as an empty
// value.
std::string encoded(const Any& value) {
  return value.isNull() ? std::string() : pavkit::string::urlEncode(platform::base::format("%@", value));
}
const char* truth(bool value) { return value ? "true" : "false"; }

}  // namespace

KLUserSaveInfoResponse::KLUserSaveInfoResponse(KLUserPtr userInfo) : userInfo_(std::move(userInfo)) {}

KLUserSaveInfoResponse::KLUserSaveInfoResponse(std::string pin, std::uint64_t pinType)
    : pin_(std::move(pin)), pinType_(pinType) {}

std::string KLUserSaveInfoResponse::userId() const { return KLUserRequestsSupport::activeUserId().stringValue(); }

std::string KLUserSaveInfoResponse::requestUrl() const {
  // This is the profile signed in now. The PIN form also uses it as the last path segment, while
  // the profile form appends the id of the given user, which can be a different one.
  const Any activeId = KLUserRequestsSupport::activeUserId();
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().PROFILES_URL(),
                                       {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", activeId}});
  const std::string language = KLRequestURL::queryValue(KLUserRequestsSupport::currentLanguage());
  const std::string device = KLRequestURL::queryValue(deviceUid());

  if (!userInfo_) {
    url += "/" + KLRequestURL::pathSegment(activeId);
    // Any type other than KLPinTypeSystem is sent as the parental PIN.
    url += pinType_ == KLPinTypeSystem ? "?system_pin=" : "?parental_pin=";
    url += KLRequestURL::queryValue(pin_);
    url += "&language=" + language;
    url += "&device_uid=" + device;
    return url;
  }

  const KLUser& user = *userInfo_;
  // A birth date travels as its UTC day, as it was read, in Latin digits
  // whatever the device's locale (the middleware reads no other).
  const auto birthDate = user.birthDate();
  // Without a birth date the field is still sent, as "birth_date=" with nothing after it.
  const std::string birthDateText =
      birthDate ? Util::sharedUtil().latinStringFromDate(*birthDate, true, "yyyy-MM-dd") : "";
  // From here on the URL is joined piece by piece, so texts are encoded first. An unset nickname
  // gives "&nickname=", which keeps the field in the query.
  url += "/" + encoded(user.id());
  url += "?name=" + encoded(user.name());
  url += "&nickname=" + encoded(user.nickname());
  url += "&birth_date=" + pavkit::string::urlEncode(birthDateText);
  url += "&gender=" + pavkit::string::urlEncode(KLUser::stringForGender(user.gender()));
  url += "&age_rating=" + encoded(user.ageRating());
  url += "&email=" + encoded(user.email());
  url += "&phone_num=" + encoded(user.phoneNumber());
  url += "&p_message=" + encoded(user.pMessage());
  url += "&address=" + encoded(user.address());
  // The std::string is needed because two C strings cannot be joined with "+".
  url += std::string("&auto_sub=") + truth(user.autoSubtitle());
  url += std::string("&auto_audio=") + truth(user.autoAudio());
  url += platform::base::format("&auto_reminder_time=%li", user.autoReminderTime());
  url += std::string("&tv_recommend=") + truth(user.tvRecommend());
  url += std::string("&vod_recommend=") + truth(user.vodRecommend());
  url += "&id_avatar=" + encoded(user.avatarId());
  url += "&language=" + language;
  url += "&device_uid=" + device;
  return url;
}

Any KLUserSaveInfoResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  // Failure is answered as false rather than Null, so the caller gets a bool in both cases.
  if (isValidResponse()) return Any(true);
  KLLog(3, "Failed to process userSaveInfo response!");
  return Any(false);
}

}  // namespace lumidor
