#pragma once
#include <memory>
#include <string>

#include "platform/ui/TextField.h"

namespace platform::ui {
class Layer;
}

namespace lumidor {

// A centred text field in the theme's text colour and font, underlined by a
// 1-point line in the theme's border colour along its bottom edge. The look
// is applied each time the field draws.
class KLTextFieldUnderlined : public platform::ui::TextField {
 public:
  KLTextFieldUnderlined() = default;
  explicit KLTextFieldUnderlined(platform::ui::Rect frame) : TextField(frame) {}

  // Font (size 3, weight 0), colour and centring, then the underline: a
  // layer whose 1-point border in colorBorder has its top edge on the
  // field's last point row; the field clips to its bounds, so only that
  // edge shows. One underline layer is kept and moved with the field, so
  // redraws never stack lines nor leave one behind after a resize.
  void drawRect(platform::ui::Rect rect) override;
  // The placeholder in colorTextDisabled and the theme font of size 3,
  // weight 0.
  void setPlaceholderText(const std::string& string);

  // The underline layer, once the field has drawn.
  const std::shared_ptr<platform::ui::Layer>& underlineLayer() const { return underline_; }

 private:
  std::shared_ptr<platform::ui::Layer> underline_;
};

}  // namespace lumidor
