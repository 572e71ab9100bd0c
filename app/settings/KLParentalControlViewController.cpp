/*
 * Shows a PIN dialog and, once the PIN is accepted, reports that and closes. viewDidLoad builds
 * the panel, themes it and notes its resting top; the buttons then drive unlockParentalControl or
 * cancelParentalControl. An unlock passes from a delay on the main queue to a worker for the check
 * and back to handleUnlockResult, with checking_ barring a second one meanwhile. Two delegates
 * take part: the parental one hears the outcome, the base class's one does the dismissing. The
 * delayed blocks hold the screen weakly, so they do nothing to a screen that is gone.
 */
#include "settings/KLParentalControlViewController.h"

#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "settings/KLSignInSupport.h"
#include "shell/controls/KLCancelButton.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextField.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;

namespace {

// The function name given to the logger, by handleUnlockResult too, so both failure messages
// appear under the unlock action.
constexpr const char* kParentalUnlockFunction = "-[KLParentalControlViewController unlockParentalControl]";
// The panel's top while typing with an on-screen keyboard: 130 above the pad's resting 200, 20
// above the 90 used otherwise.
constexpr double kParentalEditingTop = 70;
constexpr double kParentalCheckDelay = 0.5;
constexpr double kParentalCloseAfterUnlock = 1.0;
constexpr double kParentalCloseAfterCancel = 0.3;

}  // namespace

void KLParentalControlViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLParentalControlViewController>(
      {kNibName, std::string(kNibName) + "~iPhone"});
}

KLParentalControlViewController::KLParentalControlViewController() { setWithBackgroundImage(false); }

std::shared_ptr<KLParentalControlViewController> KLParentalControlViewController::self() {
  return std::static_pointer_cast<KLParentalControlViewController>(shared_from_this());
}

void KLParentalControlViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  // The original screen reports itself under the search screen's name.
  setScreenName("Search");
  // Comes before the theme, the text field's delegate and the saved top, which all use objects
  // made here.
  buildViews();
  applyTheme();
  parentalPinTextField_->setDelegate(self());
  // Read before viewDidAppear gives the field focus, so it holds the resting top (200 or 90) and
  // not the 70 used while typing.
  containerViewDefaultTopConstraintValue_ = containerViewTopConstraint_->constant();
}

// The nib's layout: a centred panel whose top the constraint holds; the
// title band (icon and title), the PIN field over a separator, the help
// band, then Cancel (leading) and Unlock (trailing).
void KLParentalControlViewController::buildViews() {
  auto root = view();
  const double width = root->bounds().size.width;
  const double height = root->bounds().size.height;
  const bool pad = pavkit::Pavkit::isPad();
  const double panelWidth = pad ? 520 : 400;
  const double top = pad ? 200 : 90;
  const double titleHeight = pad ? 60 : 40;
  const double fieldHeight = pad ? 50 : 36;
  const double helpHeight = pad ? 80 : 54;
  const double buttonHeight = pad ? 50 : 34;
  const double gap = pad ? 12 : 8;
  // The rows stacked, with 1 for the separator: 60 + 50 + 1 + 80 + 12 + 50 = 253 on a pad, 40 + 36
  // + 1 + 54 + 8 + 34 = 173 otherwise. A new row has to be counted here and in buttonsY.
  const double panelHeight = titleHeight + fieldHeight + 1 + helpHeight + gap + buttonHeight;

  // Centred by hand once, at (1024 - 520) / 2 = 252 in a pad root 1024 wide; the flexible side
  // margins keep it centred when the root's width changes.
  containerView_ = std::make_shared<ui::View>(ui::Rect((width - panelWidth) / 2, top, panelWidth, panelHeight));
  containerView_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin);
  root->addSubview(containerView_);
  containerViewTopConstraint_ = ui::LayoutConstraint::constraintWithItem(
      containerView_, ui::LayoutAttribute::top, ui::LayoutRelation::equal, root, ui::LayoutAttribute::top, 1, top);
  (void)height;

  // The frames are in the panel's coordinates, so leadingFrame gets the panel's width and not the
  // root's.
  auto place = [panelWidth](const std::shared_ptr<ui::View>& v, ui::Rect frame) {
    v->setFrame(leadingFrame(frame, panelWidth));
  };
  titleContainerView_ = std::make_shared<ui::View>();
  place(titleContainerView_, ui::Rect(0, 0, panelWidth, titleHeight + fieldHeight));
  // Leaves 8 above and below the icon, which is 44 on a pad and 24 otherwise. On a pad the title
  // then starts at 68, 12 past the icon, and is 440 wide, ending 12 short of the panel's edge.
  const double icon = titleHeight - 16;
  parentalImageView_ = std::make_shared<ui::ImageView>();
  place(parentalImageView_, ui::Rect(12, 8, icon, icon));
  parentalTitleLabel_ = std::make_shared<ui::Label>();
  place(parentalTitleLabel_, ui::Rect(24 + icon, 0, panelWidth - 36 - icon, titleHeight));
  parentalPinTextField_ = std::make_shared<KLTextField>();
  place(parentalPinTextField_, ui::Rect(12, titleHeight, panelWidth - 24, fieldHeight));
  separatorView_ = std::make_shared<ui::View>();
  place(separatorView_, ui::Rect(0, titleHeight + fieldHeight, panelWidth, 1));
  helpContainerView_ = std::make_shared<ui::View>();
  place(helpContainerView_, ui::Rect(0, titleHeight + fieldHeight + 1, panelWidth, helpHeight));
  parentalHelpLabel_ = std::make_shared<ui::Label>();
  parentalHelpLabel_->setNumberOfLines(0);
  place(parentalHelpLabel_, ui::Rect(12, titleHeight + fieldHeight + 1, panelWidth - 24, helpHeight));
  const double buttonsY = titleHeight + fieldHeight + 1 + helpHeight + gap;
  const double buttonWidth = (panelWidth - gap) / 2;
  cancelButton_ = std::make_shared<KLCancelButton>();
  place(cancelButton_, ui::Rect(0, buttonsY, buttonWidth, buttonHeight));
  unlockButton_ = std::make_shared<KLSaveButton>();
  place(unlockButton_, ui::Rect(buttonWidth + gap, buttonsY, buttonWidth, buttonHeight));

  // This is also the drawing order: the two bands go in first, or they would cover the icon, the
  // texts and the field. The element type is spelled out because the members point to different
  // view classes.
  for (const std::shared_ptr<ui::View>& subview : std::initializer_list<std::shared_ptr<ui::View>>{
           titleContainerView_, helpContainerView_, parentalImageView_, parentalTitleLabel_, parentalPinTextField_,
           separatorView_, parentalHelpLabel_, cancelButton_, unlockButton_}) {
    containerView_->addSubview(subview);
  }

  // The screen owns the buttons that keep these handlers; a strong capture would close a cycle and
  // keep the screen alive.
  std::weak_ptr<KLParentalControlViewController> weak = self();
  unlockButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto screen = weak.lock()) screen->unlockParentalControl(); },
      ui::ControlEventTouchUpInside);
  cancelButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto screen = weak.lock()) screen->cancelParentalControl(); },
      ui::ControlEventTouchUpInside);
}

