#pragma once
#include <memory>

#include "shell/home/KLWidget.h"

namespace lumidor {

// One promotion (the first record, a Promotion) as a tappable banner: the
// wide banner in a full-width slot (and in a half slot on a tablet), the
// narrow one otherwise. A tap goes to the delegate with the promotion.
class KLPromotionWidget : public KLWidget {
 public:
  KLPromotionWidget();
  const std::shared_ptr<platform::ui::ImageView>& widgetImageView() const { return widgetImageView_; }
  void reloadContent() override;
  void widgetDidResize() override;

 private:
  platform::ui::Rect cardFrame() const;

  std::shared_ptr<KLWidgetItem> card_;
  std::shared_ptr<platform::ui::ImageView> widgetImageView_;
};

}  // namespace lumidor
