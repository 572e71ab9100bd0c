/*
 * Turns a store product into the title, picture and pre-order state that a screen shows, with a
 * fixed title and picture in place of a parentally locked product's own.
 */
#include "details/ProductViewModel.h"

#include "core/KLLocalizationManager.h"
#include "middleware/KLProduct.h"

namespace lumidor {

std::shared_ptr<ProductViewModel> ProductViewModel::initWithProduct(std::shared_ptr<KLProduct> product) {
  // A null product gives no view model, so the other methods can use product_ unchecked.
  if (!product) return nullptr;
  return std::shared_ptr<ProductViewModel>(new ProductViewModel(std::move(product)));
}

std::string ProductViewModel::title() const {
  if (product_->isParentallyLocked()) {
    return KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_PARENTAL_LOCK_VOD_TITLE", std::nullopt);
  }
  return product_->title().value_or("");
}

std::optional<std::string> ProductViewModel::image() const {
  if (product_->isParentallyLocked()) return std::string("defaultImageParentalLockVod");
  return product_->imageUrl();
}

bool ProductViewModel::isAvailableForPreorder() const { return product_->isAvailableForPreorder(); }

}  // namespace lumidor
