/*
 * Builds a user profile from the middleware's answer, keeps its secrets apart from its archive,
 * and answers parental lock questions for it. One field table drives mapping, copying, archiving
 * and the choice of what goes to the keychain. After mapping, the access token is moved to the
 * keychain and the birth date text is parsed; on archiving, personal fields go to a keychain entry
 * and the rest to the coder, and decoding joins the two again. The keychain entries are keyed by
 * the profile id, so the id must be set before they are used.
 */
#include "middleware/records/KLUser.h"

#include <vector>

#include "core/KLEventManager.h"
#include "core/KLUserStorage.h"
#include "core/Util.h"
#include "middleware/rest/KLJSONMapper.h"
#include "middleware/signin/KLKeychain.h"
#include "middleware/records/KLParentalLockable.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Format.h"

#include <nlohmann/json.hpp>

namespace lumidor {

using platform::base::Any;
using platform::base::Array;
using platform::base::Date;
using platform::base::ErrorPtr;
using UserField = KLJSONField<KLUser>;

namespace {

constexpr const char* kBirthDateFormat = "yyyy-MM-dd";

// "M" → 1, "F" → 2, anything else or no value → 0.
Any genderFromText(const Any* value) {
  // The match is exact and case-sensitive, so "m" gives 0. A number gives 0 too, so this must only
  // see the middleware's text and not a gender already converted.
  if (value) {
    if (const std::string* text = value->getString()) {
      if (*text == "M") return Any(1);
      if (*text == "F") return Any(2);
    }
  }
  return Any(0);
}

KLUser::Text textOf(const Any& value) { return KLJSONValue::text(value); }

}  // namespace

struct KLUser::Fields {
  std::vector<UserField> list;
};

// The key table: property, JSON key path, kind, setter, getter, transformation.
const KLUser::Fields& KLUser::fields() {
  // Built once, on the first call. The first column is the name that archivedFields and
  // isPersonalProperty compare; the second is the JSON key and may differ. Note that the property
  // "id" comes from "idProfile", while the JSON key "id" fills "uid".
  static const Fields table{{
      {"id", "idProfile", KLJSONKind::Number, [](KLUser& u, const Any& v) { u.id_ = v; },
       [](const KLUser& u) { return u.id_; }},
      {"uid", "id", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.uid_ = textOf(v); },
       [](const KLUser& u) { return u.uid_ ? Any(*u.uid_) : Any(); }},
      {"regionId", "idRegion", KLJSONKind::Number, [](KLUser& u, const Any& v) { u.regionId_ = v; },
       [](const KLUser& u) { return u.regionId_; }},
      {"language", "language", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.setLanguage(textOf(v)); },
       [](const KLUser& u) { return u.language() ? Any(*u.language()) : Any(); }},
      {"name", "name", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.setName(textOf(v)); },
       [](const KLUser& u) { return u.name() ? Any(*u.name()) : Any(); }},
      {"surname", "surname", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.surname_ = textOf(v); },
       [](const KLUser& u) { return u.surname_ ? Any(*u.surname_) : Any(); }},
      {"nickname", "nickname", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.setNickname(textOf(v)); },
       [](const KLUser& u) { return u.nickname() ? Any(*u.nickname()) : Any(); }},
      {"email", "email", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.setEmail(textOf(v)); },
       [](const KLUser& u) { return u.email() ? Any(*u.email()) : Any(); }, KLJSONMapper::emptyTextRule},
      {"address", "address", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.setAddress(textOf(v)); },
       [](const KLUser& u) { return u.address() ? Any(*u.address()) : Any(); }, KLJSONMapper::emptyTextRule},
      {"birthDateString", "birthDate", KLJSONKind::Text,
       [](KLUser& u, const Any& v) { u.setBirthDateString(textOf(v)); },
       [](const KLUser& u) { return u.birthDateString() ? Any(*u.birthDateString()) : Any(); }},
      {"gender", "gender", KLJSONKind::Integer,
       [](KLUser& u, const Any& v) { u.setGender(static_cast<std::uint64_t>(v.intValue())); },
       [](const KLUser& u) { return Any(u.gender()); }, genderFromText},
      {"phoneNumber", "phoneNum", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.setPhoneNumber(textOf(v)); },
       [](const KLUser& u) { return u.phoneNumber() ? Any(*u.phoneNumber()) : Any(); }, KLJSONMapper::emptyTextRule},
      {"pMessage", "pMessage", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.setPMessage(textOf(v)); },
       [](const KLUser& u) { return u.pMessage() ? Any(*u.pMessage()) : Any(); }, KLJSONMapper::emptyTextRule},
      {"tvRecommend", "tvRecommend", KLJSONKind::Boolean, [](KLUser& u, const Any& v) { u.setTvRecommend(v.boolValue()); },
       [](const KLUser& u) { return Any(u.tvRecommend()); }},
      {"vodRecommend", "vodRecommend", KLJSONKind::Boolean,
       [](KLUser& u, const Any& v) { u.setVodRecommend(v.boolValue()); },
       [](const KLUser& u) { return Any(u.vodRecommend()); }},
      {"isDefault", "isDefault", KLJSONKind::Boolean, [](KLUser& u, const Any& v) { u.isDefault_ = v.boolValue(); },
       [](const KLUser& u) { return Any(u.isDefault_); }},
      {"ageRating", "ageRating", KLJSONKind::Number, [](KLUser& u, const Any& v) { u.setAgeRating(v); },
       [](const KLUser& u) { return u.ageRating(); }, KLJSONMapper::noValueToZero},
      {"avatarUrl", "avatarResourceLink", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.setAvatarUrl(textOf(v)); },
       [](const KLUser& u) { return u.avatarUrl() ? Any(*u.avatarUrl()) : Any(); }, KLJSONMapper::emptyTextRule},
      {"avatarId", "idAvatar", KLJSONKind::Number, [](KLUser& u, const Any& v) { u.setAvatarId(v); },
       [](const KLUser& u) { return u.avatarId(); }},
      {"accessTokenBody", "accessTokenBody", KLJSONKind::Text,
       [](KLUser& u, const Any& v) { u.setAccessTokenBody(textOf(v)); },
       [](const KLUser& u) { return u.accessTokenBody() ? Any(*u.accessTokenBody()) : Any(); }},
      {"autoSubtitle", "autoSub", KLJSONKind::Boolean, [](KLUser& u, const Any& v) { u.setAutoSubtitle(v.boolValue()); },
       [](const KLUser& u) { return Any(u.autoSubtitle()); }},
      {"autoAudio", "autoAudio", KLJSONKind::Boolean, [](KLUser& u, const Any& v) { u.setAutoAudio(v.boolValue()); },
       [](const KLUser& u) { return Any(u.autoAudio()); }},
      {"autoReminderTime", "autoReminderTime", KLJSONKind::Integer,
       [](KLUser& u, const Any& v) { u.setAutoReminderTime(v.intValue()); },
       [](const KLUser& u) { return Any(u.autoReminderTime()); }},
      {"autoLoginDevices", "autoLoginDevices", KLJSONKind::Array,
       [](KLUser& u, const Any& v) { u.setAutoLoginDevices(v.getArray() ? *v.getArray() : Array()); },
       [](const KLUser& u) { return Any(u.autoLoginDevices()); }},
      {"authPin", "authPin", KLJSONKind::Text, [](KLUser& u, const Any& v) { u.setAuthPin(textOf(v)); },
       [](const KLUser& u) { return u.authPin() ? Any(*u.authPin()) : Any(); }, KLJSONMapper::emptyTextRule},
  }};
  return table;
}

