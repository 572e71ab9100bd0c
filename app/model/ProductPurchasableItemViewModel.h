#pragma once
#include <memory>
#include <optional>
#include <string>

#include "model/KLContentMediaProtocol.h"
#include "model/KLPurchasableItemProtocol.h"
#include "model/ProductPurchasableItemViewModelProtocol.h"

namespace lumidor {

// One row of the purchase dialog: one way of buying a product or a
// subscription, the texts it shows and the ids its purchase sends. Fixed at
// creation.
class ProductPurchasableItemViewModel : public KLPurchasableItemProtocol, public ProductPurchasableItemViewModelProtocol {
 public:
  struct Args {
    KLContentMediaPtr contentMedia;  // absent for subscriptions
    std::string price;
    std::string priceSymbol;
    std::string period;
    std::string purchaseItemId;  // the product's purchase group, or the subscription's id
    std::string priceItemId;
    std::optional<std::string> subscriptionId;
    std::optional<std::string> offerVersion;
  };

  explicit ProductPurchasableItemViewModel(Args args) : args(std::move(args)) {}
  static std::shared_ptr<ProductPurchasableItemViewModel> make(Args args) {
    return std::make_shared<ProductPurchasableItemViewModel>(std::move(args));
  }

  const Args args;

  platform::base::Any audios() const override {
    return args.contentMedia ? args.contentMedia->audios() : platform::base::Any();
  }
  KLText quality() const override { return args.contentMedia ? args.contentMedia->quality() : KLText(); }
  KLText price() const override { return args.price; }
  KLText priceSymbol() const override { return args.priceSymbol; }
  KLText period() const override { return args.period; }
  KLText purchaseGroupId() const override { return args.purchaseItemId; }
  KLText priceItemId() const override { return args.priceItemId; }
  KLText subscriptionId() const override { return args.subscriptionId; }
  KLText offerVersion() const override { return args.offerVersion; }
};

using ProductPurchasableItemViewModelPtr = std::shared_ptr<ProductPurchasableItemViewModel>;

}  // namespace lumidor
