#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "middleware/records/KLParentalLockable.h"
#include "platform/base/Any.h"

namespace lumidor {

class KLUser;
class KOLContentInfo;
class KOLContentMedia;
class KLContentInfoProtocol;
class KLContentMediaProtocol;

// A film as the screens show it and the film player plays it: built from
// one content info and one content media (the variant it plays). Every
// other property is computed on each read. While the active profile's
// parental lock covers the film, its title, description, cast and cover
// are replaced by the lock's texts and image; director, genres, year and
// duration stay the film's.
class KLMovie : public KLParentalLockable {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  static constexpr const char* kParentalLockCoverImage = "defaultImageParentalLockVod";

  KLMovie(std::shared_ptr<KOLContentInfo> contentInfo, std::shared_ptr<KOLContentMedia> contentMedia);
  // A film of a content as it is held, of either request road: read through
  // the content-info and content-media interfaces (contentMedia() gives the
  // older layer's record only when the variant is one; contentInfo() none).
  struct ThroughInterfaces {};
  KLMovie(ThroughInterfaces, std::shared_ptr<KLContentInfoProtocol> contentInfo,
          std::shared_ptr<KLContentMediaProtocol> contentMedia);
  static std::shared_ptr<KLMovie> initWithContentInfo(std::shared_ptr<KOLContentInfo> contentInfo,
                                                      std::shared_ptr<KOLContentMedia> andContentMedia);
  KLMovie(const KLMovie&) = delete;
  KLMovie& operator=(const KLMovie&) = delete;

  const std::shared_ptr<KOLContentInfo>& contentInfo() const { return contentInfo_; }
  const std::shared_ptr<KOLContentMedia>& contentMedia() const { return contentMedia_; }

  // The user whose parental settings apply: on the first read the user
  // manager's current user is taken and kept for the film's lifetime.
  std::shared_ptr<KLUser> activeUser() const;
  void setActiveUser(std::shared_ptr<KLUser> activeUser);
  bool isTrailer() const;
  void setIsTrailer(bool isTrailer);

  // The content media id read as a number (Null when it is not one).
  Any id() const;
  Text uid() const;  // the content media id
  Text title() const;
  Text movieDescription() const;
  Text coverUrl() const;
  Text cast() const;
  Text director() const;
  Any genres() const;
  // Whole seconds of the first media resource (of the promo resources for a
  // trailer); 0 without one.
  std::int64_t duration() const;
  std::int64_t ageRating() const;
  std::int64_t year() const;
  bool isHD() const;
  bool isParentalyLocked() const;
  Text contentInfoId() const;

  // "[Movie] title: %@\ndescription: %@".
  std::string description() const;

  // KLParentalLockable.
  std::int64_t parentalLockAgeRating() const override { return ageRating(); }

 private:
  const std::shared_ptr<KOLContentInfo> contentInfo_;
  const std::shared_ptr<KOLContentMedia> contentMedia_;
  // Read when there is no older-layer content info.
  const std::shared_ptr<KLContentInfoProtocol> info_;
  // The variant read: contentMedia_, or the one given through its interface.
  const std::shared_ptr<KLContentMediaProtocol> media_;

  mutable std::mutex mutex_;
  mutable std::shared_ptr<KLUser> activeUser_;
  bool isTrailer_ = false;
};

using KLMoviePtr = std::shared_ptr<KLMovie>;

}  // namespace lumidor
