#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// The kinds of purchase item. Not the product type codes: here "on-demand"
// is 1 (the id is a film's) and "live" 2 (the id is a channel's).
enum KLPurchaseItemType : std::uint64_t {
  KLPurchaseItemTypeUnknown = 0,
  KLPurchaseItemTypeOnDemand = 1,
  KLPurchaseItemTypeLive = 2,
  KLPurchaseItemTypeShowView = 3,
  KLPurchaseItemTypeNpvrQuota = 4,
  KLPurchaseItemTypeCatchUpTvWindow = 5,
  KLPurchaseItemTypeKolApp = 6,
  KLPurchaseItemTypePermanentRecordings = 7,
  KLPurchaseItemTypeVarious = 8,
};

// One item a product sells (a film, a channel, a quota ...).
class KLPurchaseItem {
 public:
  KLPurchaseItem() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped.
  static std::shared_ptr<KLPurchaseItem> initWithDictionary(const platform::base::Any& dictionary,
                                                            platform::base::ErrorPtr* error);

  std::optional<std::string> id() const;
  void setId(std::optional<std::string> id);
  std::uint64_t type() const;
  void setType(std::uint64_t type);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> id_;
  std::uint64_t type_ = KLPurchaseItemTypeUnknown;
};

using KLPurchaseItemPtr = std::shared_ptr<KLPurchaseItem>;

}  // namespace lumidor
