#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Parsable.h"

namespace lumidor {

// A store product of the newer road, read from the middleware's product
// record. Holds what the request pipeline and its stores read; the store's
// own Parts add the rest (variants, prices, contents).
enum class ProductType : int { unknown = 0, live = 1, onDemand = 2 };
enum class KLProductItemType : int { unknown = 0, live = 1, onDemand = 2 };

class ProductItem : public ParsableRecord<ProductItem> {
 public:
  std::string id;
  KLProductItemType type = KLProductItemType::unknown;
  void parse(const JSON& json) override;
};

class PurchaseInfoItem : public ParsableRecord<PurchaseInfoItem> {
 public:
  std::optional<std::string> subscriptionId;
  void parse(const JSON& json) override;
};

class Product : public ParsableRecord<Product> {
 public:
  std::optional<std::string> id;
  ProductType type = ProductType::unknown;
  std::string title;
  std::optional<std::vector<std::shared_ptr<ProductItem>>> items;
  std::optional<std::vector<std::shared_ptr<PurchaseInfoItem>>> purchaseInfoItems;
  std::optional<std::string> __contentInfoId;
  bool isPurchased = false;
  bool isFavourited = false;
  JSON json;  // the record as read

  void parse(const JSON& json) override;
  std::optional<std::string> purchaseGroupId() const { return id; }
  bool isPackage() const { return items && items->size() > 1; }
  // Whether a purchase item is of one of the types; false (with a console
  // line) for a product without items.
  bool containsItemTypes(const std::vector<KLProductItemType>& types) const;
};

}  // namespace lumidor
