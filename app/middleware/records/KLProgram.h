#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "middleware/records/KLParentalLockable.h"
#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

namespace lumidor {

class JSON;
class KLProductProtocol;
class KLUser;

// One entry of the programme guide: a broadcast on one channel with its
// times, texts, cover, genres, age rating and the operator's flags, read by
// hand from one guide JSON object. Besides its data it answers what screens
// ask: on air, past or to come, progress, time-shift, recordable, scheduled,
// reminder, watchable, parentally locked. "Now" is the clock's time at each
// call; nothing is cached except the active profile.
//
// Every property can be read and written from any thread (one lock).
// Equality and hashing use `id` alone.
class KLProgram : public KLParentalLockable {
 public:
  using Any = platform::base::Any;
  using Date = platform::base::Date;
  // Products of either request road that sell the programme.
  using Products = std::vector<std::shared_ptr<KLProductProtocol>>;

  KLProgram() = default;
  // Never fails; the error out-parameter is never written.
  static std::shared_ptr<KLProgram> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);
  // The same programme read straight from the object in a parsed body, as
  // initWithDictionary reads that object's value; nullptr when a field it
  // reads holds what only the value tree reads (an object or array where a
  // text, number or truth belongs, or in the genres), so that the caller
  // can read the body the general way.
  static std::shared_ptr<KLProgram> initWithJSON(const JSON& object);
  // A guide entry's fields as a reader of its bytes found them: each
  // scalar as the value tree holds it (null when absent or JSON null), each
  // text already as textOf reads it, the description absent when the field
  // was absent or null.
  struct GuideEntry {
    Any id, channelId, duration, start, ageRating, barred, recordable;
    std::string title, coverUrl, seriesUid;
    std::optional<std::string> description;
    std::vector<std::string> genres;
  };
  // The programme made of them, as initWithDictionary makes it of the same
  // object; every reader of a guide entry's bytes ends here.
  static std::shared_ptr<KLProgram> initWithGuideEntry(GuideEntry&& entry);

  // The fields a stored row is made of, lent to `read` under one lock: a
  // reader of a whole day's records then copies no text and locks once per
  // record, not once per field. `read` must not call back into the record.
  struct StoredFields {
    const Any& id;
    const Any& channelId;
    const std::string& title;
    const std::optional<std::string>& subtitle;
    const std::optional<std::string>& description;
    std::int64_t duration;
    Date startDate;
    Date endDate;
    const std::string& coverUrl;
    bool barred;
    bool isRecordable;
    const std::string& seriesUid;
    const std::vector<std::string>& genres;
    std::int64_t ageRating;
  };
  template <class Read>
  void readStoredFields(Read&& read) const {
    std::lock_guard lock(mutex_);
    read(StoredFields{id_, channelId_, title_, subtitle_, programDescription_, duration_, startDate_, endDate_,
                      coverUrl_, barred_, isRecordable_, seriesUid_, genres_, ageRating_});
  }

  // The current profile, looked up on first read and kept.
  std::shared_ptr<KLUser> activeUser() const;
  void setActiveUser(std::shared_ptr<KLUser> activeUser);

  Any id() const;
  void setId(Any id);
  Any channelId() const;
  void setChannelId(Any channelId);
  std::string title() const;
  void setTitle(std::string title);
  // "" whenever it holds no value.
  std::string subtitle() const;
  void setSubtitle(std::optional<std::string> subtitle);
  std::optional<std::string> programDescription() const;
  void setProgramDescription(std::optional<std::string> programDescription);
  // Seconds.
  std::int64_t duration() const;
  void setDuration(std::int64_t duration);
  Date startDate() const;
  void setStartDate(Date startDate);
  // startDate + duration when the record was made; does not follow later changes.
  Date endDate() const;
  void setEndDate(Date endDate);
  std::string coverUrl() const;
  void setCoverUrl(std::string coverUrl);
  std::vector<std::string> genres() const;
  void setGenres(std::vector<std::string> genres);
  std::int64_t ageRating() const;
  void setAgeRating(std::int64_t ageRating);
  std::string seriesUid() const;
  void setSeriesUid(std::string seriesUid);
  bool barred() const;
  void setBarred(bool barred);
  std::int64_t channelAgeRating() const;
  void setChannelAgeRating(std::int64_t channelAgeRating);
  std::int64_t channelParentalHidden() const;
  void setChannelParentalHidden(std::int64_t channelParentalHidden);
  bool isRecordable() const;
  void setIsRecordable(bool isRecordable);
  bool isPayPerView() const;
  void setIsPayPerView(bool isPayPerView);
  Products products() const;
  void setProducts(Products products);
  // Appends; the list is replaced by a new one, never changed in place.
  void addProduct(std::shared_ptr<KLProductProtocol> product);

  // ---- questions ----
  bool isCurrent() const;
  bool isPast() const;
  bool isFuture() const;
  // (now - start) / duration; 0 for a zero duration.
  double currentProgress() const;
  bool isTimeshiftAvailable() const;
  bool isProgramRecordable() const;
  bool isScheduledForRecording() const;
  bool hasValidReminder() const;
  bool isAvailableForWatching() const;
  bool isParentalLocked() const;

  // Copies the channel's age rating and parental-hidden flag; without a
  // channel it changes nothing and logs.
  // The channel's age rating and hidden flag (a channel is parentally lockable).
  void applyChannelAgeRatingForChannel(const std::shared_ptr<KLParentalLockable>& channel);

  // A new record with the same values (the screen that keeps a programme
  // keeps its own copy); the active user is looked up again.
  std::shared_ptr<KLProgram> copy() const;

  bool isEqual(const KLProgram* other) const;
  std::size_t hash() const;
  // "KLProgram: channelId: %@, description: %@, start: %f, end: %f".
  std::string description() const;

  // KLParentalLockable: hidden when its channel is; the larger rating counts.
  bool isParentalLockHidden() const override;
  std::int64_t parentalLockAgeRating() const override;

 private:
  mutable std::mutex mutex_;
  mutable bool activeUserFetched_ = false;
  mutable std::shared_ptr<KLUser> activeUser_;
  Any id_;
  Any channelId_;
  std::string title_;
  std::optional<std::string> subtitle_;
  std::optional<std::string> programDescription_;
  std::int64_t duration_ = 0;
  Date startDate_;
  Date endDate_;
  std::string coverUrl_;
  std::vector<std::string> genres_;
  std::int64_t ageRating_ = 0;
  std::string seriesUid_;
  bool barred_ = false;
  std::int64_t channelAgeRating_ = 0;
  std::int64_t channelParentalHidden_ = 0;
  bool isRecordable_ = false;
  bool isPayPerView_ = false;
  Products products_;
};

using KLProgramPtr = std::shared_ptr<KLProgram>;

}  // namespace lumidor
