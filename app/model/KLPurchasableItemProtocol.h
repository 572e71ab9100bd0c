#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "model/KLStoreTypes.h"

namespace lumidor {

// One row of the purchase dialog: what it shows.
class KLPurchasableItemProtocol {
 public:
  virtual ~KLPurchasableItemProtocol() = default;
  virtual platform::base::Any audios() const = 0;  // an array of texts, or Null
  virtual KLText period() const = 0;
  virtual KLText price() const = 0;
  virtual KLText priceSymbol() const = 0;
  virtual KLText quality() const = 0;
};

using KLPurchasableItemPtr = std::shared_ptr<KLPurchasableItemProtocol>;

}  // namespace lumidor