// Each way of making a user passes through here, so the archive class is registered by the time a
// first user exists.
KLUser::KLUser() { registerArchiveClass(); }

// Delegates to the default constructor to get the registration as well.
KLUser::KLUser(Any id, Any regionId) : KLUser() {
  id_ = std::move(id);
  regionId_ = std::move(regionId);
}

KLUser::~KLUser() = default;

std::shared_ptr<KLUser> KLUser::initWithDictionary(const Any& dictionary, ErrorPtr* error) {
  auto user = std::make_shared<KLUser>();
  // On failure no rule below runs, so a bad answer leaves the keychain untouched.
  if (!KLJSONMapper::map(dictionary, *user, fields().list, error)) return nullptr;
  // Runs after the mapping because the keychain key is made from the mapped id.
  user->applyTokenRule();
  user->applyBirthDateRule();
  return user;
}

// Moves the token body from the record to the keychain. Without a body it returns early, so a
// token stored before for this profile stays as it is.
void KLUser::applyTokenRule() {
  const Text body = accessTokenBody();
  if (!body || body->empty()) return;
  KLKeychain::setAccessibility(KLKeychain::kAccessibleAfterFirstUnlockThisDeviceOnly);
  ErrorPtr unsaved;
  KLKeychain::setString(*body, tokenKey(), &unsaved);
  std::lock_guard lock(mutex_);
  // The outcome of the write is kept for tokenWriteError, and the body leaves the record either
  // way. From then on the token is read through tokenBody, not accessTokenBody.
  tokenWriteError_ = std::move(unsaved);
  accessTokenBody_ = std::nullopt;
}

