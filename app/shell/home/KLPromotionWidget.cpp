/*
 * Shows a single promotion banner inside a card that takes taps. The card and its image view are
 * made together the first time a record is present and then kept, so later runs of reloadContent
 * just swap the tap block and the picture. cardFrame gives the geometry both at creation and on
 * resize.
 */
#include "shell/home/KLPromotionWidget.h"

#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "pipeline/Promotion.h"
#include "platform/ui/ImageView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

KLPromotionWidget::KLPromotionWidget() {
  setWidgetWidth(2);
  setWidgetHeight(Pavkit::isPad() ? 90 : 60);
  setContentPadding(Pavkit::isPad() ? 20 : 10);
}

ui::Rect KLPromotionWidget::cardFrame() const {
  const double p = contentPadding();
  // The side inset is taken off both edges: on a notched phone with padding 10, x is 46 and an
  // 800-point width leaves a card of 708.
  const double x = Util::isPhoneX() ? p + 36 : p;
  const ui::Size size = bounds().size;
  return {x, p, size.width - 2 * x, size.height - 2 * p};
}

void KLPromotionWidget::widgetDidResize() {
  if (card_) {
    card_->setFrame(cardFrame());
    widgetImageView_->setFrame(card_->bounds());
  }
  // The base comes last because it runs reloadContent again for a fixed widget with data, which
  // then meets a card already at its new size.
  KLWidget::widgetDidResize();
}

void KLPromotionWidget::reloadContent() {
  auto promotion = recordAt<Promotion>(0);
  if (!promotion) return;
  if (!card_) {
    card_ = std::make_shared<KLWidgetItem>(cardFrame());
    addSubview(card_);
    widgetImageView_ = std::make_shared<ui::ImageView>(card_->bounds());
    widgetImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
    widgetImageView_->setClipsToBounds(true);
    widgetImageView_->setBackgroundColor(KLThemeManager::sharedInstance().colorBackgroundDefaultImage());
    card_->addSubview(widgetImageView_);
  }
  // The card reports the promotion it shows now.
  std::weak_ptr<KLWidget> weak = selfWidget();
  // The widget owns the card and the card owns this block, so a strong pointer to the widget would
  // form a cycle that keeps them alive.
  card_->setOnSelect([weak, promotion](bool) {
    auto widget = weak.lock();
    if (!widget) return;
    auto delegate = widget->delegate();
    if (delegate && delegate->respondsTo(KLWidgetDelegate::Operation::didSelectWidgetWithContentId)) {
      delegate->didSelectWidget(*widget, Any(), Any::object(promotion));
    }
  });
  std::optional<std::string> banner;
  switch (widgetWidth()) {
    case 1: banner = promotion->bannerWide; break;
    case 2: banner = Util::isPhone() ? promotion->bannerNarrow : promotion->bannerWide; break;
    default: banner = promotion->bannerNarrow; break;
  }
  KLImageHelper::loadImage(banner, widgetImageView_, KLImageHelper::kDefaultImagePromotion);
}

}  // namespace lumidor
