/*
 * Joins one content info with its media items and answers questions about playing, promos and
 * parental locking from them. An older content info is first wrapped in a reader that implements
 * the newer interface, so the rest of the class deals with one pointer type. Descriptive getters
 * forward to that pointer and give nothing when it is null. The info pointer and the item list are
 * const and read without a lock, while the assignable fields are guarded by the mutex. The walks
 * over the items skip null entries.
 */
#include "middleware/records/KOLContent.h"

#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContentInfo.h"
#include "platform/base/Format.h"
#include "middleware/records/KLRecordLookups.h"

#include <map>

namespace lumidor {

using platform::base::Any;

namespace {

// The older layer's content info through the content-info interface. It is
// filled once by its mapper; a value set through the interface is kept
// here, under this reader's lock, and read before the record's own.
class KOLContentInfoReader : public KLContentInfoProtocol {
 public:
  // The info must not be null, since the getters use it unchecked; contentInfoOf ensures this.
  explicit KOLContentInfoReader(std::shared_ptr<KOLContentInfo> info) : info_(std::move(info)) {}

// A value set here hides the record's own. Setting nothing stores Null under the name, so the
// field then reads as nothing instead of falling back to the record. The `read` expression is
// evaluated only when no value was set. The property name itself is the map key, so getter and
// setter cannot drift apart.
#define KOL_READ_TEXT(name, setter, read)                   \
  Text name() const override {                              \
    std::lock_guard lock(mutex_);                           \
    if (auto it = set_.find(#name); it != set_.end()) {     \
      return it->second.isNull() ? Text() : Text(it->second.stringValue()); \
    }                                                       \
    return read;                                            \
  }                                                         \
  void setter(Text value) override {                        \
    std::lock_guard lock(mutex_);                           \
    set_[#name] = value ? Any(*value) : Any();              \
  }
// The same scheme for values passed on as Any: a Null that was set is returned as Null and still
// hides the record's value.
#define KOL_READ_ANY(name, setter, read)                    \
  Any name() const override {                               \
    std::lock_guard lock(mutex_);                           \
    if (auto it = set_.find(#name); it != set_.end()) return it->second; \
    return read;                                            \
  }                                                         \
  void setter(Any value) override {                         \
    std::lock_guard lock(mutex_);                           \
    set_[#name] = std::move(value);                         \
  }

  KOL_READ_TEXT(actors, setActors, info_->actors())
  Any ageRating() const override { return info_->ageRating(); }
  // Unlike the fields kept in the map, this is written into the shared record, which has its own
  // lock. Other readers of the same record therefore see the change.
  void setAgeRating(Any ageRating) override { info_->setAgeRating(std::move(ageRating)); }
  KOL_READ_TEXT(ageRatingDescription, setAgeRatingDescription, info_->ageRatingDescription())
  KOL_READ_TEXT(awards, setAwards, info_->awards())
  KOL_READ_TEXT(contentDescription, setContentDescription, info_->contentDescription())
  KOL_READ_TEXT(contentInfoId, setContentInfoId, info_->contentInfoId())
  KOL_READ_TEXT(countries, setCountries, info_->countries())
  KOL_READ_TEXT(director, setDirector, info_->director())
  KOL_READ_ANY(duration, setDuration, info_->duration())
  KOL_READ_ANY(genres, setGenres, info_->genres())
  KOL_READ_TEXT(imdbId, setImdbId, textOf(info_->imdbId()))
  KOL_READ_ANY(imdbRating, setImdbRating, info_->imdbRating())
  KOL_READ_TEXT(imdbVotes, setImdbVotes, textOf(info_->imdbVotes()))
  KOL_READ_ANY(metaScore, setMetaScore, info_->metaScore())
  Any movieMediaResources() const override { return info_->movieMediaResources(); }
  // Written through to the shared record, as with the age rating.
  void setMovieMediaResources(Any value) override { info_->setMovieMediaResources(std::move(value)); }
  KOL_READ_TEXT(poster, setPoster, info_->poster())
  KOL_READ_TEXT(producer, setProducer, info_->producer())
  KOL_READ_ANY(rating, setRating, info_->rating())
  KOL_READ_TEXT(releaseDate, setReleaseDate, textOf(info_->releaseDate()))
  KOL_READ_ANY(rottenTomatoes, setRottenTomatoes, info_->rottenTomatoes())
  Any trailerMediaResources() const override { return info_->trailerMediaResources(); }
  // Also written through, so it affects the other holders of the record.
  void setTrailerMediaResources(Any value) override { info_->setTrailerMediaResources(std::move(value)); }
  KOL_READ_TEXT(title, setTitle, info_->title())
  KOL_READ_TEXT(writer, setWriter, info_->writer())
  KOL_READ_TEXT(year, setYear, textOf(info_->year()))

#undef KOL_READ_TEXT
#undef KOL_READ_ANY

 private:
  // Gives the text form of a value the record keeps as Any. Null must be tested first so that an
  // absent value stays absent instead of becoming a text.
  static Text textOf(const Any& value) { return value.isNull() ? Text() : Text(value.stringValue()); }

  // Shared with whoever else holds the record; the pointer itself never changes.
  const std::shared_ptr<KOLContentInfo> info_;
  mutable std::mutex mutex_;
  // Values set through this reader, by property name. The transparent comparison lets the getters
  // look up a literal without building a string.
  std::map<std::string, Any, std::less<>> set_;
};

}  // namespace

KLContentInfoPtr KOLContent::contentInfoOf(std::shared_ptr<KOLContentInfo> contentInfo) {
  // A null info stays null instead of being wrapped, so the null checks in the getters of
  // KOLContent work for both kinds of info.
  if (!contentInfo) return nullptr;
  return std::make_shared<KOLContentInfoReader>(std::move(contentInfo));
}

KOLContent::KOLContent(KLContentInfoPtr contentInfo, ContentMediaItems contentMediaItems)
    : contentInfo_(std::move(contentInfo)), contentMediaItems_(std::move(contentMediaItems)) {}

// Wraps the older info and delegates. A literal nullptr as the first argument would be ambiguous
// between the two constructors; pass a typed null pointer.
KOLContent::KOLContent(std::shared_ptr<KOLContentInfo> contentInfo, ContentMediaItems contentMediaItems)
    : KOLContent(contentInfoOf(std::move(contentInfo)), std::move(contentMediaItems)) {}

std::shared_ptr<KOLContent> KOLContent::initWithContentInfo(KLContentInfoPtr contentInfo,
                                                            ContentMediaItems contentMediaItems) {
  return std::make_shared<KOLContent>(std::move(contentInfo), std::move(contentMediaItems));
}

std::shared_ptr<KOLContent> KOLContent::initWithContentInfo(std::shared_ptr<KOLContentInfo> contentInfo,
                                                            ContentMediaItems contentMediaItems) {
  return std::make_shared<KOLContent>(std::move(contentInfo), std::move(contentMediaItems));
}

// ---- read through to the content info ----

KOLContent::Text KOLContent::contentInfoId() const { return contentInfo_ ? contentInfo_->contentInfoId() : Text(); }
KOLContent::Text KOLContent::title() const { return contentInfo_ ? contentInfo_->title() : Text(); }
KOLContent::Text KOLContent::poster() const { return contentInfo_ ? contentInfo_->poster() : Text(); }
Any KOLContent::genres() const { return contentInfo_ ? contentInfo_->genres() : Any(); }
Any KOLContent::rating() const { return contentInfo_ ? contentInfo_->rating() : Any(); }
KOLContent::Text KOLContent::contentDescription() const {
  return contentInfo_ ? contentInfo_->contentDescription() : Text();
}
KOLContent::Text KOLContent::director() const { return contentInfo_ ? contentInfo_->director() : Text(); }
KOLContent::Text KOLContent::actors() const { return contentInfo_ ? contentInfo_->actors() : Text(); }
Any KOLContent::ageRating() const { return contentInfo_ ? contentInfo_->ageRating() : Any(); }

// ---- assignable fields ----

Any KOLContent::bookmarks() const {
  std::lock_guard lock(mutex_);
  return bookmarks_;
}
void KOLContent::setBookmarks(Any bookmarks) {
  std::lock_guard lock(mutex_);
  bookmarks_ = std::move(bookmarks);
}
// Takes no lock, unlike its neighbours, because the list it returns is const.
KOLContent::ContentMediaItems KOLContent::variants() const { return contentMediaItems_; }
void KOLContent::setVariants(ContentMediaItems variants) {
  std::lock_guard lock(mutex_);
  assignedVariants_ = std::move(variants);
}
Any KOLContent::selectedContentMediaIdx() const {
  std::lock_guard lock(mutex_);
  return selectedContentMediaIdx_;
}
void KOLContent::setSelectedContentMediaIdx(Any selectedContentMediaIdx) {
  std::lock_guard lock(mutex_);
  selectedContentMediaIdx_ = std::move(selectedContentMediaIdx);
}
bool KOLContent::inSubscription() const {
  std::lock_guard lock(mutex_);
  return inSubscription_;
}
void KOLContent::setInSubscription(bool inSubscription) {
  std::lock_guard lock(mutex_);
  inSubscription_ = inSubscription;
}

// ---- operations ----

KOLContent::MediaResources KOLContent::promoResources() const {
  // Nothing is merged: a resource offered by two items appears twice, once for each.
  MediaResources result;
  for (const auto& item : contentMediaItems_) {
    if (!item) continue;
    for (auto& resource : item->promoResources()) {
      if (resource && item->offersPromoResource(*resource)) result.push_back(resource);
    }
  }
  return result;
}

KLContentMediaPtr KOLContent::contentMediaForPromoMediaResource(const KLMediaResourceProtocol& resource) const {
  // Resources are matched by address and not by identity, so a different object with the same src
  // finds the same item.
  const std::string src = resource.src();
  for (const auto& item : contentMediaItems_) {
    if (!item) continue;
    for (const auto& promo : item->promoResources()) {
      // Applies the same offer test as promoResources, so an item that lists the address without
      // offering it is passed over. If two items offer it, the earlier one wins.
      if (promo && promo->src() == src && item->offersPromoResource(*promo)) return item;
    }
  }
  return nullptr;
}

bool KOLContent::isParentallyLocked() const {
  // Without a current user nothing is locked.
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  // The user's check receives this content and is called without the record's lock, so it can read
  // the guarded fields without a deadlock.
  return user && user->isParentalyLockedForContent(this);
}

bool KOLContent::allMediasAvailableForPlaying() const {
  // Without items the answer is known, and the installed status source is not even asked for.
  if (contentMediaItems_.empty()) return false;
  const auto& statusSource = KLRecordLookups::installed().contentMediaPurchaseStatus;
  // When no source is installed an empty function is passed on, for which the overload answers
  // false.
  return allMediasAvailableForPlaying(statusSource ? statusSource() : PurchaseStatusSource());
}

bool KOLContent::allMediasAvailableForPlaying(const PurchaseStatusSource& statusOf) const {
  if (!statusOf) return false;
  for (const auto& item : contentMediaItems_) {
    if (!item) continue;
    const std::uint64_t status = statusOf(*item);
    // One playable item is enough: statuses 0, 3, 2 give true at the third item, while 3, 0 give
    // false. The source is not asked about the items after a match.
    if (status == 1 || status == 2) return true;
  }
  return false;
}

bool KOLContent::hasMobileMediaResource() const {
  for (const auto& item : variants()) {
    if (item && item->hasMobileMediaResource()) return true;
  }
  return false;
}

// Only the ids count, not titles or items. Two contents that both lack an id compare equal, as two
// empty optionals do.
bool KOLContent::isEqual(const KOLContent& other) const { return contentInfoId() == other.contentInfoId(); }

std::string KOLContent::description() const {
  platform::base::Array mediaIds;
  for (const auto& item : contentMediaItems_) {
    // Null items are left out of the id list but still counted in ContentMediaItemsCount, so the
    // two can differ. An item without an id keeps its place as a Null entry.
    if (!item) continue;
    const Text id = item->contentMediaId();
    mediaIds.push_back(id ? Any(*id) : Any());
  }
  auto text = [](const Text& t) { return t ? Any(*t) : Any(); };
  std::string ids = "(";
  for (std::size_t i = 0; i < mediaIds.size(); ++i) {
    // The separator goes before every id except the first, which leaves none at the end; with no
    // ids the text is "()".
    ids += (i ? ", " : "") + platform::base::format("%@", mediaIds[i]);
  }
  ids += ")";
  return platform::base::format(
      "\n============\nTitle: %@\nDescription: %@\nDirector: %@\nActors: %@\nContentMediaItemsCount: %lu\n"
      "ContentInfoId: %@\nContentMediaIds: %@\n ============",
      text(title()), text(contentDescription()), text(director()), text(actors()), contentMediaItems_.size(),
      text(contentInfoId()), ids);
}

// Asks the content info at each call and keeps no copy here, so a rating changed later through the
// older info's reader is used by the next check.
std::int64_t KOLContent::parentalLockAgeRating() const { return ageRating().intValue(); }

}  // namespace lumidor