// Ensures there is a birth date text before parsing: a missing text, an empty one and the literal
// word "null" are all replaced by the text from dateFrom1970, and the record keeps that
// replacement.
void KLUser::applyBirthDateRule() {
  Text text = birthDateString();
  if (!text || text->empty() || *text == "null") {
    text = Util::sharedUtil().dateFrom1970();
    setBirthDateString(text);
  }
  // Birth dates are days without a time: they are read in UTC, as the save
  // request writes them, so a round trip never moves them by a day.
  setBirthDate(Util::sharedUtil().latinDateFromString(*text, kBirthDateFormat, true));
}

// Makes a separate record with the same field values. What the table does not cover, such as the
// parsed birth date and the session flags, is copied by hand below, so a new member outside the
// table needs its own line here.
std::shared_ptr<KLUser> KLUser::copy() const {
  auto out = std::make_shared<KLUser>();
  // Values go straight from getter to setter without the table's transformations. This matters for
  // gender: a stored 2 stays 2, whereas genderFromText would turn the number into 0.
  for (const auto& field : fields().list) field.set(*out, field.get(*this));
  out->setBirthDate(birthDate());
  {
    // The lock covers only the read of this record's type_, and ends before the getters below,
    // which take the mutex themselves. The new record is not shared yet.
    std::lock_guard lock(mutex_);
    out->type_ = type_;
  }
  out->setIsAuthorized(isAuthorized());
  out->setIsLoggedIn(isLoggedIn());
  out->setParentalyUnlocked(parentalyUnlocked());
  out->setNextProgramInfoEnabled(isNextProgramInfoEnabled());
  return out;
}

// Defines a getter and a setter that each lock for a single member. Two calls in a row are two
// separate locks, so another thread may change the record between them.
#define KL_USER_ACCESSORS(Type, getter, setter, member) \
  Type KLUser::getter() const {                         \
    std::lock_guard lock(mutex_);                       \
    return member;                                      \
  }                                                     \
  void KLUser::setter(Type value) {                     \
    std::lock_guard lock(mutex_);                       \
    member = std::move(value);                          \
  }

KL_USER_ACCESSORS(KLUser::Text, language, setLanguage, language_)
KL_USER_ACCESSORS(KLUser::Text, name, setName, name_)
KL_USER_ACCESSORS(KLUser::Text, nickname, setNickname, nickname_)
KL_USER_ACCESSORS(KLUser::Text, email, setEmail, email_)
KL_USER_ACCESSORS(KLUser::Text, address, setAddress, address_)
KL_USER_ACCESSORS(KLUser::Text, birthDateString, setBirthDateString, birthDateString_)
KL_USER_ACCESSORS(std::uint64_t, gender, setGender, gender_)
KL_USER_ACCESSORS(KLUser::Text, phoneNumber, setPhoneNumber, phoneNumber_)
KL_USER_ACCESSORS(KLUser::Text, pMessage, setPMessage, pMessage_)
KL_USER_ACCESSORS(bool, tvRecommend, setTvRecommend, tvRecommend_)
KL_USER_ACCESSORS(bool, vodRecommend, setVodRecommend, vodRecommend_)
KL_USER_ACCESSORS(Any, ageRating, setAgeRating, ageRating_)
KL_USER_ACCESSORS(KLUser::Text, avatarUrl, setAvatarUrl, avatarUrl_)
KL_USER_ACCESSORS(Any, avatarId, setAvatarId, avatarId_)
KL_USER_ACCESSORS(KLUser::Text, accessTokenBody, setAccessTokenBody, accessTokenBody_)
KL_USER_ACCESSORS(bool, autoSubtitle, setAutoSubtitle, autoSubtitle_)
KL_USER_ACCESSORS(bool, autoAudio, setAutoAudio, autoAudio_)
KL_USER_ACCESSORS(std::int64_t, autoReminderTime, setAutoReminderTime, autoReminderTime_)
KL_USER_ACCESSORS(Array, autoLoginDevices, setAutoLoginDevices, autoLoginDevices_)
KL_USER_ACCESSORS(KLUser::Text, authPin, setAuthPin, authPin_)
KL_USER_ACCESSORS(std::optional<Date>, birthDate, setBirthDate, birthDate_)
KL_USER_ACCESSORS(bool, isAuthorized, setIsAuthorized, isAuthorized_)
KL_USER_ACCESSORS(bool, isLoggedIn, setIsLoggedIn, isLoggedIn_)
KL_USER_ACCESSORS(bool, parentalyUnlocked, setParentalyUnlocked, parentalyUnlocked_)
KL_USER_ACCESSORS(bool, isNextProgramInfoEnabled, setNextProgramInfoEnabled, nextProgramInfoEnabled_)
#undef KL_USER_ACCESSORS

