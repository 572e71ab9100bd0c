#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "model/KLContentMediaProtocol.h"

namespace lumidor {

// One playable variant of a content of the content interface: quality,
// languages, 3D, media and promo resources. Filled by the mapper; every
// property can be set afterwards (the store marks isPurchased), so each is
// guarded by the record's lock.
class KOLContentMedia : public KLContentMediaProtocol {
 public:
  using Any = platform::base::Any;

  KOLContentMedia() = default;
  KOLContentMedia(const KOLContentMedia&) = delete;
  KOLContentMedia& operator=(const KOLContentMedia&) = delete;

  // nullptr, and the mapper's error, when the object cannot be mapped.
  // "mediaResources" and the "mediaResources" of "promo" are read element by
  // element; an element that cannot be read is left out and logged.
  static std::shared_ptr<KOLContentMedia> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);

  Text contentMediaId() const override;  // "id"
  void setContentMediaId(Text contentMediaId) override;
  Text contentInfoId() const override;
  void setContentInfoId(Text contentInfoId) override;
  Text uid() const override;
  void setUid(Text uid) override;
  Text quality() const override;  // "hd" marks high definition
  void setQuality(Text quality) override;
  Any audios() const override;  // the JSON list as given
  void setAudios(Any audios) override;
  Any subtitles() const override;
  void setSubtitles(Any subtitles) override;
  bool is3D() const override;  // "threeD"
  void setIs3D(bool is3D) override;
  MediaResources mediaResources() const override;
  void setMediaResources(MediaResources mediaResources) override;
  // Every promo resource, mobile or not.
  MediaResources promoResources() const override;
  void setPromoResources(MediaResources promoResources) override;
  bool isPurchased() const override;
  void setIsPurchased(bool isPurchased) override;

  // At least one media resource is for mobile devices.
  bool hasMobileMediaResource() const override;
  // At least one media resource is both HLS and for mobile devices.
  bool hasMobileResourcesInHls() const override;
  // Only the mobile promo resources are offered.
  bool offersPromoResource(const KLMediaResourceProtocol& resource) const override;

 private:
  struct Fields;
  static const Fields& fields();

  mutable std::mutex mutex_;
  Text contentMediaId_;
  MediaResources mediaResources_;
  MediaResources promoResources_;
  Any audios_;
  Any subtitles_;
  bool is3D_ = false;
  Text uid_;
  Text quality_;
  Text contentInfoId_;
  bool isPurchased_ = false;
};

using KOLContentMediaPtr = std::shared_ptr<KOLContentMedia>;

}  // namespace lumidor
