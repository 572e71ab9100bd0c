/*
 * Turns a list of options into a column of buttons inside a scroll view and carries a press back
 * to the delegate. Both a new list and a changed frame throw the old buttons away and build a
 * fresh set, followed by a second pass that lines up the icons once the widest is known. A button
 * remembers just its index, as a tag, so a press is looked up in the list held at that moment. The
 * list and the buttons must therefore change together, as setContentOptions does.
 */
#include "details/KLContentOptionsActionMenu.h"

#include <algorithm>

#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

// During construction the virtual optionsFrame() resolves to this class's own version, so the
// options view first fills the whole bounds. A subclass's override takes effect at the first
// layout pass, which sees a different frame and rebuilds the buttons.
KLContentOptionsActionMenu::KLContentOptionsActionMenu(ui::Rect frame) : View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  optionsView_ = std::make_shared<ui::ScrollView>(optionsFrame());
  optionsView_->setBackgroundColor(ui::Color::clearColor());
  optionsView_->setBounces(true);
  optionsView_->setAlwaysBounceVertical(true);
  optionsView_->setAccessibilityLabel("content options");
  addSubview(optionsView_);
}

ui::Rect KLContentOptionsActionMenu::optionsFrame() const { return bounds(); }

void KLContentOptionsActionMenu::layoutSubviews() {
  View::layoutSubviews();
  const ui::Rect frame = optionsFrame();
  // Buttons take their width from the options view when they are built, so a new frame needs a
  // rebuild. An unchanged frame returns here, which keeps ordinary layout passes from replacing
  // the buttons.
  if (optionsView_->frame() == frame) return;
  optionsView_->setFrame(frame);
  generateContentButtons();
}

void KLContentOptionsActionMenu::setContentOptions(KLContentOptions contentOptions) {
  contentOptions_ = std::move(contentOptions);
  generateContentButtons();
}

namespace {
double rowHeightOfOptions() { return Pavkit::isPad() ? 30.0 : 20.0; }
}  // namespace

double KLContentOptionsActionMenu::heightForOptions(std::size_t count) {
  // Each row has its spacing above it, and one more spacing closes the column. Three options need
  // 3 * (10 + 30) + 10 = 130 on a pad and 3 * (10 + 20) + 10 = 100 elsewhere; zero options still
  // give 10.
  return static_cast<double>(count) * (kSpacing + rowHeightOfOptions()) + kSpacing;
}

