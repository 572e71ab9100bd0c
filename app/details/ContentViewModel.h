#pragma once
#include <memory>
#include <string>

#include "platform/ui/AttributedString.h"
#include "model/KLContentProtocol.h"

namespace lumidor {

// A film's title, poster and long description (description, director and
// cast with bold labels) as the product details screen shows them; the
// parental lock hides all but the lock title and picture.
class ContentViewModel {
 public:
  // Nothing for a missing content: a view model always has one.
  static std::shared_ptr<ContentViewModel> initWithContent(std::shared_ptr<KLContentProtocol> content);

  const std::shared_ptr<KLContentProtocol>& content() const { return content_; }
  std::string title() const;
  bool isParentalyLocked() const;
  // "defaultImageParentalLockVod" while locked; else the poster ("" without one).
  std::string image() const;
  // Description, director and cast blocks, each followed by "\n\n", in
  // colorText; a missing value reads "/". Empty while locked.
  platform::ui::AttributedString detailedDescription() const;

  platform::ui::AttributedString descriptionBlock(const std::string& value) const;
  platform::ui::AttributedString directorBlock(const std::string& value) const;
  platform::ui::AttributedString castBlock(const std::string& value) const;

 private:
  explicit ContentViewModel(std::shared_ptr<KLContentProtocol> content) : content_(std::move(content)) {}
  const std::shared_ptr<KLContentProtocol> content_;
};

}  // namespace lumidor
