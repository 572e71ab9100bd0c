#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "model/KLContentInfoProtocol.h"
#include "model/KLContentMediaProtocol.h"
#include "model/KLMediaResourceProtocol.h"

namespace lumidor {

// A playable film made of one content info and its media variants, as
// products, the store and the content-options screens read it. KOLContent
// implements it (made with initWithContentInfo from a content info of
// either road).
class KLContentProtocol {
 public:
  using Text = KLText;
  using MediaResources = KLList<KLMediaResourceProtocol>;
  using ContentMediaItems = std::vector<KLContentMediaPtr>;

  virtual ~KLContentProtocol() = default;

  virtual Text contentInfoId() const = 0;
  virtual bool inSubscription() const = 0;
  virtual void setInSubscription(bool inSubscription) = 0;
  virtual platform::base::Any selectedContentMediaIdx() const = 0;
  virtual void setSelectedContentMediaIdx(platform::base::Any selectedContentMediaIdx) = 0;
  virtual bool allMediasAvailableForPlaying() const = 0;
  virtual Text actors() const = 0;
  virtual platform::base::Any ageRating() const = 0;
  virtual Text contentDescription() const = 0;
  virtual KLContentInfoPtr contentInfo() const = 0;
  virtual KLContentMediaPtr contentMediaForPromoMediaResource(const KLMediaResourceProtocol& resource) const = 0;
  virtual ContentMediaItems contentMediaItems() const = 0;
  virtual Text director() const = 0;
  virtual bool hasMobileMediaResource() const = 0;
  virtual Text imageUrl() const = 0;
  virtual bool isParentallyLocked() const = 0;
  virtual Text poster() const = 0;
  virtual MediaResources promoResources() const = 0;
  virtual platform::base::Any rating() const = 0;
  virtual platform::base::Any genres() const = 0;
  virtual Text title() const = 0;
};

using KLContentPtr = std::shared_ptr<KLContentProtocol>;

}  // namespace lumidor
