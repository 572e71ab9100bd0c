#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AttributedString.h"
#include "model/KLContentMediaProtocol.h"
#include "model/KLProductProtocol.h"

namespace lumidor {

// What the screens show of a store product (either road's record): titles
// and pictures behind the parental lock, pre-order and availability, the
// price and the price range, the subscription notice and the description,
// and the share sheet's item.
//
// The subscription check asks the store once and keeps the answer for the
// view model's life; it and the notice block on the store (which may ask
// the middleware), so screens read them off the main thread.
class ProductViewModel : public platform::ui::ActivityItemSource {
 public:
  // Nothing for a missing product: a view model always has one.
  static std::shared_ptr<ProductViewModel> initWithProduct(std::shared_ptr<KLProductProtocol> product);

  const std::shared_ptr<KLProductProtocol>& product() const { return product_; }

  // The parental-lock title for a locked product; else its title ("" without one).
  std::string title() const;
  // "defaultImageParentalLockVod" for a locked product; else its poster's
  // address ("" without one).
  std::string image() const;
  bool isParentalyLocked() const;
  // Now lies strictly before the start of the product's availability.
  bool isAvailableForPreorder() const;
  // "RAZIV_PURCHASE_PREORDER_AVAILABLE_AT" (the app's own text) with the
  // start date; "" without a start.
  std::string availableFrom() const;
  // Two media variants or more.
  bool hasVariants() const;
  std::vector<KLContentMediaPtr> variants() const;
  // The price description ("XXX" removed for pay points); "" when free or none.
  std::string price() const;
  bool isInUsersSubscription();
  // "min symbol - max symbol" over the variants' and the product's prices;
  // "" with no prices. The ids are not consulted.
  std::string priceRangeForActiveSubscriptions(const std::vector<std::string>& activeSubscriptionIds) const;
  // The subscription notice (unless the product is in the user's
  // subscriptions) and, when asked, the description block, each followed
  // by "\n\n", all in colorText.
  platform::ui::AttributedString productDetailsWithDescription(bool withDescription);
  std::string productInfo() const;

  // The price values of purchase-info entries in order. An entry without a
  // price gives no value (it would read as a price of 0).
  // The values of the entries priced in `symbol` (another unit's number is
  // no price in this one).
  static std::vector<double> priceValues(const KLList<KLPurchaseInfoProtocol>& purchaseInfoItems,
                                         const std::string& symbol);
  platform::ui::AttributedString subscriptionNotice() const;
  platform::ui::AttributedString descriptionBlock() const;
  // "RAZIV_SHARE_TITLE_VOD" with the title and the app's name.
  std::string shareTitle() const;
  // MIDDLEWARE_ADDRESS, "/content/content-info/movies/" and the first
  // content's content info id; "" when any of them is missing.
  std::string shareUrl() const;

  // ---- Share sheet ----
  platform::base::Any activityViewControllerPlaceholderItem(platform::ui::ActivityViewController& controller) override;
  // Sets "subject" to the share title except for the two social
  // destinations, then answers the share address.
  platform::base::Any activityViewController(platform::ui::ActivityViewController& controller,
                                             const platform::ui::ActivityType& itemForActivityType) override;

 private:
  explicit ProductViewModel(std::shared_ptr<KLProductProtocol> product) : product_(std::move(product)) {}

  const std::shared_ptr<KLProductProtocol> product_;
  std::optional<bool> inUsersSubscription_;
};

}  // namespace lumidor
