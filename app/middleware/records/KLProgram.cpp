/*
 * Builds programme guide records and answers questions about them. Two roads lead from a guide
 * entry to a record, one over the value tree and one over a parsed JSON object by way of
 * GuideEntry, and both must read a field alike, so a change to one belongs in the other too. One
 * mutex guards the properties and is not recursive: code that holds it uses the members directly,
 * while the questions go through the locking getters. Time-shift, recordings, reminders and
 * purchases are asked of functions installed in KLRecordLookups, and one that is not installed
 * counts as a no.
 */
#include "middleware/records/KLProgram.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/records/KLRecordLookups.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KLUserReminder.h"
#include "platform/base/Clock.h"
#include "core/JSON.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Clock;
using platform::base::Date;

namespace {

// objectForKey:withDefaults: — the value, or nullptr when absent or JSON null.
const Any* valueOf(const platform::base::Dictionary& dictionary, std::string_view key) {
  // Folding null into absent lets each caller leave a member at its default with a single test.
  const Any* value = dictionary.find(key);
  return value && !value->isNull() ? value : nullptr;
}

// Title, cover and series id read this way cannot tell a missing field from an empty one. The
// description must, so it is tested before its text is taken.
std::string textOf(const Any* value) { return value ? value->stringValue() : std::string(); }

// The value a scalar of a parsed body has in the value tree; nothing for a
// container.
std::optional<Any> scalarOf(const JSON& value) {
  switch (value.type()) {
    case JSON::Type::null: return Any();
    case JSON::Type::boolean: return Any(value.boolValue());
    case JSON::Type::number:
      // A whole number stays an integer, so an id does not pass through floating point on its way
      // into the record.
      return value.isInteger() ? Any(*value.int64()) : Any(*value.number());
    case JSON::Type::string: return Any(*value.string());
    // The empty optional differs from the null value returned above: initWithJSON gives up on the
    // first and leaves the member at its default on the second.
    default: return std::nullopt;
  }
}

// A field's text as textOf reads its value; nothing for a container.
std::optional<std::string> textOf(const JSON& value) {
  if (value.type() == JSON::Type::string) return *value.string();
  if (value.type() == JSON::Type::null) return std::string();
  // Numbers and booleans take the detour through Any so that their text is spelled exactly as the
  // value tree spells it.
  const auto scalar = scalarOf(value);
  if (!scalar) return std::nullopt;
  return scalar->stringValue();
}

}  // namespace

// A value that is not a dictionary is read as an empty one, so the caller gets a record of
// defaults and not nullptr.
std::shared_ptr<KLProgram> KLProgram::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr*) {
  auto program = std::make_shared<KLProgram>();
  // Static, because the reference below may be bound to it and must outlive the statement.
  static const platform::base::Dictionary kEmpty;
  const platform::base::Dictionary& d = dictionary.getDictionary() ? *dictionary.getDictionary() : kEmpty;
  KLProgram& p = *program;
  // Not shared yet: no lock needed while it is filled.
  if (const Any* id = valueOf(d, "id")) p.id_ = *id;
  if (const Any* channelId = valueOf(d, "channelId")) p.channelId_ = *channelId;
  p.title_ = textOf(valueOf(d, "title"));
  if (const Any* description = valueOf(d, "description")) p.programDescription_ = description->stringValue();
  // Minutes on the wire: the integer value is used before multiplying.
  if (const Any* minutes = valueOf(d, "duration")) p.duration_ = minutes->intValue() * 60;
  // Milliseconds on the wire, and the fraction is kept: 1500 becomes 1.5 seconds.
  if (const Any* start = valueOf(d, "start")) p.startDate_ = Date::fromTimeIntervalSince1970(start->doubleValue() / 1000.0);
  // Needs both duration and start to be set already. A start of 1700000000000 with a duration of
  // 90 gives 5400 seconds and an end at 1700005400. Without a duration the end equals the start.
  p.endDate_ = p.startDate_.dateByAddingTimeInterval(static_cast<double>(p.duration_));
  p.coverUrl_ = textOf(valueOf(d, "imageUrl"));
  // Anything but an array leaves the list empty; each element of an array is turned into text,
  // whatever its type.
  if (const Any* genres = valueOf(d, "genres")) {
    if (const platform::base::Array* list = genres->getArray()) {
      p.genres_.reserve(list->size());
      for (const Any& genre : *list) p.genres_.push_back(genre.stringValue());
    }
  }
  if (const Any* ageRating = valueOf(d, "ageRating")) p.ageRating_ = ageRating->intValue();
  p.seriesUid_ = textOf(valueOf(d, "seriesId"));
  if (const Any* barred = valueOf(d, "barred")) p.barred_ = barred->boolValue();
  if (const Any* recordable = valueOf(d, "recordable")) p.isRecordable_ = recordable->boolValue();
  return program;
}

