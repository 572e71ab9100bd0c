/*
 * Offers a centred message with a Retry button below it, hidden from construction until
 * showMessage supplies a text and an action. A tap hides the view and runs the stored action,
 * which may call showMessage again.
 */
#include "shell/controls/KLLoadFailureView.h"

#include <algorithm>
#include <utility>

#include "core/KLThemeManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "shell/KLShellText.h"

namespace lumidor {

namespace ui = platform::ui;

KLLoadFailureView::KLLoadFailureView(ui::Rect frame) : ui::View(frame) {
  auto& theme = KLThemeManager::sharedInstance();
  setBackgroundColor(ui::Color::clearColor());
  setAccessibilityIdentifier("load failure");
  messageLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 400, 75});
  messageLabel_->setFont(theme.fontWithFontSize(2, 0));
  messageLabel_->setTextColor(theme.colorText());
  messageLabel_->setTextAlignment(ui::TextAlignment::center);
  messageLabel_->setNumberOfLines(3);
  addSubview(messageLabel_);
  retryButton_ = makeRetryButton();
  retryButton_->addTarget(
      this,
      [this](ui::Control&, const ui::Event*) {
        // Hidden before the action runs: if the action fails at once and shows a new message,
        // hiding afterwards would make that message vanish.
        setHidden(true);
        // Kept for the call: the action may show this view again.
        auto retry = retry_;
        // With an empty action, Retry only hides the view.
        if (retry) retry();
      },
      ui::ControlEventTouchUpInside);
  addSubview(retryButton_);
  setHidden(true);
}

std::shared_ptr<KLLoadFailureView> KLLoadFailureView::make(ui::Rect frame) {
  return std::make_shared<KLLoadFailureView>(frame);
}

// The button comes without a target; the caller adds its own.
std::shared_ptr<ui::Button> KLLoadFailureView::makeRetryButton() {
  auto& theme = KLThemeManager::sharedInstance();
  auto button = std::make_shared<ui::Button>(ui::ButtonType::system, ui::Rect{0, 0, 160, 40});
  button->setTitle(shellText("RAZIV_RETRY"), ui::ControlStateNormal);
  button->setTitleColor(theme.colorText(), ui::ControlStateNormal);
  button->titleLabel()->setFont(theme.fontWithFontSize(2, 0));
  button->layer()->setBorderWidth(1);
  button->layer()->setBorderColor(theme.colorText());
  button->layer()->setCornerRadius(4);
  return button;
}

void KLLoadFailureView::showMessage(const std::string& text, std::function<void()> retry) {
  retry_ = std::move(retry);
  messageLabel_->setText(text);
  setHidden(false);
  // shared_from_this needs the view to be owned by a shared_ptr, as one from make is.
  if (auto parent = superview()) parent->bringSubviewToFront(shared_from_this());
  setNeedsLayout();
  // Lays out at once, so the frames are right when the view appears.
  layoutIfNeeded();
}

void KLLoadFailureView::layoutSubviews() {
  ui::View::layoutSubviews();
  // Centred in the view, Retry under the text.
  const ui::Size size = bounds().size;
  // Leaves 20 on each side up to a limit of 400: a view 360 wide gives 320, and one 1000 wide
  // gives 400.
  const double width = std::min(400.0, std::max(0.0, size.width - 40));
  const double height = 75, gap = 10, button = 40;
  // The block is 75 + 10 + 40 = 125 high, so in a height of 600 it starts at 237.5. In a view
  // lower than 125 it starts at 0 and runs past the bottom.
  const double top = std::max(0.0, (size.height - height - gap - button) / 2);
  messageLabel_->setFrame({(size.width - width) / 2, top, width, height});
  retryButton_->setFrame({size.width / 2 - 80, top + height + gap, 160, button});
}

}  // namespace lumidor