std::uint64_t KLUser::type() const { return isDefault_ ? 1 : 2; }

void KLUser::setType(std::uint64_t type) {
  std::lock_guard lock(mutex_);
  type_ = type;
}

// A profile with id 42 has its token under "UserAccessToken-42", so several profiles can keep
// tokens side by side.
std::string KLUser::tokenKey() const { return platform::base::format("UserAccessToken-%@", id_); }

KLUser::Text KLUser::tokenBody() const { return KLKeychain::stringForKey(tokenKey()); }

// Reads the keychain and parses the body anew on each call. The result is nullptr when no body is
// stored or it is empty.
KLOAuthTokenPtr KLUser::getAccessToken() const {
  const Text body = tokenBody();
  if (!body || body->empty()) return nullptr;
  return KLOAuthToken::tokenWithHTTPResponseBody(*body);
}

ErrorPtr KLUser::tokenWriteError() const {
  std::lock_guard lock(mutex_);
  return tokenWriteError_;
}

void KLUser::removeToken() const { KLKeychain::removeItemForKey(tokenKey()); }

// Const because it changes the keychain and not the record. A null token removes the stored one.
void KLUser::setAccessToken(const KLOAuthTokenPtr& token) const {
  if (!token) {
    removeToken();
    return;
  }
  KLKeychain::setAccessibility(KLKeychain::kAccessibleAfterFirstUnlockThisDeviceOnly);
  KLKeychain::setString(token->httpBody(), tokenKey());
}

// Tells whether the content would be locked while the lock is closed; it does not look at
// parentalyUnlocked. Hidden content is lockable whatever its rating, and null content is not
// lockable.
bool KLUser::isParentalyLockableForContent(const KLParentalLockable* content) const {
  if (!content) return false;
  if (content->isParentalLockHidden()) return true;
  return isParentalyLockedForRating(content->parentalLockAgeRating());
}

// An open lock lets everything through, hidden content included; otherwise the answer is that of
// isParentalyLockableForContent.
bool KLUser::isParentalyLockedForContent(const KLParentalLockable* content) const {
  if (parentalyUnlocked()) return false;
  return isParentalyLockableForContent(content);
}

// The state of the lock alone, with no regard to whether the profile has an age rating.
bool KLUser::isParentalyLocked() const { return !parentalyUnlocked(); }

bool KLUser::isParentalyLockedForRating(std::int64_t rating) const {
  const std::int64_t age = ageRating().intValue();
  // The profile's own age still passes: with 12, a rating of 16 is locked and 12 is not. An age of
  // 0, which the mapping also gives for no value, locks nothing.
  return age > 0 && age < rating;
}

bool KLUser::checkPin(const std::string& pin, KLPinType pinType) const {
  // The reason for a refusal is dropped; unlockParentalControlWithPin is the call that passes it
  // on.
  return KLUserManager::sharedInstance().validatePin(pin, pinType, nullptr);
}