std::shared_ptr<KLProgram> KLProgram::initWithJSON(const JSON& object) {
  // Here the two roads differ: initWithDictionary makes a default record of a value that is not an
  // object.
  if (object.type() != JSON::Type::object) return nullptr;
  // The last of each field read, as the value tree keeps a key written twice.
  enum Field { id, channelId, title, description, duration, start, imageUrl, genres, ageRating, seriesId, barred,
               recordable, kFields };
  // Must stay in the order of Field, whose values index both this table and the fetched array. A
  // new field goes before kFields, with its name at the same position here.
  static constexpr std::string_view kNames[kFields] = {"id",       "channelId", "title",     "description",
                                                       "duration", "start",     "imageUrl",  "genres",
                                                       "ageRating", "seriesId", "barred",    "recordable"};
  JSON fields[kFields];
  object.members(kNames, kFields, fields);
  auto scalar = [&fields](Field f) { return scalarOf(fields[f]); };
  auto idValue = scalar(id), channelValue = scalar(channelId), durationValue = scalar(duration),
       startValue = scalar(start), ageValue = scalar(ageRating), barredValue = scalar(barred),
       recordableValue = scalar(recordable);
  auto titleText = textOf(fields[title]), descriptionText = textOf(fields[description]),
       coverText = textOf(fields[imageUrl]), seriesText = textOf(fields[seriesId]);
  // One container among the scalars or texts gives up the whole entry. The test comes before the
  // moves below because they dereference these optionals.
  if (!idValue || !channelValue || !durationValue || !startValue || !ageValue || !barredValue || !recordableValue ||
      !titleText || !descriptionText || !coverText || !seriesText) {
    return nullptr;
  }
  // The initializers go by position in GuideEntry: seven scalars, three texts, then the
  // description and the genres, which are filled in afterwards. Swapping two neighbours of the
  // same type would still compile.
  GuideEntry entry{std::move(*idValue),         std::move(*channelValue), std::move(*durationValue),
                   std::move(*startValue),      std::move(*ageValue),     std::move(*barredValue),
                   std::move(*recordableValue), std::move(*titleText),    std::move(*coverText),
                   std::move(*seriesText),      std::nullopt,             {}};
  // Asks the field itself, since textOf has already turned a null into an empty string and the
  // record keeps "no description" apart from an empty one.
  if (!fields[description].isNull()) entry.description = std::move(*descriptionText);
  // A value that is not an array is ignored, as on the other road; only a container inside the
  // array makes the method give up.
  if (fields[genres].type() == JSON::Type::array) {
    for (const JSON& genre : fields[genres].arrayValue()) {
      // A null genre takes the text that a null Any gives, because initWithDictionary calls
      // stringValue() on each element without a null test. The textOf above has its own answer for
      // null.
      auto text = genre.type() == JSON::Type::null ? std::optional<std::string>(Any().stringValue()) : textOf(genre);
      if (!text) return nullptr;
      entry.genres.push_back(std::move(*text));
    }
  }
  return initWithGuideEntry(std::move(entry));
}

