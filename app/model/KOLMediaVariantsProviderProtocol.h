#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/KLContentMediaProtocol.h"
#include "model/KLStoreTypes.h"

namespace lumidor {

class KOLContent;

// The source of the content-variants chooser. Its three requirements are
// also requirements of KLProductProtocol, which derives from it, so every
// product of either road serves as a provider.
class KOLMediaVariantsProviderProtocol {
 public:
  virtual ~KOLMediaVariantsProviderProtocol() = default;
  // The content to play for the variant at that index; nullptr when none.
  virtual std::shared_ptr<KOLContent> contentForVariantAtIndex(std::uint64_t index) const = 0;
  virtual KLText imageUrl() const = 0;
  virtual KLList<KLContentMediaProtocol> variants() const = 0;
};

}  // namespace lumidor
