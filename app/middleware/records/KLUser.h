#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "middleware/signin/KLOAuth.h"
#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/foundation/KeyedArchive.h"

namespace lumidor {

class KLParentalLockable;

// The two PINs of a profile.
enum KLPinType : std::uint64_t {
  KLPinTypeSystem = 1,
  KLPinTypeParental = 2,
};

// One subscriber profile as the middleware describes it, plus what the
// device keeps about it: the OAuth access token (in the keychain, never in
// the record), whether it is signed in here and whether its parental lock
// is open.
//
// Records are shared: the user manager hands out the very objects of its
// profile store, so a change made through a setter is seen by every holder.
// Every property that can change is guarded by the record's lock; the
// read-only ones (id, uid, regionId, surname, isDefault) are fixed once the
// record is made.
//
// Texts, numbers and the birth date may be nothing (std::nullopt / a Null
// value): a key absent from the middleware's answer leaves its property at
// nothing, which is not the same as "".
class KLUser : public platform::foundation::Archivable {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  // init: an empty record, its parental lock closed and the next-programme
  // hint off.
  KLUser();
  // A record of a profile id and a region alone (no mapped data).
  KLUser(Any id, Any regionId);
  ~KLUser() override;
  KLUser(const KLUser&) = delete;
  KLUser& operator=(const KLUser&) = delete;

  // The mapper's initialiser: fills the record from a profile dictionary,
  // then applies the token rule (a non-empty accessTokenBody goes to the
  // keychain under tokenKey and leaves the record) and the birth-date rule
  // (a missing, null, empty or "null" birthDate becomes "1970-01-01";
  // birthDate is that text read as a UTC day). nullptr, and the mapper's
  // error, when the dictionary cannot be mapped.
  static std::shared_ptr<KLUser> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);

  // A new record with every property of this one.
  std::shared_ptr<KLUser> copy() const;

  // ---- Mapped properties ----
  const Any& id() const { return id_; }  // the profile id (a number), key of the profile store
  const Text& uid() const { return uid_; }
  const Any& regionId() const { return regionId_; }
  const Text& surname() const { return surname_; }
  bool isDefault() const { return isDefault_; }  // the subscriber's main profile

  Text language() const;
  void setLanguage(Text language);
  Text name() const;
  void setName(Text name);
  Text nickname() const;
  void setNickname(Text nickname);
  Text email() const;
  void setEmail(Text email);
  Text address() const;
  void setAddress(Text address);
  Text birthDateString() const;
  void setBirthDateString(Text birthDateString);
  // 1 "M", 2 "F", 0 anything else.
  std::uint64_t gender() const;
  void setGender(std::uint64_t gender);
  Text phoneNumber() const;
  void setPhoneNumber(Text phoneNumber);
  Text pMessage() const;
  void setPMessage(Text pMessage);
  bool tvRecommend() const;
  void setTvRecommend(bool tvRecommend);
  bool vodRecommend() const;
  void setVodRecommend(bool vodRecommend);
  Any ageRating() const;
  void setAgeRating(Any ageRating);
  Text avatarUrl() const;
  void setAvatarUrl(Text avatarUrl);
  Any avatarId() const;
  void setAvatarId(Any avatarId);
  // Always nothing once the record is made (token rule).
  Text accessTokenBody() const;
  void setAccessTokenBody(Text accessTokenBody);
  bool autoSubtitle() const;
  void setAutoSubtitle(bool autoSubtitle);
  bool autoAudio() const;
  void setAutoAudio(bool autoAudio);
  std::int64_t autoReminderTime() const;
  void setAutoReminderTime(std::int64_t autoReminderTime);
  platform::base::Array autoLoginDevices() const;
  void setAutoLoginDevices(platform::base::Array autoLoginDevices);
  Text authPin() const;
  void setAuthPin(Text authPin);

  // ---- Properties no JSON key fills ----
  std::optional<platform::base::Date> birthDate() const;
  void setBirthDate(std::optional<platform::base::Date> birthDate);
  // 1 for the main profile (isDefault), 2 for any other. A value given to
  // setType is kept but never read.
  std::uint64_t type() const;
  void setType(std::uint64_t type);
  // Set by the profile-list screens: the profile is signed in on this device.
  bool isAuthorized() const;
  void setIsAuthorized(bool isAuthorized);
  // Set by activation and sign-out.
  bool isLoggedIn() const;
  void setIsLoggedIn(bool isLoggedIn);
  bool parentalyUnlocked() const;
  void setParentalyUnlocked(bool parentalyUnlocked);
  // In memory only; the request classes copy it from the per-profile storage.
  bool isNextProgramInfoEnabled() const;
  void setNextProgramInfoEnabled(bool enabled);