// Consumes the entry: texts, genres and ids are moved out of it. A null scalar leaves the member's
// default in place, while the texts are assigned even when empty.
std::shared_ptr<KLProgram> KLProgram::initWithGuideEntry(GuideEntry&& entry) {
  auto program = std::make_shared<KLProgram>();
  KLProgram& p = *program;
  // Not shared yet: no lock needed while it is filled.
  if (!entry.id.isNull()) p.id_ = std::move(entry.id);
  if (!entry.channelId.isNull()) p.channelId_ = std::move(entry.channelId);
  p.title_ = std::move(entry.title);
  p.programDescription_ = std::move(entry.description);
  // Minutes on the wire: the integer value is used before multiplying.
  if (!entry.duration.isNull()) p.duration_ = entry.duration.intValue() * 60;
  if (!entry.start.isNull()) p.startDate_ = Date::fromTimeIntervalSince1970(entry.start.doubleValue() / 1000.0);
  // Comes after duration and start, from which it is computed once.
  p.endDate_ = p.startDate_.dateByAddingTimeInterval(static_cast<double>(p.duration_));
  p.coverUrl_ = std::move(entry.coverUrl);
  p.genres_ = std::move(entry.genres);
  if (!entry.ageRating.isNull()) p.ageRating_ = entry.ageRating.intValue();
  p.seriesUid_ = std::move(entry.seriesUid);
  if (!entry.barred.isNull()) p.barred_ = entry.barred.boolValue();
  if (!entry.recordable.isNull()) p.isRecordable_ = entry.recordable.boolValue();
  return program;
}

// ---- properties ----

#define KL_PROGRAM_PROPERTY(Type, getter, setter, member) \
  Type KLProgram::getter() const {                        \
    std::lock_guard lock(mutex_);                         \
    return member;                                        \
  }                                                       \
  void KLProgram::setter(Type value) {                    \
    std::lock_guard lock(mutex_);                         \
    member = std::move(value);                            \
  }

// The getters return copies, so no caller holds a reference into guarded state. Two getter calls
// are two separate locks, and another thread may write between them.
KL_PROGRAM_PROPERTY(Any, id, setId, id_)
KL_PROGRAM_PROPERTY(Any, channelId, setChannelId, channelId_)
KL_PROGRAM_PROPERTY(std::string, title, setTitle, title_)
KL_PROGRAM_PROPERTY(std::optional<std::string>, programDescription, setProgramDescription, programDescription_)
KL_PROGRAM_PROPERTY(std::int64_t, duration, setDuration, duration_)
KL_PROGRAM_PROPERTY(Date, startDate, setStartDate, startDate_)
KL_PROGRAM_PROPERTY(Date, endDate, setEndDate, endDate_)
KL_PROGRAM_PROPERTY(std::string, coverUrl, setCoverUrl, coverUrl_)
KL_PROGRAM_PROPERTY(std::vector<std::string>, genres, setGenres, genres_)
KL_PROGRAM_PROPERTY(std::int64_t, ageRating, setAgeRating, ageRating_)
KL_PROGRAM_PROPERTY(std::string, seriesUid, setSeriesUid, seriesUid_)
KL_PROGRAM_PROPERTY(bool, barred, setBarred, barred_)
KL_PROGRAM_PROPERTY(std::int64_t, channelAgeRating, setChannelAgeRating, channelAgeRating_)
KL_PROGRAM_PROPERTY(std::int64_t, channelParentalHidden, setChannelParentalHidden, channelParentalHidden_)
KL_PROGRAM_PROPERTY(bool, isRecordable, setIsRecordable, isRecordable_)
KL_PROGRAM_PROPERTY(bool, isPayPerView, setIsPayPerView, isPayPerView_)
KL_PROGRAM_PROPERTY(KLProgram::Products, products, setProducts, products_)

#undef KL_PROGRAM_PROPERTY

std::string KLProgram::subtitle() const {
  std::lock_guard lock(mutex_);
  return subtitle_.value_or("");
}
void KLProgram::setSubtitle(std::optional<std::string> subtitle) {
  std::lock_guard lock(mutex_);
  subtitle_ = std::move(subtitle);
}

