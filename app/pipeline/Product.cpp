#include "pipeline/Product.h"

#include <algorithm>

#include "pipeline/Console.h"

namespace lumidor {

namespace {
KLProductItemType itemTypeOf(const std::string& word) {
  if (word == "live") return KLProductItemType::live;
  if (word == "on-demand") return KLProductItemType::onDemand;
  return KLProductItemType::unknown;
}

std::optional<std::string> idOf(const JSON& value) {
  if (!value.exists() || value.isNull()) return std::nullopt;
  return value.stringValue();
}
}  // namespace

void ProductItem::parse(const JSON& json) {
  id = json["id"].stringValue();
  type = itemTypeOf(json["type"].stringValue());
}

void PurchaseInfoItem::parse(const JSON& json) { subscriptionId = idOf(json["subscriptionId"]); }

void Product::parse(const JSON& j) {
  json = j;
  id = idOf(j["id"]);
  const std::string word = j["type"].stringValue();
  type = word == "live" ? ProductType::live : word == "on-demand" ? ProductType::onDemand : ProductType::unknown;
  title = j["title"].stringValue();
  if (auto list = j["items"].array()) {
    items.emplace();
    for (const auto& element : *list) {
      auto item = std::make_shared<ProductItem>();
      item->parse(element);
      items->push_back(std::move(item));
    }
  }
  if (auto list = j["purchaseInfoItems"].array()) {
    purchaseInfoItems.emplace();
    for (const auto& element : *list) {
      auto info = std::make_shared<PurchaseInfoItem>();
      info->parse(element);
      purchaseInfoItems->push_back(std::move(info));
    }
  }
  __contentInfoId = idOf(j["contentInfoId"]);
  isPurchased = j["isPurchased"].boolValue();
  isFavourited = j["isFavourited"].boolValue();
}

bool Product::containsItemTypes(const std::vector<KLProductItemType>& types) const {
  if (!items) {
    consolePrint("Product has no purchase items!");
    return false;
  }
  return std::any_of(items->begin(), items->end(), [&](const auto& item) {
    return std::find(types.begin(), types.end(), item->type) != types.end();
  });
}

}  // namespace lumidor
