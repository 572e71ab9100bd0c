#pragma once
#include <memory>
#include <string>

#include "model/KLPriceListItemProtocol.h"

namespace lumidor {

// The two texts of one price-list entry: its price with the symbol, and its
// billing interval (how long a rental lasts, how often a subscription is
// charged), in the current language.
class PriceItemViewModel {
 public:
  static std::shared_ptr<PriceItemViewModel> initWithPriceItem(std::shared_ptr<KLPriceListItemProtocol> priceItem) {
    return std::make_shared<PriceItemViewModel>(std::move(priceItem));
  }
  explicit PriceItemViewModel(std::shared_ptr<KLPriceListItemProtocol> priceItem) : priceItem(std::move(priceItem)) {}

  const std::shared_ptr<KLPriceListItemProtocol> priceItem;

  // The value as the platform writes a number, a blank and the symbol; ""
  // (with a console line) without an entry or price.
  std::string price() const;
  std::string billingInterval() const;
};

}  // namespace lumidor