std::shared_ptr<KLUser> KLProgram::activeUser() const {
  {
    std::lock_guard lock(mutex_);
    // The flag, not the pointer, says whether the lookup was done, so "no user" is remembered as
    // well and not looked up again.
    if (activeUserFetched_) return activeUser_;
  }
  // Runs without the lock, so the user manager is not called while this record is held.
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  std::lock_guard lock(mutex_);
  // Checked again because another thread may have stored or set a user in the meantime. The first
  // one stored stays, and the user just looked up is dropped.
  if (!activeUserFetched_) {
    activeUser_ = std::move(user);
    activeUserFetched_ = true;
  }
  return activeUser_;
}
void KLProgram::setActiveUser(std::shared_ptr<KLUser> activeUser) {
  std::lock_guard lock(mutex_);
  activeUser_ = std::move(activeUser);
  // Makes the given user final for later reads: setting nullptr means "no user" and does not bring
  // the lookup back.
  activeUserFetched_ = true;
}

void KLProgram::addProduct(std::shared_ptr<KLProductProtocol> product) {
  // Held over the copy, the append and the replacement, so two simultaneous additions both
  // survive. Calling products() and then setProducts() would not give that.
  std::lock_guard lock(mutex_);
  Products products = products_;
  products.push_back(std::move(product));
  products_ = std::move(products);
}

// ---- questions ----

bool KLProgram::isCurrent() const {
  // One clock reading serves both comparisons. Both are strict, as in isPast() and isFuture(): a
  // programme from 20:00 to 21:00 is neither current, past nor future at exactly 20:00 or 21:00,
  // so callers cannot count on one of the three being true.
  const Date now = Clock::currentDate();
  return startDate() < now && endDate() > now;
}

bool KLProgram::isPast() const { return endDate() < Clock::currentDate(); }

bool KLProgram::isFuture() const { return startDate() > Clock::currentDate(); }

// Works from the duration, so a changed end date has no effect on it.
double KLProgram::currentProgress() const { return Util::progressForDate(startDate(), duration()); }

bool KLProgram::isTimeshiftAvailable() const {
  // Needed first, because a start in the future would also pass the threshold test at the end.
  if (isFuture()) return false;
  const auto& timeshiftInfo = KLRecordLookups::installed().timeshiftInfoForChannel;
  auto limit = timeshiftInfo ? timeshiftInfo(channelId()) : nullptr;
  if (!limit) return false;
  // The limit counts in whole minutes.
  const std::uint64_t minutes = limit->maxOffset().value_or(0) / 60;
  // The threshold is the oldest start still inside the channel's window. An offset of 7199 becomes
  // 119 minutes, so it lies 7140 seconds back. Without an offset it is the present moment, and
  // whatever began earlier falls outside.
  const Date threshold = Clock::currentDate().dateByAddingTimeInterval(-static_cast<double>(minutes) * 60.0);
  // A start exactly on the threshold still counts.
  return !(startDate() < threshold);
}

bool KLProgram::isProgramRecordable() const {
  // First way: a programme that has started and still lies in the time-shift window. Neither its
  // own recordable flag nor the channel's recording lookup is asked here.
  if (isTimeshiftAvailable() && !barred() && isAvailableForWatching()) return true;
  if (!isFuture()) return false;
  const auto& channelRecords = KLRecordLookups::installed().channelIsProgramRecordable;
  // Second way, for programmes still to come: the channel, the programme's flag, the barring and
  // the purchase must all agree.
  return channelRecords && channelRecords(channelId()) && isRecordable() && !barred() && isAvailableForWatching();
}

bool KLProgram::isScheduledForRecording() const {
  // A programme that is over is not "scheduled", even if a recording of it exists.
  if (!isCurrent() && !isFuture()) return false;
  const auto& recordingOf = KLRecordLookups::installed().recordingByProgramId;
  return recordingOf && recordingOf(id()) != nullptr;
}

