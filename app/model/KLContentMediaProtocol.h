#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "model/KLMediaResourceProtocol.h"
#include "model/KLStoreTypes.h"

namespace lumidor {

// One media variant of a film (a quality and language combination), as the
// store, the contents and the content-options screens read it. The older
// layer's KOLContentMedia and the newer road's ContentMedia implement it.
class KLContentMediaProtocol {
 public:
  using Any = platform::base::Any;
  using Text = KLText;
  using MediaResources = KLList<KLMediaResourceProtocol>;

  virtual ~KLContentMediaProtocol() = default;

  virtual platform::base::Any audios() const = 0;  // an array of texts, or Null
  virtual void setAudios(platform::base::Any audios) = 0;
  virtual Text contentInfoId() const = 0;
  virtual void setContentInfoId(Text contentInfoId) = 0;
  virtual Text contentMediaId() const = 0;
  virtual void setContentMediaId(Text contentMediaId) = 0;
  virtual bool is3D() const = 0;
  virtual void setIs3D(bool is3D) = 0;
  virtual MediaResources mediaResources() const = 0;
  virtual void setMediaResources(MediaResources mediaResources) = 0;
  virtual Text quality() const = 0;
  virtual void setQuality(Text quality) = 0;
  virtual MediaResources promoResources() const = 0;
  virtual void setPromoResources(MediaResources promoResources) = 0;
  virtual platform::base::Any subtitles() const = 0;  // an array of texts, or Null
  virtual void setSubtitles(platform::base::Any subtitles) = 0;
  virtual Text uid() const = 0;
  virtual void setUid(Text uid) = 0;
  virtual bool hasMobileResourcesInHls() const = 0;
  // The user owns this variant. Stores and products mark it on records that
  // screens already hold: kept under the record's lock.
  virtual bool isPurchased() const = 0;
  virtual void setIsPurchased(bool isPurchased) = 0;
  virtual bool hasMobileMediaResource() const = 0;

  // Whether a content offers this promo resource of the variant for
  // playing here. A variant whose promo list is already limited to mobile
  // resources answers true for each of them; one that keeps every promo
  // resource answers only for the mobile ones.
  virtual bool offersPromoResource(const KLMediaResourceProtocol& resource) const = 0;
};

using KLContentMediaPtr = std::shared_ptr<KLContentMediaProtocol>;

}  // namespace lumidor