void KLParentalControlViewController::applyTheme() {
  auto& theme = KLThemeManager::sharedInstance();
  titleContainerView_->setBackgroundColor(theme.colorBackgroundTransparentLight());
  helpContainerView_->setBackgroundColor(theme.colorBackgroundTransparentLight());
  parentalImageView_->setImage(KLImageHelper::getImageForKey("parentalLockScreenIcon"));
  parentalImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  parentalTitleLabel_->setFont(theme.fontWithFontSize(3, 0));
  parentalTitleLabel_->setTextColor(theme.colorText());
  parentalTitleLabel_->setTextAlignment(leadingAlignment());
  parentalTitleLabel_->setText(localized("RAZIV_PARENTAL_LOCK_TITLE"));
  parentalPinTextField_->setFont(theme.fontWithFontSize(3, 0));
  parentalPinTextField_->setTextColor(theme.colorText());
  parentalPinTextField_->setKeyboardType(ui::KeyboardType::numbersAndPunctuation);
  parentalPinTextField_->setReturnKeyType(ui::ReturnKeyType::next);
  parentalPinTextField_->setTextAlignment(ui::TextAlignment::natural);
  // A PIN never shows on screen.
  parentalPinTextField_->setSecureTextEntry(true);
  const std::string placeholder = localized("RAZIV_PARENTAL_LOCK_PIN");
  parentalPinTextField_->updatePlaceHolder(placeholder);
  parentalPinTextField_->setAccessibilityLabel(placeholder);
  parentalHelpLabel_->setFont(theme.fontWithFontSize(2, 0));
  parentalHelpLabel_->setTextColor(theme.colorText());
  parentalHelpLabel_->setTextAlignment(leadingAlignment());
  parentalHelpLabel_->setText(localized("RAZIV_PARENTAL_LOCK_HELP_TEXT"));
  const std::string unlock = localized("RAZIV_PARENTAL_LOCK_UNLOCK_BUTTON");
  unlockButton_->setTitle(unlock, ui::ControlStateNormal);
  unlockButton_->setAccessibilityLabel(unlock);
  const std::string cancel = localized("RAZIV_CANCEL");
  cancelButton_->setTitle(cancel, ui::ControlStateNormal);
  cancelButton_->setAccessibilityLabel(cancel);
  separatorView_->setBackgroundColor(theme.colorSeparator());
}

void KLParentalControlViewController::viewDidAppear(bool animated) {
  KLBaseViewController::viewDidAppear(animated);
  // Taking focus also runs textFieldDidBeginEditing, which lifts the panel when there is an
  // on-screen keyboard.
  parentalPinTextField_->becomeFirstResponder();
}

