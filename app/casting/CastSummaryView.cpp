/*
 * Builds the small cast picture lazily and decorates the view's own layer. The owner sets
 * cornerRadius before the first call of imageView(), which reads it once; addShadow and addBorder
 * can come in either order because they set different layer properties.
 */
#include "casting/CastSummaryView.h"

#include "casting/FlingLog.h"
#include "core/KLThemeManager.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"

namespace lumidor {

namespace ui = platform::ui;

CastSummaryView::~CastSummaryView() { FLING_LOG("CastSummaryView ♻️", "deinit"); }

std::shared_ptr<ui::ImageView> CastSummaryView::imageView() {
  if (imageView_) return imageView_;
  // Sized from the frame at the first request; nothing here resizes it afterwards.
  imageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, frame().size.width, frame().size.height));
  // The test is for presence, not size: a radius of 0 still switches on clipping and aspect fill.
  if (cornerRadius) {
    imageView_->layer()->setCornerRadius(*cornerRadius);
    imageView_->setClipsToBounds(true);
    imageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  }
  addSubview(imageView_);
  return imageView_;
}

void CastSummaryView::addShadow() {
  layer()->setShadowOffset(ui::Size(1, 1));
  layer()->setShadowColor(ui::Color::darkGrayColor());
  layer()->setShadowOpacity(0.9);
}

void CastSummaryView::addBorder(double width) {
  layer()->setBorderWidth(width);
  layer()->setBorderColor(KLThemeManager::sharedInstance().colorButton());
}

}  // namespace lumidor
