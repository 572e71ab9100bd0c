#pragma once
#include <memory>
#include <optional>
#include <string>

namespace lumidor {

class KLProduct;

// What the screens show of a store product. The least the shared cells
// need so far: its title, picture and pre-order state; the content details
// screens complete it.
class ProductViewModel {
 public:
  static std::shared_ptr<ProductViewModel> initWithProduct(std::shared_ptr<KLProduct> product);

  const std::shared_ptr<KLProduct>& product() const { return product_; }
  // The title, or the parental-lock title for a locked product; "" without one.
  std::string title() const;
  // The poster's address, or the lock picture's name for a locked product.
  std::optional<std::string> image() const;
  bool isAvailableForPreorder() const;

 private:
  explicit ProductViewModel(std::shared_ptr<KLProduct> product) : product_(std::move(product)) {}
  std::shared_ptr<KLProduct> product_;
};

}  // namespace lumidor
