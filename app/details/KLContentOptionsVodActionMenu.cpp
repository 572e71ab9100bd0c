#include "details/KLContentOptionsVodActionMenu.h"

#include <algorithm>

#include "shell/controls/KLVODImageView.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {
constexpr double kGap = 16.0;
}

KLContentOptionsVodActionMenu::KLContentOptionsVodActionMenu(ui::Rect frame) : KLContentOptionsActionMenu(frame) {
  imageView_ = std::make_shared<KLVODImageView>(posterFrame());
  imageView_->setAccessibilityLabel("content poster");
  addSubview(imageView_);
  optionsView()->setFrame(optionsFrame());
}

// Two thirds of a poster's width to its height, at most 40 % of the menu.
ui::Rect KLContentOptionsVodActionMenu::posterFrame() const {
  const ui::Rect b = bounds();
  const double width = std::min(b.size.width * 0.4, b.size.height * 2.0 / 3.0);
  const double x = pavkit::Pavkit::isRTL() ? b.size.width - width : 0;
  return {x, 0, width, width * 1.5};
}

ui::Rect KLContentOptionsVodActionMenu::optionsFrame() const {
  const ui::Rect b = bounds();
  // A screen that shows the poster itself hides the menu's: the buttons
  // take the whole width.
  if (!imageView_ || imageView_->isHidden()) return {0, 0, b.size.width, b.size.height};
  const ui::Rect poster = posterFrame();
  const double width = std::max(0.0, b.size.width - poster.size.width - kGap);
  const double x = pavkit::Pavkit::isRTL() ? 0 : poster.size.width + kGap;
  return {x, 0, width, b.size.height};
}

void KLContentOptionsVodActionMenu::layoutSubviews() {
  if (imageView_) imageView_->setFrame(posterFrame());
  KLContentOptionsActionMenu::layoutSubviews();
}

void KLContentOptionsVodActionMenu::setImageUrl(const std::optional<std::string>& url) {
  imageView_->showLoader();
  KLImageHelper::loadImage(url, imageView_, KLImageHelper::kDefaultImageVod);
  // Without an address nothing is loaded that would stop the spinner.
  if (!url || url->empty()) imageView_->setImage(KLImageHelper::getImageForKey("defaultImageVod"));
}

}  // namespace lumidor
