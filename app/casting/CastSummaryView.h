#pragma once
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
}

namespace lumidor {

// The small round picture of what is being cast, floating over a screen
// while the cast controls are minimised.
class CastSummaryView : public platform::ui::View {
 public:
  using View::View;
  ~CastSummaryView() override;

  std::optional<float> cornerRadius;
  // Made on first request over the whole view, round when a corner radius
  // was set before.
  std::shared_ptr<platform::ui::ImageView> imageView();
  void addShadow();
  void addBorder(double width);

 private:
  std::shared_ptr<platform::ui::ImageView> imageView_;
};

}  // namespace lumidor
