/*
 * Draws a bordered picture with a curved ribbon behind a time text, and holds the ribbon measures
 * and artwork that KLProgramImageWithTimeView uses as well. KLTimeRibbon makes the stretchable
 * artwork on a global queue and hands it over on the main queue. KLRecordingImageView creates its
 * views once in setup, with ribbon and label hidden; setTime fills in the text, reveals them and
 * asks for layout. layoutSubviews then measures the text and fits the ribbon around it, so the
 * final ribbon width follows the text and not KLTimeRibbon::width().
 */
#include "shell/controls/KLRecordingImageView.h"

#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextMetrics.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

double KLTimeRibbon::width() { return Pavkit::isPad() ? 160 : 90; }

// Serves both as the unstretched cap of the artwork and as the gap the layouts leave before the
// text. The two must stay equal, or the text would run into the curve or start away from it.
double KLTimeRibbon::curveWidth() { return Pavkit::isPad() ? 30 : 60; }

std::shared_ptr<ui::Image> KLTimeRibbon::image(bool rtl) {
  auto image = Util::getTimeImageWithCurveDirection(rtl ? 1 : 0);
  if (!image) return nullptr;
  const double cap = curveWidth();
  // The cap lies on the side of the curve, left for left to right and right for right to left.
  // Only the rest of the picture stretches, so the curve keeps its shape at any ribbon width.
  const ui::EdgeInsets insets = rtl ? ui::EdgeInsets{0, 0, 0, cap} : ui::EdgeInsets{0, cap, 0, 0};
  return image->resizableImageWithCapInsets(insets, ui::Image::ResizingMode::stretch);
}

void KLTimeRibbon::setImageLater(const std::shared_ptr<ui::ImageView>& view, bool rtl) {
  // Held weakly, so a view that goes away while the artwork is being made is not kept alive and
  // the result is simply dropped. The view itself is touched only on the main queue.
  std::weak_ptr<ui::ImageView> weak = view;
  platform::dispatch::global()->async([weak, rtl] {
    auto made = image(rtl);
    platform::dispatch::main()->async([weak, made = std::move(made)] {
      if (auto shown = weak.lock()) shown->setImage(made);
    });
  });
}

KLRecordingImageView::KLRecordingImageView() : KLRecordingImageView(ui::Rect()) {}

KLRecordingImageView::KLRecordingImageView(ui::Rect frame) : View(frame) {
  // Has to be set before setup, which picks the sides, the margins and the text alignment by it.
  isRTL_ = Pavkit::isRTL();
  setup();
}

