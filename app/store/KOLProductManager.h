// Marks one product as a favourite, or removes the mark, for the product
// options screen: a record of either road (the older layer's KLProduct or
// the request pipeline's Product).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::records {
class ManagedObjectContext;
}

namespace lumidor {

class KLProductProtocol;

class KOLProductManager {
 public:
  using Callback = std::function<void(bool success, platform::base::ErrorPtr error)>;

  explicit KOLProductManager(std::shared_ptr<KLProductProtocol> product) : product_(std::move(product)) {}
  static std::shared_ptr<KOLProductManager> initWithProduct(std::shared_ptr<KLProductProtocol> product) {
    return std::make_shared<KOLProductManager>(std::move(product));
  }

  // Keeps the record context only (no product).
  explicit KOLProductManager(std::shared_ptr<platform::records::ManagedObjectContext> moc) : moc_(std::move(moc)) {}
  static std::shared_ptr<KOLProductManager> initWithManagedObjectContext(
      std::shared_ptr<platform::records::ManagedObjectContext> moc) {
    return std::make_shared<KOLProductManager>(std::move(moc));
  }

  const std::shared_ptr<KLProductProtocol>& product() const { return product_; }
  void setProduct(std::shared_ptr<KLProductProtocol> product) { product_ = std::move(product); }
  const std::shared_ptr<platform::records::ManagedObjectContext>& moc() const { return moc_; }
  void setMoc(std::shared_ptr<platform::records::ManagedObjectContext> moc) { moc_ = std::move(moc); }
  // The manager's own product list; nothing fills it.
  const std::optional<std::vector<std::shared_ptr<KLProductProtocol>>>& mItems() const { return mItems_; }
  void setMItems(std::optional<std::vector<std::shared_ptr<KLProductProtocol>>> items) { mItems_ = std::move(items); }
  // A copy of mItems (empty while there is none).
  std::vector<std::shared_ptr<KLProductProtocol>> products() const { return mItems_.value_or(decltype(mItems_)::value_type{}); }
  // Takes one object and does nothing.
  void loadProducts(const platform::base::Any&) {}
  // Asks a new store of the older facade to mark (unmark) the product;
  // returns at once, the store's answer reaches the callback unchanged on
  // the main queue: (YES, nil) or (NO, error). A missing callback drops it.
  void markFavouriteWithCallback(Callback callback);
  void unmarkFavouriteWithCallback(Callback callback);

 private:
  std::shared_ptr<KLProductProtocol> product_;
  std::shared_ptr<platform::records::ManagedObjectContext> moc_;
  std::optional<std::vector<std::shared_ptr<KLProductProtocol>>> mItems_;
};

}  // namespace lumidor
