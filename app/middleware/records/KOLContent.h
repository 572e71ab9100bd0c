#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "middleware/records/KLParentalLockable.h"
#include "platform/base/Any.h"
#include "model/KLContentProtocol.h"

namespace lumidor {

class KOLContentInfo;

// A content with its variants: one content info and its content media
// items, for the store and the content-options screens. The descriptive
// reads go through to the content info (nothing without one).
//
// Shared between screens and the store: the assignable fields (bookmarks,
// variants, selectedContentMediaIdx, inSubscription) are guarded by the
// record's lock; the content info and the items are fixed at creation.
class KOLContent : public KLContentProtocol, public KLParentalLockable {
 public:
  using Any = platform::base::Any;
  // The purchase status of one variant (0 unknown, 1 free, 2 purchased,
  // 3 purchasable).
  using PurchaseStatusSource = std::function<std::uint64_t(const KLContentMediaProtocol& media)>;

  // Keeps both as given; the other fields start empty, false or nothing.
  // The content info is one of either road: the newer road's ContentInfo,
  // or the older layer's KOLContentInfo read through KLContentInfoProtocol.
  KOLContent(KLContentInfoPtr contentInfo, ContentMediaItems contentMediaItems);
  KOLContent(std::shared_ptr<KOLContentInfo> contentInfo, ContentMediaItems contentMediaItems);
  static std::shared_ptr<KOLContent> initWithContentInfo(KLContentInfoPtr contentInfo,
                                                         ContentMediaItems contentMediaItems);
  static std::shared_ptr<KOLContent> initWithContentInfo(std::shared_ptr<KOLContentInfo> contentInfo,
                                                         ContentMediaItems contentMediaItems);
  // A KOLContentInfo seen through the content-info interface: its values
  // as the interface gives them (texts for the numbers it keeps as sent),
  // and values set through the interface kept beside it.
  static KLContentInfoPtr contentInfoOf(std::shared_ptr<KOLContentInfo> contentInfo);
  KOLContent(const KOLContent&) = delete;
  KOLContent& operator=(const KOLContent&) = delete;

  KLContentInfoPtr contentInfo() const override { return contentInfo_; }
  ContentMediaItems contentMediaItems() const override { return contentMediaItems_; }

  Text contentInfoId() const override;
  Text title() const override;
  Text poster() const override;
  Text imageUrl() const override { return poster(); }
  Any genres() const override;
  Any rating() const override;
  Text contentDescription() const override;
  Text director() const override;
  Text actors() const override;
  Any ageRating() const override;

  Any bookmarks() const;
  void setBookmarks(Any bookmarks);
  // Always the content media items. A list assigned here (the content-
  // options screen assigns the store's variants) is kept but not returned.
  ContentMediaItems variants() const;
  void setVariants(ContentMediaItems variants);
  Any selectedContentMediaIdx() const override;
  void setSelectedContentMediaIdx(Any selectedContentMediaIdx) override;
  bool inSubscription() const override;
  void setInSubscription(bool inSubscription) override;

  // The promo resources each item offers (KLContentMediaProtocol::
  // offersPromoResource), in item order.
  MediaResources promoResources() const override;
  // The first item offering a promo resource with the same src; nullptr
  // when none does.
  KLContentMediaPtr contentMediaForPromoMediaResource(const KLMediaResourceProtocol& resource) const override;
  // The current user's parental check of this content; not locked without
  // a current user.
  bool isParentallyLocked() const override;
  // True at the first item whose purchase status (the older SDK facade's
  // store) is 1 or 2; the walk stops there. False without such an item.
  // Blocks while the store fetches what it needs.
  bool allMediasAvailableForPlaying() const override;
  // The same walk over another status source.
  bool allMediasAvailableForPlaying(const PurchaseStatusSource& statusOf) const;
  // At least one variant has a mobile media resource.
  bool hasMobileMediaResource() const override;

  // Equal when both have the same content info id.
  bool isEqual(const KOLContent& other) const;
  bool operator==(const KOLContent& other) const { return isEqual(other); }

  // The text description for logs, one value per line.
  std::string description() const;

  // KLParentalLockable: the integer value of the age rating.
  std::int64_t parentalLockAgeRating() const override;

 private:
  const KLContentInfoPtr contentInfo_;
  const ContentMediaItems contentMediaItems_;

  mutable std::mutex mutex_;
  Any bookmarks_;
  ContentMediaItems assignedVariants_;
  Any selectedContentMediaIdx_;
  bool inSubscription_ = false;
};

using KOLContentPtr = std::shared_ptr<KOLContent>;

}  // namespace lumidor
