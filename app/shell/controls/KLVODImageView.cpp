/*
 * Stacks a poster picture, a ribbon with its label inside, and a spinner made on demand. setup
 * builds the picture and a hidden ribbon once; setRibbon then sizes and places the ribbon for its
 * text. layoutSubviews refits the picture and the spinner to the bounds, and moves the ribbon only
 * while it is hidden. showLoader starts the spinner and setImage stops it, while setDefaultImage
 * leaves it as it is.
 */
#include "shell/controls/KLVODImageView.h"

#include "core/KLThemeManager.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextMetrics.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

// The caps of 9 and 5 stay unstretched as the ribbon widens; together they are the 14 points
// setRibbon adds to the label's width.
const ui::EdgeInsets kRibbonInsets{0, 9, 0, 5};

std::shared_ptr<ui::Image> ribbonImageNamed(const std::string& name) {
  auto image = KLImageHelper::getImageForKey(name);
  return image ? image->resizableImageWithCapInsets(kRibbonInsets) : nullptr;
}

}  // namespace

KLVODImageView::KLVODImageView(ui::Rect frame) : View(frame) { setup(); }

void KLVODImageView::setup() {
  auto& theme = KLThemeManager::sharedInstance();
  const ui::Size size = bounds().size;
  contentImage_ = std::make_shared<ui::ImageView>(bounds());
  contentImage_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  contentImage_->setContentMode(ui::ContentMode::scaleAspectFill);
  contentImage_->setClipsToBounds(true);
  contentImage_->setBackgroundColor(theme.colorBackgroundDefaultImage());
  contentImage_->layer()->setBorderWidth(borderWidth());
  contentImage_->layer()->setBorderColor(ui::Color::darkGrayColor());
  addSubview(contentImage_);
  setDefaultImage();

  auto ribbon = ribbonImageNamed("vodRibbonOrange");
  // A missing picture gives height 0, and the max below then keeps the label's height from going
  // negative. The height is settled here: setRibbon changes only the width and the origin.
  const double ribbonHeight = ribbon ? ribbon->size().height : 0;
  // The same sums as in setRibbon for a label 30 wide: 30 + 9 = 39 back from the right edge and 30
  // + 14 = 44 wide, so the ribbon sticks out 5 points.
  ribbonImage_ = std::make_shared<ui::ImageView>(ui::Rect{size.width - 39, size.height * 0.05, 44, ribbonHeight});
  ribbonImage_->setImage(ribbon);
  ribbonImage_->setHidden(true);
  addSubview(ribbonImage_);
  ribbonLabel_ = std::make_shared<ui::Label>(ui::Rect{9, 0, 30, std::max(0.0, ribbonHeight - 5)});
  ribbonLabel_->setTextColor(theme.colorText());
  ribbonLabel_->setFont(theme.fontWithFontSize(1, 4));
  ribbonLabel_->setTextAlignment(ui::TextAlignment::center);
  ribbonImage_->addSubview(ribbonLabel_);
}

const std::shared_ptr<ui::ActivityIndicatorView>& KLVODImageView::activityIndicatorView() {
  if (!activityIndicatorView_) {
    const ui::Size size = bounds().size;
    activityIndicatorView_ = std::make_shared<ui::ActivityIndicatorView>(
        ui::Rect{size.width / 2 - 25, size.height / 2 - 25, 50, 50});
    activityIndicatorView_->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle::whiteLarge);
    activityIndicatorView_->setHidesWhenStopped(true);
    addSubview(activityIndicatorView_);
  }
  return activityIndicatorView_;
}

void KLVODImageView::layoutSubviews() {
  View::layoutSubviews();
  const ui::Size size = bounds().size;
  contentImage_->setFrame(bounds());
  // Tests the member instead of calling the accessor, so that a layout pass does not create a
  // spinner.
  if (activityIndicatorView_) activityIndicatorView_->setFrame({size.width / 2 - 25, size.height / 2 - 25, 50, 50});
  // The hidden ribbon keeps its corner for the next setRibbon.
  if (ribbonImage_->isHidden()) {
    ui::Rect ribbon = ribbonImage_->frame();
    ribbon.origin = {size.width - 39, size.height * 0.05};
    ribbonImage_->setFrame(ribbon);
  }
}

void KLVODImageView::setImage(std::shared_ptr<ui::Image> image) {
  contentImage_->setImage(std::move(image));
  if (activityIndicatorView_) activityIndicatorView_->stopAnimating();
}

void KLVODImageView::setDefaultImage() { contentImage_->setImage(KLImageHelper::getImageForKey("defaultImageVod")); }

void KLVODImageView::showLoader() {
  // The accessor makes the spinner when there is none, so the member used on the next line is set.
  activityIndicatorView()->startAnimating();
  bringSubviewToFront(activityIndicatorView_);
}

void KLVODImageView::setRibbon(int type, const std::string& text) {
  if (type == 2) {
    ribbonImage_->setHidden(true);
    return;
  }
  // Any type other than 1 and 2 gets the orange ribbon.
  ribbonImage_->setImage(ribbonImageNamed(type == 1 ? "vodRibbonBlue" : "vodRibbonOrange"));
  ribbonImage_->setHidden(false);
  ribbonLabel_->setText(text);
  const double labelWidth = ui::TextMetrics::sizeWithFont(text, *ribbonLabel_->font()).width + 10;
  ui::Rect label = ribbonLabel_->frame();
  label.size.width = labelWidth;
  ribbonLabel_->setFrame(label);
  ui::Rect ribbon = ribbonImage_->frame();
  ribbon.size.width = labelWidth + 14;
  // The label starts 9 points into the ribbon, so it ends exactly at the view's right edge. In a
  // view 120 wide, text 40 wide gives a label of 50 and a ribbon of 64 starting at 61: the label
  // spans 70 to 120 and the ribbon ends at 125, 5 points outside.
  ribbon.origin = {bounds().size.width - labelWidth - 9, -9};
  ribbonImage_->setFrame(ribbon);
}

}  // namespace lumidor
