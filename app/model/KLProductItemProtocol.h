#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumidor {

enum KLProductItemType : std::uint64_t {
  KLProductItemTypeNone = 0,      // not given or unrecognised
  KLProductItemTypeLive = 1,      // a live channel
  KLProductItemTypeOnDemand = 2,  // an on-demand item (a film)
};

// What a product item's content offers: nothing is asked of it yet.
class KLProductContentProtocol {
 public:
  virtual ~KLProductContentProtocol() = default;
};

// One item of a product. No record adopts it: the product items of both
// roads (KLPurchaseItem, ProductItem) carry an id and a type of their own.
class KLProductItemProtocol {
 public:
  virtual ~KLProductItemProtocol() = default;
  virtual std::shared_ptr<KLProductContentProtocol> content() const = 0;
  virtual void setContent(std::shared_ptr<KLProductContentProtocol> content) = 0;
  virtual std::optional<std::string> id() const = 0;
  virtual void setId(std::optional<std::string> id) = 0;
  virtual std::uint64_t type() const = 0;  // a KLProductItemType
  virtual void setType(std::uint64_t type) = 0;
};

}  // namespace lumidor
