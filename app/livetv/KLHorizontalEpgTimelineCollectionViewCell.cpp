/*
 * Builds an hour cell of the guide's timeline in code and keeps its views in step with its size
 * and state. The constructor creates the subviews and then runs awakeFromNib itself, which colours
 * them; frames are left to layoutSubviews, so the cell may be resized freely. Text arrives
 * separately through setTime, as a cell is reused for different hours. Selection and highlight
 * both work by showing or hiding the same pair of guide lines.
 */
#include "livetv/KLHorizontalEpgTimelineCollectionViewCell.h"

#include <algorithm>

#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "livetv/KLEpgGridGeometry.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace lumidor {

namespace ui = platform::ui;

KLHorizontalEpgTimelineCollectionViewCell::KLHorizontalEpgTimelineCollectionViewCell()
    : KLHorizontalEpgTimelineCollectionViewCell(ui::Rect()) {}

KLHorizontalEpgTimelineCollectionViewCell::KLHorizontalEpgTimelineCollectionViewCell(ui::Rect frame)
    : CollectionViewCell(frame) {
  // The cell's layout (its nib's role): the time in the middle of the part
  // above the now bubble, the separator down the leading edge, the guide
  // lines on both edges.
  leftSeparatorView = std::make_shared<ui::View>();
  timeLabel = std::make_shared<ui::Label>();
  leftGuideView = std::make_shared<ui::View>();
  rightGuideView = std::make_shared<ui::View>();
  for (const auto& view : {leftSeparatorView, std::static_pointer_cast<ui::View>(timeLabel), leftGuideView, rightGuideView})
    contentView()->addSubview(view);
  // Called by hand because the views are made here; it styles them at once, so all four must exist
  // by this point.
  awakeFromNib();
}

void KLHorizontalEpgTimelineCollectionViewCell::awakeFromNib() {
  CollectionViewCell::awakeFromNib();
  auto& theme = KLThemeManager::sharedInstance();
  // The cell's views take no touches themselves; picking an hour is handled by the collection view
  // and its controller.
  setUserInteractionEnabled(false);
  contentView()->setFrame(bounds());
  contentView()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  leftSeparatorView->setBackgroundColor(ui::Color::clearColor());
  const ui::Color separator = theme.colorSeparator().value_or(ui::Color::grayColor());
  auto gradient = ui::GradientLayer::layer();
  // The line fades downwards: full colour at the top, half its alpha at 70% of the height, clear
  // at the bottom. A separator of alpha 0.8 passes through 0.4.
  gradient->setColors({separator, separator.colorWithAlphaComponent(separator.alpha * 0.5), ui::Color::clearColor()});
  gradient->setLocations({0, 0.7, 1});
  leftSeparatorView->layer()->insertSublayerAtIndex(gradient, 0);
  timeLabel->setFont(theme.fontWithFontSize(2, 0));
  timeLabel->setTextColor(theme.colorText());
  timeLabel->setTextAlignment(ui::TextAlignment::natural);
  for (const auto& guide : {leftGuideView, rightGuideView}) {
    guide->setBackgroundColor(theme.colorEpgTimeframeBorderLight());
    guide->setHidden(true);
  }
  auto selected = std::make_shared<ui::View>(bounds());
  selected->setBackgroundColor(theme.colorEpgTimeframeBackground());
  setSelectedBackgroundView(selected);
}

void KLHorizontalEpgTimelineCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const ui::Size size = contentView()->bounds().size;
  leftSeparatorView->setFrame({0, 0, 1, size.height});
  // Layers are not resized along with their view, so the gradient added in awakeFromNib gets its
  // frame here; without this it would keep an empty one and not show.
  for (const auto& sublayer : leftSeparatorView->layer()->sublayers()) sublayer->setFrame({0, 0, 1, size.height});
  // The label ends where the now bubble begins, or at the cell's bottom if the cell is shorter
  // than that.
  const double labelHeight =
      std::min(size.height, static_cast<double>(KLEpgGridGeometry::timeBubbleTop(pavkit::Pavkit::isPad())));
  // From the hour's start: its leading edge (the right one, right to left).
  timeLabel->setFrame({8, 0, std::max(0.0, size.width - 16), labelHeight});
  leftGuideView->setFrame({0, 0, 1, size.height});
  rightGuideView->setFrame({std::max(0.0, size.width - 1), 0, 1, size.height});
  if (selectedBackgroundView()) selectedBackgroundView()->setFrame(bounds());
}

// No value leaves a reused cell's text and separator as they were; an empty string clears the text
// and hides the separator, and a later hour brings it back.
void KLHorizontalEpgTimelineCollectionViewCell::setTime(const std::optional<std::string>& time) {
  if (!time) return;
  timeLabel->setText(time->empty() ? "" : Util::sharedUtil().localizedHoursMinutes(*time));
  leftSeparatorView->setHidden(time->empty());
}

void KLHorizontalEpgTimelineCollectionViewCell::setSelected(bool selected) {
  CollectionViewCell::setSelected(selected);
  leftGuideView->setHidden(!selected);
  rightGuideView->setHidden(!selected);
}

void KLHorizontalEpgTimelineCollectionViewCell::setHighlighted(bool highlighted) {
  CollectionViewCell::setHighlighted(highlighted);
  leftGuideView->setHidden(!highlighted);
  rightGuideView->setHidden(!highlighted);
}

}  // namespace lumidor
