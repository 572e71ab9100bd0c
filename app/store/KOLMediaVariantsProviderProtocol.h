/*
 * An interface without data that gives a screen its variants, an image address and the content
 * behind a chosen variant. The index is unsigned, so it cannot express "no selection".
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumidor {

class KOLContent;
class KLContentMediaProtocol;

// The source of the content-variants screen.
class KOLMediaVariantsProviderProtocol {
 public:
  virtual ~KOLMediaVariantsProviderProtocol() = default;
  virtual std::vector<std::shared_ptr<KLContentMediaProtocol>> variants() const = 0;
  virtual std::optional<std::string> imageUrl() const = 0;
  virtual std::shared_ptr<KOLContent> contentForVariantAtIndex(std::uint64_t index) const = 0;
};

}  // namespace lumidor
