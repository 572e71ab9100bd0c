#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/ui/TextField.h"
#include "shell/KLBaseViewController.h"

namespace platform::ui {
class ImageView;
class Label;
class TextView;
class Button;
class View;
}  // namespace platform::ui

namespace lumidor {

class KLTextField;
class KLSaveButton;
class KLCancelButton;

// The screen on which a subscriber authorises this device with the PIN the
// operator sent: the OAuth PIN sign-in, then the post-login fetches and the
// theme, then the root container ("showContainerView"). Cancel (offered only
// when the profile list sent the user here) goes back by "showLogin".
class KLAuthenticationViewController : public KLBaseViewController, public platform::ui::TextFieldDelegate {
 public:
  KLAuthenticationViewController();

  // The profile the login screen sent here; it only decides whether Cancel shows.
  const platform::base::Any& targetUserId() const { return targetUserId_; }
  void setTargetUserId(platform::base::Any userId) { targetUserId_ = std::move(userId); }

  const std::shared_ptr<platform::ui::ImageView>& mainLogoImageView() const { return mainLogoImageView_; }
  const std::shared_ptr<platform::ui::Label>& mainTitleLabel() const { return mainTitleLabel_; }
  const std::shared_ptr<KLTextField>& textInputField() const { return textInputField_; }
  const std::shared_ptr<KLSaveButton>& authorizeButton() const { return authorizeButton_; }
  const std::shared_ptr<KLCancelButton>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<platform::ui::TextView>& helpTextView() const { return helpTextView_; }
  const std::shared_ptr<platform::ui::View>& inputTransparencyView() const { return inputTransparencyView_; }
  const std::shared_ptr<platform::ui::View>& helpTransparencyView() const { return helpTransparencyView_; }
  const std::shared_ptr<platform::ui::Label>& authNotReceivedLabel() const { return authNotReceivedLabel_; }
  const std::shared_ptr<platform::ui::Button>& resendAuthButton() const { return resendAuthButton_; }
  const std::string& webAuthUrl() const { return webAuthUrl_; }
  bool authWebViewShown() const { return authWebViewShown_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // Actions of the screen's controls.
  void authorizeButtonTouchUpInside();
  void cancelButtonTouchUpInside();
  void resendAuth();

  bool textFieldShouldReturn(platform::ui::TextField& textField) override;

  // An alert with OK and Retry; Retry authorises again with the field's text.
  void showRetryPopup(const std::optional<std::string>& message);

  // Shakes reach the screen: they offer to clear the caches.
  bool canBecomeFirstResponder() const override { return true; }
  void motionEnded(platform::ui::EventSubtype motion, const platform::ui::Event* event) override;
  void touchesBegan(const platform::ui::Touches& touches, const platform::ui::Event* event) override;

 private:
  void buildViews();
  void layoutViews();
  void updateThemeElements();
  void updateHelpArea();
  void p_showAuthorizationWebView();
  void p_clearCache();
  // The main-queue half of the sign-in.
  void handleAuthorizationResult(bool success, const platform::base::ErrorPtr& error);
  std::shared_ptr<KLAuthenticationViewController> self();

  platform::base::Any targetUserId_;
  std::shared_ptr<platform::ui::ImageView> mainLogoImageView_;
  std::shared_ptr<platform::ui::Label> mainTitleLabel_;
  std::shared_ptr<KLTextField> textInputField_;
  std::shared_ptr<KLSaveButton> authorizeButton_;
  std::shared_ptr<KLCancelButton> cancelButton_;
  std::shared_ptr<platform::ui::TextView> helpTextView_;
  std::shared_ptr<platform::ui::View> inputTransparencyView_;
  std::shared_ptr<platform::ui::View> helpTransparencyView_;
  std::shared_ptr<platform::ui::Label> authNotReceivedLabel_;
  std::shared_ptr<platform::ui::Button> resendAuthButton_;
  std::string webAuthUrl_;
  bool authWebViewShown_ = false;
  // From an accepted Authorize until the sign-in's outcome is shown.
  bool authorizing_ = false;
};

}  // namespace lumidor
