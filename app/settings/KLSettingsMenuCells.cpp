/*
 * Draws the settings menu: one cell class for its rows and one view class for its section headers.
 * Both create their subviews once in the constructor, take their content through a setter that can
 * be called again on reuse, and compute frames by hand in layoutSubviews. Positions are worked out
 * from the leading edge and then passed through one mirroring helper, so the same arithmetic
 * serves both writing directions. Selection shows as a small dot that both classes get from a
 * shared function and then hide or reveal.
 */
#include "settings/KLSettingsMenuCells.h"

#include <cmath>

#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "settings/KLSignInSupport.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

// Side of the square dot in points. Both layouts also use it to centre the dot, so a change here
// moves and resizes it together.
constexpr double kSettingsMenuDot = 6;

// A radius of half the side makes the square a circle: 6 / 2 = 3. The dot starts hidden, so a view
// that has not been told its selection shows none.
std::shared_ptr<ui::View> makeSettingsMenuDot(std::optional<ui::Color> color) {
  auto dot = std::make_shared<ui::View>(ui::Rect(0, 0, kSettingsMenuDot, kSettingsMenuDot));
  dot->layer()->setCornerRadius(std::ceil(kSettingsMenuDot / 2));
  dot->setBackgroundColor(color);
  dot->setHidden(true);
  return dot;
}

// A frame laid out from the leading edge, mirrored in right-to-left.
ui::Rect settingsMenuLeading(ui::Rect frame, double width) { return leadingFrame(frame, width); }

}  // namespace

KLSettingsMenuItemTableViewCell::KLSettingsMenuItemTableViewCell()
    : TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kReuseIdentifier)) {
  auto& theme = KLThemeManager::sharedInstance();
  itemLabel_ = std::make_shared<ui::Label>();
  itemLabel_->setFont(theme.fontWithFontSize(1, 0));
  itemLabel_->setTextColor(theme.colorTextDisabled());
  itemLabel_->setTextAlignment(leadingAlignment());
  itemSelectorView_ = makeSettingsMenuDot(theme.colorText());
  separatorView_ = std::make_shared<ui::View>();
  separatorView_->setBackgroundColor(theme.colorSeparator());
  // The separator goes in before the dot, so the dot is drawn on top where they overlap.
  contentView()->addSubview(separatorView_);
  contentView()->addSubview(itemSelectorView_);
  contentView()->addSubview(itemLabel_);
  // The system highlight is switched off and the selected background is clear, leaving the dot as
  // the sign of selection.
  setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  auto clear = std::make_shared<ui::View>();
  clear->setBackgroundColor(ui::Color::clearColor());
  setSelectedBackgroundView(clear);
  const bool pad = pavkit::Pavkit::isPad();
  // layoutSubviews reads the constants of these two constraints and sets the frames itself.
  // Changing a constant therefore moves the view at the next layout pass.
  separatorViewLeadingSpaceConstraint_ = ui::LayoutConstraint::constraintWithItem(
      separatorView_, ui::LayoutAttribute::leading, ui::LayoutRelation::equal, contentView(),
      ui::LayoutAttribute::leading, 1, pad ? 28 : 21);
  selectorViewLeadingSpaceConstraint_ = ui::LayoutConstraint::constraintWithItem(
      itemSelectorView_, ui::LayoutAttribute::leading, ui::LayoutRelation::equal, contentView(),
      ui::LayoutAttribute::leading, 1, pad ? 28 : 20);
}

void KLSettingsMenuItemTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const ui::Rect bounds = contentView()->bounds();
  const double w = bounds.size.width;
  const double h = bounds.size.height;
  const double separatorX = separatorViewLeadingSpaceConstraint_->constant();
  const double dotX = selectorViewLeadingSpaceConstraint_->constant();
  separatorView_->setFrame(settingsMenuLeading(ui::Rect(separatorX, 0, 1, h), w));
  // Half the dot is subtracted to centre it on dotX, and 0.5 more reaches the middle of the
  // one-point line. On a pad that is 28 - 3 + 0.5 = 25.5, so the dot spans 25.5 to 31.5 around a
  // separator at 28 to 29.
  itemSelectorView_->setFrame(settingsMenuLeading(ui::Rect(dotX - kSettingsMenuDot / 2 + 0.5, (h - kSettingsMenuDot) / 2, kSettingsMenuDot, kSettingsMenuDot), w));
  const double labelX = separatorX + 12;
  // Leaves 8 points free at the trailing edge. With labelX 40 and a width of 300 the label gets
  // 252; the max keeps the width from going negative in a very narrow cell.
  itemLabel_->setFrame(settingsMenuLeading(ui::Rect(labelX, 0, std::max(0.0, w - labelX - 8), h), w));
}

// A null sub-item clears both texts, so a reused cell doesn't keep those of its previous row.
void KLSettingsMenuItemTableViewCell::setSubItem(const KLSettingsMenuSubItemPtr& subItem) {
  itemLabel_->setText(subItem ? subItem->title() : std::string());
  setAccessibilityLabel(subItem ? subItem->title() : std::string());
}

// Only the base class receives the animated flag; the dot appears or disappears at once.
void KLSettingsMenuItemTableViewCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  itemSelectorView_->setHidden(!selected);
}

KLSettingsMenuHeaderView::KLSettingsMenuHeaderView() : TableViewHeaderFooterView(std::string(kReuseIdentifier)) {
  auto& theme = KLThemeManager::sharedInstance();
  itemImageView_ = std::make_shared<ui::ImageView>();
  itemImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  itemLabel_ = std::make_shared<ui::Label>();
  itemLabel_->setFont(theme.fontWithFontSize(1, 4));
  itemLabel_->setTextColor(theme.colorText());
  itemLabel_->setTextAlignment(leadingAlignment());
  itemSelectorView_ = makeSettingsMenuDot(theme.colorProgress());
  auto clear = std::make_shared<ui::View>();
  clear->setBackgroundColor(ui::Color::clearColor());
  setBackgroundView(clear);
  contentView()->addSubview(itemImageView_);
  contentView()->addSubview(itemSelectorView_);
  contentView()->addSubview(itemLabel_);
}

void KLSettingsMenuHeaderView::layoutSubviews() {
  TableViewHeaderFooterView::layoutSubviews();
  const ui::Rect bounds = contentView()->bounds();
  const double w = bounds.size.width;
  const double h = bounds.size.height;
  const bool pad = pavkit::Pavkit::isPad();
  const double icon = pad ? 24 : 16;
  const double iconX = pad ? 16 : 12;
  itemImageView_->setFrame(settingsMenuLeading(ui::Rect(iconX, (h - icon) / 2, icon, icon), w));
  // Centres the dot under the icon, one point above the bottom edge. On a pad the icon's middle is
  // 16 + 12 = 28, elsewhere 12 + 8 = 20, the same values as the row cell's dot constants, so the
  // dots of headers and rows line up to within half a point.
  itemSelectorView_->setFrame(settingsMenuLeading(ui::Rect(iconX + icon / 2 - kSettingsMenuDot / 2, h - kSettingsMenuDot - 1, kSettingsMenuDot, kSettingsMenuDot), w));
  const double labelX = iconX + icon + 10;
  itemLabel_->setFrame(settingsMenuLeading(ui::Rect(labelX, 0, std::max(0.0, w - labelX - 8), h), w));
}

// The selection is passed in with the item, so the caller has to call this again when the selected
// section changes. A null item or a type without an icon removes the image left from earlier use.
void KLSettingsMenuHeaderView::setMenuItem(const KLSettingsMenuItemPtr& menuItem, bool selected) {
  itemLabel_->setText(menuItem ? menuItem->title() : std::string());
  const std::string icon = menuItem ? KLSettingsMenuItem::iconForType(menuItem->type()) : std::string();
  itemImageView_->setImage(icon.empty() ? nullptr : KLImageHelper::getImageForKey(icon));
  itemSelectorView_->setHidden(!selected);
}

}  // namespace lumidor