void KLParentalControlViewController::unlockParentalControl() {
  if (checking_) return;
  const std::string pin = parentalPinTextField_->text();
  if (pin.empty()) {
    KLLogger::log(3, kParentalUnlockFunction, __LINE__, "Missing parental pin!");
    Util::showLoaderWithError(localized("RAZIV_PARENTAL_LOCK_NO_PIN_ENTERED"));
    return;
  }
  // Set before the delay, so a second tap within the 0.5 s is dropped too. The empty PIN returns
  // earlier and leaves Unlock usable.
  checking_ = true;
  // Ends the field's editing, which returns the panel to its resting top through
  // textFieldDidEndEditing; the PIN was copied before that.
  view()->endEditing(true);
  std::weak_ptr<KLParentalControlViewController> weak = self();
  dispatch::after(kParentalCheckDelay, dispatch::main(), [weak, pin] {
    // A screen that went away during the delay gets no loader and no check.
    if (!weak.lock()) return;
    Util::showLoaderBlocking(true, true);
    // The check asks the middleware and waits for it: off the main thread.
    dispatch::global()->async([weak, pin] {
      // Without a current user no PIN is checked: unlocked is false and error stays null.
      auto user = KLUserManager::sharedInstance().getCurrentUser();
      platform::base::ErrorPtr error;
      const bool unlocked = user && user->unlockParentalControlWithPin(pin, &error);
      dispatch::main()->async([weak, unlocked, error] {
        if (auto screen = weak.lock()) {
          screen->handleUnlockResult(unlocked, error);
        } else {
          // The loader isn't tied to the screen, so it has to come down even when no screen is
          // left to show the result.
          Util::hideLoader();
        }
      });
    });
  });
}

void KLParentalControlViewController::handleUnlockResult(bool unlocked, const platform::base::ErrorPtr& error) {
  if (!unlocked) {
    KLLogger::log(3, kParentalUnlockFunction, __LINE__, "Could not get current user or unlock failed!");
    // Only the middleware's refusal blames the PIN; the PIN typed stays.
    Util::showLoaderWithError(KLUserManager::isPinRefusal(error) ? localized("RAZIV_PARENTAL_LOCK_ERROR")
                                                                 : error->localizedDescription());
    // Only a failure frees Unlock for another try. After a success checking_ stays set, so taps
    // during the 1 s before closing start no further check.
    checking_ = false;
    return;
  }
  Util::showLoaderCompleted(localized("RAZIV_PARENTAL_LOCK_UNLOCKED"));
  std::weak_ptr<KLParentalControlViewController> weak = self();
  dispatch::after(kParentalCloseAfterUnlock, dispatch::main(), [weak] {
    auto screen = weak.lock();
    if (!screen) return;
    // The parental delegate is told before the dismissal here, after it in cancelParentalControl.
    // It is held weakly and may not take the operation, hence both tests.
    auto delegate = screen->parentalDelegate();
    if (delegate && delegate->respondsTo(KLParentalControlViewControllerDelegate::Operation::parentalControlDidUnlock)) {
      delegate->parentalControlDidUnlock();
    }
    screen->closeParentalControl();
  });
}

void KLParentalControlViewController::cancelParentalControl() {
  view()->endEditing(true);
  std::weak_ptr<KLParentalControlViewController> weak = self();
  dispatch::after(kParentalCloseAfterCancel, dispatch::main(), [weak] {
    auto screen = weak.lock();
    if (!screen) return;
    // The local strong reference keeps the screen alive through the dismissal, so its parental
    // delegate can still be read afterwards.
    screen->closeParentalControl();
    auto delegate = screen->parentalDelegate();
    if (delegate && delegate->respondsTo(KLParentalControlViewControllerDelegate::Operation::parentalControlDidCancel)) {
      delegate->parentalControlDidCancel();
    }
  });
}

void KLParentalControlViewController::closeParentalControl() {
  // The base class's delegate, not parentalDelegate(). If it is gone or doesn't take
  // dismissViewController, nothing is dismissed.
  auto container = delegate();
  if (container && container->respondsTo(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    container->dismissViewController(self());
  }
}

bool KLParentalControlViewController::textFieldShouldReturn(ui::TextField& textField) {
  // Return only closes the keyboard; Unlock checks the PIN.
  textField.resignFirstResponder();
  return true;
}

// The content moves up to leave the on-screen keyboard its room; typed on a
// computer's keyboard there is none to leave, and the dialog stays put.
void KLParentalControlViewController::textFieldDidBeginEditing(ui::TextField&) {
  if (ui::Keyboard::isOnScreenKeyboardAvailable()) animateContainerTop(kParentalEditingTop);
}

void KLParentalControlViewController::textFieldDidEndEditing(ui::TextField&) {
  if (ui::Keyboard::isOnScreenKeyboardAvailable()) animateContainerTop(containerViewDefaultTopConstraintValue_);
}

void KLParentalControlViewController::animateContainerTop(double top) {
  // The constant and the frame are brought to the same top: the constant at once, the frame over
  // 0.3 s. Only y changes, so the panel keeps its centred x. The block holds the panel itself and
  // doesn't need the screen.
  containerViewTopConstraint_->setConstant(top);
  auto container = containerView_;
  ui::View::animateWithDuration(0.3, [container, top] {
    auto frame = container->frame();
    frame.origin.y = top;
    container->setFrame(frame);
  });
}

}  // namespace lumidor