void KLRecordingImageView::setup() {
  auto& theme = KLThemeManager::sharedInstance();
  contentImageView_ = std::make_shared<ui::ImageView>(bounds());
  contentImageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  contentImageView_->layer()->setBorderWidth(3);
  contentImageView_->layer()->setBorderColor(ui::Color::darkGrayColor());
  contentImageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  contentImageView_->setClipsToBounds(true);
  contentImageView_->setBackgroundColor(theme.colorBackgroundDefaultImage());
  addSubview(contentImageView_);
  // Needs contentImageView_, so it can only follow the lines that create it.
  setDefaultImage();

  const double ribbonWidth = KLTimeRibbon::width();
  // A starting position only, since layoutSubviews places the ribbon anew. Left to right on a
  // phone, a view 200 wide gives 200 - 90 - 3 = 107.
  const double x = isRTL_ ? 3 : bounds().size.width - ribbonWidth - 3;
  // The flexible margin is the one opposite the edge the ribbon sits on, so its distance to that
  // edge is kept when the view is resized.
  const std::uint32_t keepLeading = isRTL_ ? ui::AutoresizingFlexibleRightMargin : ui::AutoresizingFlexibleLeftMargin;
  timeImageView_ = std::make_shared<ui::ImageView>(ui::Rect{x, 3, ribbonWidth, KLTimeRibbon::kHeight});
  timeImageView_->setAutoresizingMask(keepLeading);
  timeImageView_->setHidden(true);
  KLTimeRibbon::setImageLater(timeImageView_, isRTL_);
  addSubview(timeImageView_);

  timeLabel_ = std::make_shared<ui::Label>(
      ui::Rect{isRTL_ ? x + 5 : x, 3, ribbonWidth - 5, KLTimeRibbon::kHeight});
  timeLabel_->setAutoresizingMask(keepLeading);
  timeLabel_->setFont(theme.fontWithFontSize(1, 3));
  timeLabel_->setTextColor(theme.colorText());
  timeLabel_->setTextAlignment(isRTL_ ? ui::TextAlignment::left : ui::TextAlignment::right);
  timeLabel_->setHidden(true);
  addSubview(timeLabel_);

  // The constraints that place the ribbon by the text: kept as records (the
  // view itself is the empty item) and followed by layoutSubviews.
  timeImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  timeLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  using A = ui::LayoutAttribute;
  using R = ui::LayoutRelation;
  const double curve = KLTimeRibbon::curveWidth();
  constraints_ = {
      ui::LayoutConstraint::constraintWithItem(timeLabel_, A::trailing, R::equal, nullptr, A::trailing, 1, -10),
      ui::LayoutConstraint::constraintWithItem(timeLabel_, A::top, R::equal, nullptr, A::top, 1, 4),
      ui::LayoutConstraint::constraintWithItem(timeImageView_, A::trailing, R::equal, nullptr, A::trailing, 1, -2),
      ui::LayoutConstraint::constraintWithItem(timeImageView_, A::leading, R::equal, timeLabel_, A::leading, 1, -curve),
      ui::LayoutConstraint::constraintWithItem(timeImageView_, A::top, R::equal, nullptr, A::top, 1, 2),
  };
  addConstraints(constraints_);
  setNeedsLayout();
}

void KLRecordingImageView::layoutSubviews() {
  View::layoutSubviews();
  // setup adds the picture before the ribbon and the label exist; a pass at that point would have
  // nothing to place.
  if (!timeLabel_ || !timeImageView_) return;
  // What the constraints say: the label sized to its text, 10 points from
  // the trailing edge and 4 from the top; the ribbon from the curve's width
  // before the text to 2 points from the trailing edge, 2 from the top.
  const double width = bounds().size.width;
  const double curve = KLTimeRibbon::curveWidth();
  ui::Size text = ui::TextMetrics::ceil(timeLabel_->sizeThatFits({0, 0}));
  text.height = std::max(text.height, 0.0);
  // A text longer than the picture leaves is cut, so the ribbon and its
  // curve stay on the picture.
  text.width = std::max(0.0, std::min(text.width, width - 12 - curve));
  const double labelX = isRTL_ ? 10 : width - 10 - text.width;
  timeLabel_->setFrame({labelX, 4, text.width, text.height});
  const double ribbonLeft = isRTL_ ? 2 : labelX - curve;
  const double ribbonRight = isRTL_ ? labelX + text.width + curve : width - 2;
  // For a text of 80 on a phone 200 wide, left to right: the label starts at 110 and the ribbon
  // runs from 50 to 198. Right to left it mirrors: the label runs from 10 to 90 and the ribbon
  // from 2 to 150. Both ribbons are 148 wide.
  timeImageView_->setFrame({ribbonLeft, 2, ribbonRight - ribbonLeft, KLTimeRibbon::kHeight});
}

void KLRecordingImageView::setImage(std::shared_ptr<ui::Image> image) { contentImageView_->setImage(std::move(image)); }

void KLRecordingImageView::setDefaultImage() {
  setImage(KLImageHelper::getImageForKey("default_image_program_landscape"));
}

void KLRecordingImageView::setTime(const std::optional<std::string>& time) {
  if (time && !time->empty()) {
    timeLabel_->setText(*time);
    if (timeLabel_->isHidden()) {
      timeLabel_->setHidden(false);
      timeImageView_->setHidden(false);
    }
    // The ribbon's extent is worked out from the measured text, so a new time needs a layout pass
    // even when both views are already showing.
    setNeedsLayout();
    return;
  }
  timeLabel_->setHidden(true);
}

}  // namespace lumidor
