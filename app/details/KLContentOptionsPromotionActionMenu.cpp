/*
 * Fills an action menu with one banner image and pushes the options strip to zero height beneath
 * it. The constructor creates the image view once, both image loaders reuse it, and each layout
 * pass refits it to the menu until it is taken out.
 */
#include "details/KLContentOptionsPromotionActionMenu.h"

#include "core/KLThemeManager.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;

KLContentOptionsPromotionActionMenu::KLContentOptionsPromotionActionMenu(ui::Rect frame)
    : KLContentOptionsActionMenu(frame) {
  imageView_ = std::make_shared<ui::ImageView>(bounds());
  imageView_->setBackgroundColor(ui::Color::clearColor());
  imageView_->setImage(KLImageHelper::getImageForKey("default_image_program_landscape"));
  imageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  imageView_->setClipsToBounds(true);
  imageView_->setAccessibilityLabel("promotion picture");
  addSubview(imageView_);
  layer()->setBorderWidth(1.0);
  if (auto border = KLThemeManager::sharedInstance().colorBorder()) layer()->setBorderColor(*border);
  // Virtual calls made in the base constructor cannot reach this class's optionsFrame, so the
  // frame is set here.
  optionsView()->setFrame(optionsFrame());
}

// The banner takes the menu; the options (promotions have none) go below it.
ui::Rect KLContentOptionsPromotionActionMenu::optionsFrame() const {
  // A menu of 300 by 120 gives {0, 120, 300, 0}.
  const ui::Rect b = bounds();
  return {0, b.size.height, b.size.width, 0};
}

void KLContentOptionsPromotionActionMenu::layoutSubviews() {
  // A removed banner has no superview and is left alone.
  if (imageView_ && imageView_->superview()) imageView_->setFrame(bounds());
  KLContentOptionsActionMenu::layoutSubviews();
}

void KLContentOptionsPromotionActionMenu::setImageUrl(const std::optional<std::string>& url) {
  KLImageHelper::loadImage(url, imageView_, KLImageHelper::kDefaultImageProgram);
}

void KLContentOptionsPromotionActionMenu::setImageUrl(const std::optional<std::string>& url, ui::ContentMode) {
  // The mode stays on the view, so later loads through the other overload also scale to fit.
  imageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  KLImageHelper::loadImage(url, imageView_, KLImageHelper::kDefaultImageProgram);
}

void KLContentOptionsPromotionActionMenu::removeImage() { imageView_->removeFromSuperview(); }

}  // namespace lumidor
