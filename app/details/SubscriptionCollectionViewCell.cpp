/*
 * Draws one tile: a poster, a title under it, a thin separator and, over the poster, a badge for
 * an active subscription. Tiles are reused, so configure and configureEmpty both clear the old
 * badge and then set picture and texts anew, whatever the tile showed before. The badge has no
 * field of its own: it is a tagged subview of the poster, and layout, counting and removal find it
 * by that tag. The badge's caption and the placeholder picture are looked up on first use and kept
 * by the tile.
 */
#include "details/SubscriptionCollectionViewCell.h"

#include <algorithm>

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLProgramImageWithTimeView.h"

namespace lumidor {

namespace ui = platform::ui;

SubscriptionCollectionViewCell::SubscriptionCollectionViewCell() : SubscriptionCollectionViewCell(ui::Rect()) {}

// The prototype's layout: the poster over the title, the separator along
// the right edge.
SubscriptionCollectionViewCell::SubscriptionCollectionViewCell(ui::Rect frame) : ui::CollectionViewCell(frame) {
  imageView_ = std::make_shared<ui::ImageView>();
  imageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  // Aspect fill may scale the picture beyond the frame; clipping cuts off what would cover the
  // title.
  imageView_->setClipsToBounds(true);
  title_ = std::make_shared<ui::Label>();
  title_->setNumberOfLines(2);
  title_->setTextAlignment(ui::TextAlignment::center);
  rightSeparatorView_ = std::make_shared<ui::View>();
  for (const std::shared_ptr<ui::View>& v : {std::shared_ptr<ui::View>(imageView_), std::shared_ptr<ui::View>(title_),
                                             rightSeparatorView_}) {
    contentView()->addSubview(v);
  }
  // Styles the three views, so it has to come after they are made: awakeFromNib dereferences them
  // without a check.
  awakeFromNib();
}

void SubscriptionCollectionViewCell::awakeFromNib() {
  imageView_->layer()->setBorderWidth(3);
  imageView_->layer()->setBorderColor(ui::Color::darkGrayColor());
  auto& theme = KLThemeManager::sharedInstance();
  title_->setFont(theme.fontWithFontSize(2, 3));
  title_->setTextColor(theme.colorText());
  rightSeparatorView_->setBackgroundColor(theme.colorSeparator());
  // Right to left the tile's layout is mirrored, badge included; its
  // picture and texts are not (a mirrored title cannot be read).
}

void SubscriptionCollectionViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const auto size = contentView()->bounds().size;
  const double inset = 8;
  const double titleHeight = 40;
  // In a tile 200 high the poster starts at 8 and is 200 - 40 - 8 = 152 high, so it ends at 160,
  // where the title begins. The max stops the height going negative in a tile lower than 48, such
  // as one built with an empty frame.
  imageView_->setFrame(ui::Rect(inset, inset, size.width - 2 * inset, std::max(0.0, size.height - titleHeight - inset)));
  title_->setFrame(ui::Rect(inset, size.height - titleHeight, size.width - 2 * inset, titleHeight));
  // The trailing edge: the left one right to left.
  const bool rtl = pavkit::Pavkit::isRTL();
  rightSeparatorView_->setFrame(ui::Rect(rtl ? 0 : size.width - 1, inset, 1, size.height - 2 * inset));
  // Runs after the poster has its new frame, since the badge is placed by the poster's width. The
  // badge keeps the width addBadge gave it: 50 wide on a poster of 84 it moves to x = 34, or to 0
  // right to left.
  for (const auto& badge : imageView_->subviews()) {
    if (badge->tag() != kBadgeTag) continue;
    const double w = badge->frame().size.width;
    badge->setFrame(ui::Rect(rtl ? 0 : imageView_->bounds().size.width - w, 3, w, 25));
  }
}

// Looked up once per tile; the reference points into caption_ and is valid as long as the tile is.
const std::string& SubscriptionCollectionViewCell::caption() {
  if (!caption_) {
    caption_ = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_SUBSCRIPTION_ACTIVE_TEXT", std::nullopt);
  }
  return *caption_;
}

const std::shared_ptr<ui::Image>& SubscriptionCollectionViewCell::defaultImage() {
  // The flag, not the pointer, records that the lookup was made, so a null picture is remembered
  // too and not asked for again.
  if (!defaultImageMade_) {
    defaultImage_ = KLImageHelper::getImageForKey("defaultImagePromotion");
    defaultImageMade_ = true;
  }
  return defaultImage_;
}

void SubscriptionCollectionViewCell::configure(const SubscriptionPtr& subscription) {
  subscription_ = subscription;
  title_->setText(subscription ? subscription->title().value_or("") : "");
  setAccessibilityLabel(subscription ? subscription->title().value_or("") : "");
  // A reused tile never keeps the badge of what it showed before.
  removeBadges();
  // Must follow removeBadges, or a reused tile would lose the badge it has just been given.
  if (subscription && subscription->isActive()) addBadge();
  KLImageHelper::loadImage(subscription ? subscription->poster() : std::nullopt, imageView_, 4);
}

// With subscription_ cleared, the grid's tap handler finds nothing to open and ignores the tile.
void SubscriptionCollectionViewCell::configureEmpty() {
  // A reused tile must not open what it showed before.
  subscription_.reset();
  removeBadges();
  imageView_->setImage(defaultImage());
  title_->setText("");
  setAccessibilityLabel("");
}

std::size_t SubscriptionCollectionViewCell::badgeCount() const {
  const auto& views = imageView_->subviews();
  return static_cast<std::size_t>(
      std::count_if(views.begin(), views.end(), [](const auto& v) { return v->tag() == kBadgeTag; }));
}

void SubscriptionCollectionViewCell::addBadge() {
  // Half the tile, or as wide as its caption needs to read whole.
  const double tileWidth = frame().size.width;
  // On a tile 100 wide, a caption needing 30 gives a badge of 50, one needing 70 gives 70, and one
  // needing 130 is held to 100.
  const double width =
      std::min(tileWidth, std::max(tileWidth / 2, KLProgramImageWithTimeView::widthFittingCaption(caption())));
  auto badge = std::make_shared<KLProgramImageWithTimeView>(ui::Rect(0, 0, width, 25), false);
  badge->setTag(kBadgeTag);
  badge->addImage(defaultImage(), caption());
  imageView_->addSubview(badge);
  // The two constraints below tie the badge's trailing edge to the poster's and its top 3 points
  // down. The frame set after them states the same place directly, and layoutSubviews works it out
  // again when the tile is laid out.
  badge->setTranslatesAutoresizingMaskIntoConstraints(false);
  imageView_->addConstraint(ui::LayoutConstraint::constraintWithItem(
      badge, ui::LayoutAttribute::trailing, ui::LayoutRelation::equal, imageView_, ui::LayoutAttribute::trailing, 1, 0));
  imageView_->addConstraint(ui::LayoutConstraint::constraintWithItem(
      badge, ui::LayoutAttribute::top, ui::LayoutRelation::equal, imageView_, ui::LayoutAttribute::top, 1, 3));
  // Its trailing corner: the left one right to left.
  badge->setFrame(ui::Rect(pavkit::Pavkit::isRTL() ? 0 : imageView_->bounds().size.width - width, 3, width, 25));
}

void SubscriptionCollectionViewCell::removeBadges() {
  // A copy of the list: removeFromSuperview changes the poster's subviews, which must not happen
  // to the list being walked.
  auto views = imageView_->subviews();
  for (const auto& v : views) {
    if (v->tag() == kBadgeTag) v->removeFromSuperview();
  }
}

}  // namespace lumidor