bool KLUser::setPin(const std::string& pin, KLPinType pinType) const {
  return KLUserManager::sharedInstance().setPin(pin, pinType, nullptr);
}

// A PIN that does not validate leaves the lock, the timer and the listeners alone, and the error
// is the one from validatePin.
bool KLUser::unlockParentalControlWithPin(const std::string& pin, platform::base::ErrorPtr* error) {
  KLUserManager& manager = KLUserManager::sharedInstance();
  if (!manager.validatePin(pin, KLPinTypeParental, error)) return false;
  // The flag is set before the event is posted, so a listener that asks the record finds it
  // unlocked.
  setParentalyUnlocked(true);
  manager.setParentalControlTimer();
  KLEventManager::postEvent(KLEventParentalControlUnLocked);
  return true;
}

void KLUser::resetParentalLock() {
  // As with unlocking, the state changes first and the event follows.
  setParentalyUnlocked(false);
  KLEventManager::postEvent(KLEventParentalControlLocked);
}

// The code is kept in KLUserStorage under the profile id, apart from the record's own language
// property.
KLUser::Text KLUser::languageIsoCode() const { return KLUserStorage::getLanguageCodeForUserId(id_); }

void KLUser::setLanguageIsoCode(const std::string& languageIsoCode) {
  // An empty code is ignored, so the one stored before stays.
  if (languageIsoCode.empty()) return;
  KLUserStorage::persistLanguageCode(languageIsoCode, id_);
}

// Other values have no word and give nothing, so callers must handle the empty case.
KLUser::Text KLUser::stringForPinType(std::uint64_t pinType) {
  switch (pinType) {
    case KLPinTypeSystem: return std::string("system");
    case KLPinTypeParental: return std::string("parental");
    default: return std::nullopt;
  }
}

// The reverse of genderFromText: 1 gives "M", 2 gives "F", and 0 or another value gives an empty
// text.
std::string KLUser::stringForGender(std::uint64_t gender) {
  switch (gender) {
    case 1: return "M";
    case 2: return "F";
    default: return "";
  }
}

// The fields a profile record keeps in its archive: all but the secrets.
// The household's PIN and the access token live only in the keychain (the
// token is moved there as the record is read; the PIN the sign-in keeps
// there itself), never in a file another program may read.
namespace {

// A person's data: kept in the keychain beside the token, never in the
// profile store's file.
bool isPersonalProperty(const std::string& property) {
  // These are property names, not JSON keys: "phoneNumber" here, though the middleware sends
  // "phoneNum". Renaming one in the table without changing it here would put that field in the
  // archive.
  return property == "email" || property == "address" || property == "phoneNumber" || property == "birthDateString";
}

}  // namespace

// Filters the full table once and keeps the result. Fields are archived unless excluded here, so a
// new secret added to the table must be named in this condition or in isPersonalProperty.
const KLUser::Fields& KLUser::archivedFields() {
  static const Fields kept = [] {
    Fields out;
    for (const auto& field : fields().list) {
      if (field.property != "authPin" && field.property != "accessTokenBody" && !isPersonalProperty(field.property))
        out.list.push_back(field);
    }
    return out;
  }();
  return kept;
}

// A separate entry from the token's, so removing the token leaves the personal data in place.
std::string KLUser::personalDataKey() const {
  return platform::base::format("UserPersonalData-%@", id_);
}

// Gathers the personal fields that hold a text into one JSON object, such as {"email": "...",
// "phoneNumber": "..."}, and stores it as a single keychain entry. Fields without a value are left
// out.
void KLUser::keepPersonalData() const {
  nlohmann::json kept = nlohmann::json::object();
  for (const auto& field : fields().list) {
    if (!isPersonalProperty(field.property)) continue;
    const Any value = field.get(*this);
    if (const std::string* text = value.getString()) kept[field.property] = *text;
  }
  const std::string key = personalDataKey();
  // With nothing to keep, an earlier entry is removed so that cleared data does not come back on
  // the next decode. The check first avoids a removal when there is no entry.
  if (kept.empty()) {
    if (KLKeychain::stringForKey(key)) KLKeychain::removeItemForKey(key);
    return;
  }
  // The JSON object keeps its keys sorted, so equal values give equal text and the comparison
  // below is reliable.
  const std::string text = kept.dump();
  // The profile store is written often; the keychain file only when this changed.
  if (KLKeychain::stringForKey(key) == text) return;
  KLKeychain::setAccessibility(KLKeychain::kAccessibleAfterFirstUnlockThisDeviceOnly);
  KLKeychain::setString(text, key);
}