  // ---- Access token ----
  // "UserAccessToken-<id>".
  std::string tokenKey() const;
  // The token body kept in the keychain under tokenKey, or nothing.
  Text tokenBody() const;
  // The token made from tokenBody; nullptr when there is no body.
  KLOAuthTokenPtr getAccessToken() const;
  // "UserPersonalData-<id>": the keychain item that keeps the person's data
  // (e-mail, address, phone number, birth date) of an archived record; the
  // profile store's file never holds it.
  std::string personalDataKey() const;
  // Why the token that came with the profile could not be kept in the
  // keychain (a full disk), or nothing. It stays with this record, so a
  // later keychain write elsewhere cannot hide it from the sign-in.
  platform::base::ErrorPtr tokenWriteError() const;
  // Deletes the keychain item under tokenKey.
  void removeToken() const;
  // Keeps the token's body in the keychain under tokenKey, as the token rule
  // does for a body that comes with the profile; nullptr removes it.
  void setAccessToken(const KLOAuthTokenPtr& token) const;

  // ---- Parental lock ----
  // Whether the content is locked by its kind's rule (see
  // KLParentalLockable), whatever the lock's state. nullptr and content of
  // no lockable kind are never locked.
  bool isParentalyLockableForContent(const KLParentalLockable* content) const;
  // False while the lock is open, else isParentalyLockableForContent.
  bool isParentalyLockedForContent(const KLParentalLockable* content) const;
  // True while the lock is closed.
  bool isParentalyLocked() const;
  // Locked when the profile's age rating a is above 0 and below `rating`.
  bool isParentalyLockedForRating(std::int64_t rating) const;

  // Both act for the active profile, whichever record receives them: they
  // forward to the user manager's validatePin and setPin.
  bool checkPin(const std::string& pin, KLPinType pinType) const;
  bool setPin(const std::string& pin, KLPinType pinType) const;
  // Opens this record's lock when `pin` is the active profile's parental
  // PIN: schedules the closing and posts event 5. False, nothing changed,
  // for a PIN that is not valid or could not be checked (`error` says which,
  // as the user manager's validatePin does).
  bool unlockParentalControlWithPin(const std::string& pin, platform::base::ErrorPtr* error = nullptr);
  // Closes the lock and posts event 4, also when it was closed.
  void resetParentalLock();

  // ---- Per-profile storage ----
  // The language code the per-profile storage keeps for this profile.
  Text languageIsoCode() const;
  // Stores it there; "" is ignored.
  void setLanguageIsoCode(const std::string& languageIsoCode);

  // "system" (1), "parental" (2), nothing for any other value.
  static Text stringForPinType(std::uint64_t pinType);
  // "M" (1), "F" (2), "" for any other value.
  static std::string stringForGender(std::uint64_t gender);

  // ---- Archiving ----
  static constexpr const char* kArchiveClassName = "KLUser";
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encodeWithCoder(platform::foundation::Coder& coder) const override;
  // Registers the class with the archive registry (idempotent).
  static void registerArchiveClass();

 private:
  struct Fields;
  static const Fields& fields();
  // The fields the archive keeps: all but the secrets (keychain only).
  static const Fields& archivedFields();
  static std::shared_ptr<KLUser> decode(const platform::foundation::Decoder& decoder);
  void applyTokenRule();
  // The person's data to and from the keychain item under personalDataKey.
  void keepPersonalData() const;
  void restorePersonalData();
  void applyBirthDateRule();

  // Fixed once the record is made.
  Any id_;
  Text uid_;
  Any regionId_;
  Text surname_;
  bool isDefault_ = false;

  mutable std::mutex mutex_;
  Text language_;
  Text name_;
  Text nickname_;
  Text email_;
  Text address_;
  Text birthDateString_;
  std::uint64_t gender_ = 0;
  Text phoneNumber_;
  Text pMessage_;
  bool tvRecommend_ = false;
  bool vodRecommend_ = false;
  Any ageRating_;
  Text avatarUrl_;
  Any avatarId_;
  Text accessTokenBody_;
  platform::base::ErrorPtr tokenWriteError_;
  bool autoSubtitle_ = false;
  bool autoAudio_ = false;
  std::int64_t autoReminderTime_ = 0;
  platform::base::Array autoLoginDevices_;
  Text authPin_;
  std::optional<platform::base::Date> birthDate_;
  std::uint64_t type_ = 0;
  bool isAuthorized_ = false;
  bool isLoggedIn_ = false;
  bool parentalyUnlocked_ = false;
  bool nextProgramInfoEnabled_ = false;
};

using KLUserPtr = std::shared_ptr<KLUser>;

}  // namespace lumidor
