#pragma once
#include <string>

namespace lumidor {

// What the compact content details screen shows of a content: its title,
// subtitle and description.
class ContentPresentingProtocol {
 public:
  virtual ~ContentPresentingProtocol() = default;
  virtual std::string title() const = 0;
  virtual std::string subtitle() const = 0;
  virtual std::string descriptionText() const = 0;
};

}  // namespace lumidor