// Overlays the keychain's values on what the record already holds. A property missing from the
// entry keeps its present value, and without an entry nothing changes.
void KLUser::restorePersonalData() {
  const auto text = KLKeychain::stringForKey(personalDataKey());
  if (!text) return;
  // Parsing with exceptions turned off gives a discarded value for malformed text; that is not an
  // object, so the next line returns.
  const auto kept = nlohmann::json::parse(*text, nullptr, false);
  if (!kept.is_object()) return;
  for (const auto& field : fields().list) {
    if (!isPersonalProperty(field.property)) continue;
    if (auto it = kept.find(field.property); it != kept.end() && it->is_string()) {
      field.set(*this, Any(it->get<std::string>()));
    }
  }
  // Only the text is kept in the keychain, so the date is worked out again from it, with the same
  // format and UTC setting as after mapping.
  if (const auto birthDateText = birthDateString()) {
    setBirthDate(Util::sharedUtil().latinDateFromString(*birthDateText, kBirthDateFormat, true));
  }
}

// Writes the record in two places: the archived fields and flags to the coder, the personal data
// to the keychain. Although const, it can therefore change the keychain.
void KLUser::encodeWithCoder(platform::foundation::Coder& coder) const {
  KLJSONMapper::encode(*this, archivedFields().list, coder);
  keepPersonalData();
  // Taken only now because the table's getters used by the two calls above lock the same mutex.
  std::lock_guard lock(mutex_);
  coder.encodeInteger(static_cast<std::int64_t>(type_), "type");
  coder.encodeBool(isAuthorized_, "isAuthorized");
  coder.encodeBool(isLoggedIn_, "isLoggedIn");
  coder.encodeBool(parentalyUnlocked_, "parentalyUnlocked");
  coder.encodeBool(nextProgramInfoEnabled_, "nextProgramInfoEnabled");
}

// Rebuilds a record in a fixed order: archived fields, then personal fields from an older archive,
// then the keychain's values over them. The id is among the archived fields and must be read
// first, since restorePersonalData makes its key from it.
std::shared_ptr<KLUser> KLUser::decode(const platform::foundation::Decoder& decoder) {
  auto user = std::make_shared<KLUser>();
  // An archive written before the secrets were kept out may still hold
  // them: they are not read back, and the next save writes the record
  // without them.
  KLJSONMapper::decode(decoder, archivedFields().list, *user);
  // The person's data comes from the keychain; an archive of an earlier
  // version still holding it is read for it, and the next save moves it.
  user->setBirthDate(decoder.decodeDateForKey("birthDate"));
  // The personal fields are picked from the full table because archivedFields leaves them out.
  std::vector<UserField> personal;
  for (const auto& field : fields().list) {
    if (isPersonalProperty(field.property)) personal.push_back(field);
  }
  KLJSONMapper::decode(decoder, personal, *user);
  // Comes after the archive's personal fields so that the keychain wins where both hold a value.
  user->restorePersonalData();
  user->setType(static_cast<std::uint64_t>(decoder.decodeIntegerForKey("type")));
  user->setIsAuthorized(decoder.decodeBoolForKey("isAuthorized"));
  user->setIsLoggedIn(decoder.decodeBoolForKey("isLoggedIn"));
  // The lock state never outlives the process: an open lock was written
  // without its closing timer, so a record read back starts locked.
  user->setParentalyUnlocked(false);
  user->setNextProgramInfoEnabled(decoder.decodeBoolForKey("nextProgramInfoEnabled"));
  return user;
}

// Ties the archive's class name to decode. call_once makes it cheap to call from each constructor
// and lets threads that create the first users at the same time register only once.
void KLUser::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The lambda is only stored here and does not run. A KLUser constructed inside this call would
    // enter the same call_once again before it had finished.
    platform::foundation::ArchiveRegistry::registerClass(
        kArchiveClassName, [](const platform::foundation::Decoder& decoder) { return decode(decoder); });
  });
}

}  // namespace lumidor