bool KLProgram::hasValidReminder() const {
  const auto& reminderOf = KLRecordLookups::installed().reminderByProgramId;
  auto reminder = reminderOf ? reminderOf(id()) : nullptr;
  return reminder && !reminder->hasExpired();
}

bool KLProgram::isAvailableForWatching() const {
  const auto& statusOf = KLRecordLookups::installed().purchaseStatusForContentId;
  // Asked with the channel's id, not the programme's, so the programmes of one channel share the
  // answer. The 0 used without a lookup lies outside the accepted values below.
  const std::uint64_t status = statusOf ? statusOf(channelId().stringValue()) : 0;
  return status == 1 || status == 2;
}

bool KLProgram::isParentalLocked() const {
  auto user = activeUser();
  // Called with no lock held, so the user can call locking methods such as parentalLockAgeRating()
  // on this record. Without a user nothing is locked.
  return user && user->isParentalyLockedForContent(this);
}

bool KLProgram::isParentalLockHidden() const { return channelParentalHidden() != 0; }

std::int64_t KLProgram::parentalLockAgeRating() const {
  // Both ratings are read under one lock; calling the getters here would lock the same mutex
  // twice. With 12 for the programme and 16 for the channel the result is 16.
  std::lock_guard lock(mutex_);
  return std::max(ageRating_, channelAgeRating_);
}

void KLProgram::applyChannelAgeRatingForChannel(const std::shared_ptr<KLParentalLockable>& channel) {
  if (!channel) {
    KLLog(3, "Could not apply channel age rating on program!");
    return;
  }
  // Asked before taking the lock. A KLProgram is itself parentally lockable and locks to answer,
  // so asking under the lock would hang if it were handed to itself.
  const std::int64_t rating = channel->parentalLockAgeRating();
  const bool hidden = channel->isParentalLockHidden();
  std::lock_guard lock(mutex_);
  channelAgeRating_ = rating;
  channelParentalHidden_ = hidden ? 1 : 0;
}

std::shared_ptr<KLProgram> KLProgram::copy() const {
  auto made = std::make_shared<KLProgram>();
  // Only the source is locked, as nobody else knows the new record yet. The members are listed by
  // hand, so a new one must be added here or the copy loses it.
  std::lock_guard lock(mutex_);
  made->id_ = id_;
  made->channelId_ = channelId_;
  made->title_ = title_;
  made->subtitle_ = subtitle_;
  made->programDescription_ = programDescription_;
  made->duration_ = duration_;
  made->startDate_ = startDate_;
  made->endDate_ = endDate_;
  made->coverUrl_ = coverUrl_;
  made->genres_ = genres_;
  made->ageRating_ = ageRating_;
  made->seriesUid_ = seriesUid_;
  made->barred_ = barred_;
  made->channelAgeRating_ = channelAgeRating_;
  made->channelParentalHidden_ = channelParentalHidden_;
  made->isRecordable_ = isRecordable_;
  made->isPayPerView_ = isPayPerView_;
  // Copies the list but not the products: both records point to the same ones.
  made->products_ = products_;
  return made;
}

bool KLProgram::isEqual(const KLProgram* other) const {
  if (!other) return false;
  if (other == this) return true;
  // The two ids are read one after the other, so two records' locks are not held together and
  // comparing in both directions at once cannot deadlock.
  return id() == other->id();
}

// Hashes the id's text, so ids that compare equal must also have equal text if records are to be
// found in a hashed container.
std::size_t KLProgram::hash() const { return std::hash<std::string>{}(id().stringValue()); }

std::string KLProgram::description() const {
  // The members are used directly below, because the getters would lock again.
  std::lock_guard lock(mutex_);
  return platform::base::format("KLProgram: channelId: %@, description: %@, start: %f, end: %f", channelId_,
                                programDescription_ ? Any(*programDescription_) : Any(),
                                startDate_.timeIntervalSince1970(), endDate_.timeIntervalSince1970());
}

}  // namespace lumidor