void KLContentOptionsActionMenu::generateContentButtons() {
  // Walks a copy of the subviews, because removing a view changes the list it came from.
  for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(optionsView_->subviews())) {
    subview->removeFromSuperview();
  }
  auto& theme = KLThemeManager::sharedInstance();
  const bool rtl = Pavkit::isRTL();
  const double rowHeight = rowHeightOfOptions();
  const double width = optionsView_->bounds().size.width;
  const auto font = theme.fontWithFontSize(1, 0);
  double y = 0;
  ui::Size maxSize;
  // The buttons belong to the menu and hold this handler, so a strong pointer here would keep the
  // menu alive in a cycle. shared_from_this() also means the menu must already be owned by a
  // shared_ptr when options are set.
  std::weak_ptr<KLContentOptionsActionMenu> weak =
      std::static_pointer_cast<KLContentOptionsActionMenu>(shared_from_this());
  for (std::size_t i = 0; i < contentOptions_.size(); ++i) {
    const auto& option = contentOptions_[i];
    y += kSpacing;
    // A null option or one without an icon still gets a row, so that tags keep matching list
    // positions.
    auto image = option && option->icon() ? KLImageHelper::getImageForKey(*option->icon()) : nullptr;
    if (image && image->size().width > maxSize.width) maxSize = image->size();
    auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{0, y, width, rowHeight});
    button->setImage(image, ui::ControlStateNormal);
    button->imageView()->setContentMode(ui::ContentMode::scaleAspectFit);
    button->setTitle(option ? option->title() : std::nullopt, ui::ControlStateNormal);
    button->titleLabel()->setFont(font);
    // A title wider than its row (a longer translation, the operator's wider
    // face) shrinks rather than loses its end.
    button->titleLabel()->setNumberOfLines(1);
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->titleLabel()->setMinimumScaleFactor(0.7);
    if (option && option->enabled()) {
      button->setTitleColor(theme.colorText(), ui::ControlStateNormal);
      button->addTarget(
          this,
          [weak](ui::Control& sender, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            self->didSelectOption(std::static_pointer_cast<ui::Button>(sender.shared_from_this()));
          },
          ui::ControlEventTouchUpInside);
    } else {
      button->setTitleColor(theme.colorTextDisabled(), ui::ControlStateNormal);
      button->imageView()->setAlpha(0.5);
      button->setEnabled(false);
    }
    if (rtl) {
      // The icons stand at the leading (right) edge in one column, each
      // title before its icon; with the image first they followed the
      // titles' ragged starts.
      button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::right);
      button->setSemanticContentAttribute(ui::SemanticContentAttribute::forceRightToLeft);
      button->setTitleEdgeInsets({0, 0, 0, 10.0});
    } else {
      button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::left);
      // The gap between icon and title follows the row height: 30 - 14 = 16 on a pad, 20 - 14 = 6
      // elsewhere.
      button->setTitleEdgeInsets({0, rowHeight - 14.0, 0, 0});
    }
    button->setTag(kFirstTag + static_cast<int>(i));
    if (option && option->title()) button->setAccessibilityLabel(*option->title());
    optionsView_->addSubview(button);
    y += rowHeight;
  }
  optionsView_->setContentSize({optionsView_->bounds().size.width, y});
  // Has to follow the loop, since maxSize is final only after the last icon has been measured.
  p_centerButtonIconsInSuperView(*optionsView_, maxSize);
}

void KLContentOptionsActionMenu::p_centerButtonIconsInSuperView(const ui::View& view, ui::Size maxSize) {
  const bool rtl = Pavkit::isRTL();
  for (const auto& subview : view.subviews()) {
    auto button = std::dynamic_pointer_cast<ui::Button>(subview);
    if (!button) continue;
    const auto image = button->imageForState(ui::ControlStateNormal);
    // A button without an image counts as width 0, so its title moves by the full width of the
    // widest icon.
    const double width = image ? image->size().width : 0;
    if (width >= maxSize.width) continue;
    const double d = maxSize.width - width;
    auto imageInsets = button->imageEdgeInsets();
    auto titleInsets = button->titleEdgeInsets();
    if (rtl) {
      // With a widest icon of 24, one of 16 gives d = 8: the icon moves 4, putting its centre at 4
      // + 8 = 12, and the title moves 8, to start where the widest icon's title does. The amounts
      // are added to the insets already set.
      imageInsets.right += d / 2;
      titleInsets.right += d;
    } else {
      imageInsets.left += d / 2;
      titleInsets.left += d;
    }
    button->setImageEdgeInsets(imageInsets);
    button->setTitleEdgeInsets(titleInsets);
  }
}

void KLContentOptionsActionMenu::didSelectOption(const std::shared_ptr<ui::Button>& sender) {
  if (!sender) return;
  const long index = static_cast<long>(sender->tag()) - kFirstTag;
  // A tag that no longer fits the current list is ignored.
  if (index < 0 || static_cast<std::size_t>(index) >= contentOptions_.size()) return;
  const auto& option = contentOptions_[static_cast<std::size_t>(index)];
  auto delegate = delegate_.lock();
  if (!option || !option->selectorString() || !delegate) return;
  if (delegate->respondsToOptionHandler(*option->selectorString())) {
    delegate->performOptionHandler(*option->selectorString(), sender);
  }
}

}  // namespace lumidor
