#pragma once
#include <vector>

#include "middleware/rest/KLJSONMapper.h"

// The key-path tables of the product records, shared by KLProduct and its
// subclass KLPurchasedProduct (whose table replaces the parent's but still
// reads the parent's other properties by their own names).
namespace lumidor {

class KLProduct;

namespace KLProductFields {
// KLProduct's table.
const std::vector<KLJSONField<KLProduct>>& productTable();
// The parent's properties a purchased product reads by their own names,
// with the parent's transformations.
const std::vector<KLJSONField<KLProduct>>& inheritedByOwnName();
// `purchaseItems` from "items", as both records read it.
KLJSONField<KLProduct> purchaseItemsField();
}  // namespace KLProductFields

}  // namespace lumidor
