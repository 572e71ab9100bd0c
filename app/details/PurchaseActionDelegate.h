#pragma once
#include <functional>
#include <memory>
#include <string>

namespace lumidor {

class ProductPurchasableItemViewModelProtocol;

// Who buys for the purchase dialog: the screen that opened it. It buys the
// chosen row and calls exactly one of the blocks, on the main thread, with
// the localisation key of the outcome ("RAZIV_PURCHASE_COMPLETE_OK", ...).
// The failure key of a purchase whose answer was lost and whose outcome
// could not be read again: it may have been made.
inline constexpr const char* kPurchaseNotConfirmed = "RAZIV_PURCHASE_NOT_CONFIRMED";

class PurchaseActionDelegate {
 public:
  using OutcomeBlock = std::function<void(const std::string& key)>;
  virtual ~PurchaseActionDelegate() = default;
  virtual void purchase(const std::shared_ptr<ProductPurchasableItemViewModelProtocol>& item,
                        OutcomeBlock completionBlockSuccess, OutcomeBlock andFailureBlock) = 0;
};

}  // namespace lumidor
