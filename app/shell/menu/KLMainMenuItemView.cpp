/*
 * Draws one menu entry and turns a tap on it into a delegate call. The constructor builds the
 * image view and label through setupItem(), and subclasses then fill them through the setters.
 * Both frames are computed from the view's size, so the same functions serve construction and
 * later layout.
 */
#include "shell/menu/KLMainMenuItemView.h"

#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

KLMainMenuItemView::KLMainMenuItemView() : KLMainMenuItemView(ui::Rect()) {}

KLMainMenuItemView::KLMainMenuItemView(ui::Rect frame) : View(frame) { setupItem(); }

double KLMainMenuItemView::itemWidth() { return Pavkit::isPad() ? 120 : 80; }

ui::Rect KLMainMenuItemView::iconFrameForSize(ui::Size size) {
  // Centres the icon: in a phone item 80 wide, x is 80 / 2 - 10 = 30, which leaves 30 on each side
  // of the 20-wide icon.
  if (Pavkit::isPad()) return {size.width / 2 - 15, 15, 30, 30};
  return {size.width / 2 - 10, 10, 20, 20};
}

ui::Rect KLMainMenuItemView::titleFrameForSize(ui::Size size) {
  const ui::Rect icon = iconFrameForSize(size);
  const double gap = Pavkit::isPad() ? 10 : 0;
  // On a tablet the title starts at 15 + 30 + 10 = 55 and ends at 75; on a phone it starts at 10 +
  // 20 + 0 = 30 and ends at 50.
  return {0, icon.origin.y + icon.size.height + gap, size.width, 20};
}

void KLMainMenuItemView::setupItem() {
  auto& theme = KLThemeManager::sharedInstance();
  itemImageView_ = std::make_shared<ui::ImageView>(iconFrameForSize(bounds().size));
  itemImageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  itemImageView_->setTintColor(theme.colorText());
  addSubview(itemImageView_);
  itemLabel_ = std::make_shared<ui::Label>(titleFrameForSize(bounds().size));
  itemLabel_->setTextAlignment(ui::TextAlignment::center);
  itemLabel_->setTextColor(theme.colorText());
  itemLabel_->setFont(theme.fontWithFontSize(1, 4));
  addSubview(itemLabel_);
  // The recogniser lives in this view, so it never calls a view that is gone.
  auto tap = std::make_shared<ui::TapGestureRecognizer>(
      this, [this](ui::GestureRecognizer& recognizer) { onTouchEvent(recognizer); });
  tap->setNumberOfTapsRequired(1);
  tap->setNumberOfTouchesRequired(1);
  addGestureRecognizer(tap);
  targetPresentationType_ = 0;
  // Runs last, as it colours the image view and label made above and also sets the background.
  setDeselected();
}

void KLMainMenuItemView::layoutSubviews() {
  View::layoutSubviews();
  if (itemImageView_) itemImageView_->setFrame(iconFrameForSize(bounds().size));
  if (itemLabel_) itemLabel_->setFrame(titleFrameForSize(bounds().size));
}

void KLMainMenuItemView::setTitle(const std::string& title) {
  title_ = title;
  if (itemLabel_) itemLabel_->setText(title);
}

void KLMainMenuItemView::setIcon(const std::string& icon) {
  icon_ = icon;
  auto image = KLImageHelper::getImageForKey(icon);
  if (image) {
    // Template rendering makes the image follow the tint colour, which is how setSelected() and
    // setDeselected() recolour it.
    image = image->imageWithRenderingMode(ui::Image::RenderingMode::alwaysTemplate);
  } else {
    image = ui::imageNamed("AvatarPlaceholder");
  }
  if (itemImageView_) itemImageView_->setImage(image);
}

void KLMainMenuItemView::setSelected() {
  auto& theme = KLThemeManager::sharedInstance();
  if (itemImageView_) itemImageView_->setTintColor(theme.colorMenuHeader());
  if (itemLabel_) itemLabel_->setTextColor(theme.colorTextSelected());
  setBackgroundColor(theme.colorFocusBackground());
}

void KLMainMenuItemView::setDeselected() {
  auto& theme = KLThemeManager::sharedInstance();
  if (itemImageView_) itemImageView_->setTintColor(theme.colorText());
  if (itemLabel_) itemLabel_->setTextColor(theme.colorText());
  setBackgroundColor(theme.colorDeselected());
}

void KLMainMenuItemView::onTouchEvent(ui::GestureRecognizer&) {
  // Sends the view's own class name, which the menu uses to find this view again and select it.
  if (auto delegate = delegate_.lock()) delegate->didSelectMenuItem(className(), targetClassName_, targetPresentationType_);
}

}  // namespace lumidor
