#pragma once
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLRoutedScreens.h"
#include "settings/KLParentalControlViewControllerDelegate.h"

namespace platform::ui {
class ImageView;
class Label;
class LayoutConstraint;
class View;
}  // namespace platform::ui

namespace lumidor {

class KLTextField;
class KLSaveButton;
class KLCancelButton;

// The screen on which the user types the parental PIN to open what the
// parental settings lock (a film category, a channel or programme in a
// player, an item on an options screen). Any base screen opens it with
// showParentalControlViewControllerWithParentalDelegate; a right PIN opens
// the current profile's lock for the configured time and tells the
// parental delegate, which reloads or resumes what was locked.
//
// Unlock: 0.5 s after the tap the loader comes up and the PIN is checked on
// a global queue; a right PIN shows the success text and 1 s later tells
// the delegate, then closes. Cancel closes 0.3 s after the tap, then tells
// the delegate. One check runs at a time: taps while a check is under way
// send nothing.
class KLParentalControlViewController : public KLBaseViewController,
                                        public KLParentalControlSetup,
                                        public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "KLParentalControlViewController";
  // The route makes the screen by these nib names.
  static void registerScreen();

  KLParentalControlViewController();

  std::shared_ptr<KLParentalControlViewControllerDelegate> parentalDelegate() const { return parentalDelegate_.lock(); }
  void setParentalDelegate(const std::shared_ptr<KLParentalControlViewControllerDelegate>& delegate) override {
    parentalDelegate_ = delegate;
  }

  const std::shared_ptr<platform::ui::View>& containerView() const { return containerView_; }
  const std::shared_ptr<platform::ui::View>& titleContainerView() const { return titleContainerView_; }
  const std::shared_ptr<platform::ui::View>& helpContainerView() const { return helpContainerView_; }
  const std::shared_ptr<platform::ui::ImageView>& parentalImageView() const { return parentalImageView_; }
  const std::shared_ptr<KLTextField>& parentalPinTextField() const { return parentalPinTextField_; }
  const std::shared_ptr<platform::ui::Label>& parentalTitleLabel() const { return parentalTitleLabel_; }
  const std::shared_ptr<platform::ui::Label>& parentalHelpLabel() const { return parentalHelpLabel_; }
  const std::shared_ptr<platform::ui::View>& separatorView() const { return separatorView_; }
  const std::shared_ptr<KLSaveButton>& unlockButton() const { return unlockButton_; }
  const std::shared_ptr<KLCancelButton>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<platform::ui::LayoutConstraint>& containerViewTopConstraint() const {
    return containerViewTopConstraint_;
  }
  double containerViewDefaultTopConstraintValue() const { return containerViewDefaultTopConstraintValue_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // The buttons' actions.
  void unlockParentalControl();
  void cancelParentalControl();
  // Asks the delegate (the root container) to dismiss this screen.
  void closeParentalControl();

  bool textFieldShouldReturn(platform::ui::TextField& textField) override;
  void textFieldDidBeginEditing(platform::ui::TextField& textField) override;
  void textFieldDidEndEditing(platform::ui::TextField& textField) override;

 private:
  void buildViews();
  void applyTheme();
  // Moves the content's top to the constraint's constant in 0.3 s.
  void animateContainerTop(double top);
  // `error`: why a PIN was not taken (a wrong PIN, or a check that got no verdict).
  void handleUnlockResult(bool unlocked, const platform::base::ErrorPtr& error);
  std::shared_ptr<KLParentalControlViewController> self();

  std::weak_ptr<KLParentalControlViewControllerDelegate> parentalDelegate_;
  std::shared_ptr<platform::ui::View> containerView_;
  std::shared_ptr<platform::ui::View> titleContainerView_;
  std::shared_ptr<platform::ui::LayoutConstraint> containerViewTopConstraint_;
  std::shared_ptr<platform::ui::View> helpContainerView_;
  std::shared_ptr<platform::ui::ImageView> parentalImageView_;
  std::shared_ptr<KLTextField> parentalPinTextField_;
  std::shared_ptr<platform::ui::Label> parentalTitleLabel_;
  std::shared_ptr<platform::ui::Label> parentalHelpLabel_;
  std::shared_ptr<platform::ui::View> separatorView_;
  std::shared_ptr<KLSaveButton> unlockButton_;
  std::shared_ptr<KLCancelButton> cancelButton_;
  double containerViewDefaultTopConstraintValue_ = 0;
  // From an accepted unlock tap until its answer was shown.
  bool checking_ = false;
};

}  // namespace lumidor
