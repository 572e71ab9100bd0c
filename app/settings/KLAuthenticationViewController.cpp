/*
 * Runs the PIN sign-in screen, from building its views in code to moving on once the outcome is
 * known. Loading builds, places and themes the views; each appearance then reads the web sign-in
 * address again, picks the help panel's content and repeats the layout. Authorise reads the PIN on
 * the main thread, signs in on a worker and comes back to the main queue, where the result leads
 * to the main container, an error alert or a retry. The flag authorizing_ spans that round trip
 * and is used on the main thread only.
 */
#include "settings/KLAuthenticationViewController.h"

#include <cmath>

#include "core/KLConfigurationManager.h"
#include "shell/KLAfterSignIn.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "pavkit/UIColor+Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TextView.h"
#include "settings/KLSignInSupport.h"
#include "shell/controls/KLCancelButton.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextField.h"
#include "shell/KLRoutedScreens.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::ErrorPtr;

namespace {

constexpr const char* kHelpWithWebSignIn = "You will receive you Authorization code to your mobile/email.";
constexpr const char* kServerFailedMessage = "Server failed to respod.";
// The page is made through the class registry by this name, so the code here depends only on the
// name and on the KLContentOptionsWebSetup interface.
constexpr const char* kWebPageScreen = "KLContentOptionsWebViewController";
constexpr const char* kRetriesSpentMessage = "All request retry attempts are spent. Finished.";

}  // namespace

KLAuthenticationViewController::KLAuthenticationViewController() { setWithBackgroundImage(false); }

// Works only once a shared_ptr owns the object, as shared_from_this requires, so the constructor
// cannot call it.
std::shared_ptr<KLAuthenticationViewController> KLAuthenticationViewController::self() {
  return std::static_pointer_cast<KLAuthenticationViewController>(shared_from_this());
}

// The order matters: layoutViews and updateThemeElements use the views that buildViews makes,
// without null checks. The texts arrive after this first layout, so its frames are provisional
// until viewWillAppear lays out again.
void KLAuthenticationViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  setScreenName("Authentication");
  buildViews();
  layoutViews();
  updateThemeElements();
  textInputField_->setDelegate(self());
  authWebViewShown_ = false;
}

void KLAuthenticationViewController::buildViews() {
  auto root = view();
  // At the top right in right-to-left, aspect fit otherwise; fitted either way.
  mainLogoImageView_ = pavkit::Pavkit::isRTL() ? signInLogoView(platform::components::ImageAlignmentRight, false)
                                               : signInLogoView(platform::components::ImageAlignmentCenter, true);
  inputTransparencyView_ = std::make_shared<ui::View>();
  helpTransparencyView_ = std::make_shared<ui::View>();
  mainTitleLabel_ = std::make_shared<ui::Label>();
  textInputField_ = std::make_shared<KLTextField>();
  textInputField_->setKeyboardType(ui::KeyboardType::numberPad);
  textInputField_->setReturnKeyType(ui::ReturnKeyType::go);
  textInputField_->setSecureTextEntry(true);
  authorizeButton_ = std::make_shared<KLSaveButton>();
  cancelButton_ = std::make_shared<KLCancelButton>();
  // Hidden until viewDidAppear has looked at targetUserId_.
  cancelButton_->setHidden(true);
  helpTextView_ = std::make_shared<ui::TextView>();
  helpTextView_->setEditable(false);
  helpTextView_->setBackgroundColor(ui::Color::clearColor());
  authNotReceivedLabel_ = std::make_shared<ui::Label>();
  authNotReceivedLabel_->setText("Did not receive the code?");
  resendAuthButton_ = std::make_shared<ui::Button>(ui::ButtonType::system, ui::Rect());
  resendAuthButton_->setTitle("Send again", ui::ControlStateNormal);
  resendAuthButton_->setAccessibilityLabel("Send again");

  // Later subviews are drawn over earlier ones, so the two transparency panels come before the
  // field, labels and buttons that lie on them. All are direct children of the root, which lets
  // layoutViews give every frame in the root's coordinates.
  for (const std::shared_ptr<ui::View>& subview :
       std::initializer_list<std::shared_ptr<ui::View>>{mainLogoImageView_, inputTransparencyView_, helpTransparencyView_,
                                                         mainTitleLabel_, textInputField_, authorizeButton_, cancelButton_,
                                                         helpTextView_, authNotReceivedLabel_, resendAuthButton_}) {
    root->addSubview(subview);
  }

  // The screen owns the buttons and they keep their handlers, so a strong pointer in a handler
  // would form a cycle and keep the screen alive.
  std::weak_ptr<KLAuthenticationViewController> weak = self();
  authorizeButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto screen = weak.lock()) screen->authorizeButtonTouchUpInside(); },
      ui::ControlEventTouchUpInside);
  cancelButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto screen = weak.lock()) screen->cancelButtonTouchUpInside(); },
      ui::ControlEventTouchUpInside);
  resendAuthButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto screen = weak.lock()) screen->resendAuth(); },
      ui::ControlEventTouchUpInside);
}

// One centred column under the logo: title, the PIN panel, the buttons
// (Cancel leading, Authorise trailing), then the help panel.
void KLAuthenticationViewController::layoutViews() {
  const double width = view()->bounds().size.width;
  const double height = view()->bounds().size.height;
  const bool pad = pavkit::Pavkit::isPad();
  const double margin = pad ? 40 : 20;
  const double column = pad ? 560 : 420;
  // A phone view 480 wide gives (480 - 420) / 2 = 30. The column does not shrink, so the view has
  // to be at least that wide to contain it.
  const double x = (width - column) / 2;
  auto place = [width](const std::shared_ptr<ui::View>& v, ui::Rect frame) { v->setFrame(leadingFrame(frame, width)); };

  place(mainLogoImageView_, ui::Rect(margin, pad ? 30 : 14, pad ? 240 : 150, pad ? 80 : 44));
  // The top edge of the next item, moved down after each one. On a phone the title is at 66, the
  // input panel at 66 + 28 + 6 = 100, the buttons at 100 + 44 + 10 = 154 and the help panel at 154
  // + 36 + 12 = 202.
  double y = pad ? 170 : 66;
  const double titleHeight = pad ? 40 : 28;
  place(mainTitleLabel_, ui::Rect(x, y, column, titleHeight));
  y += titleHeight + (pad ? 10 : 6);
  const double inputHeight = pad ? 64 : 44;
  const double fieldHeight = pad ? 44 : 34;
  place(inputTransparencyView_, ui::Rect(x, y, column, inputHeight));
  place(textInputField_, ui::Rect(x + 12, y + (inputHeight - fieldHeight) / 2, column - 24, fieldHeight));
  y += inputHeight + (pad ? 16 : 10);
  const double buttonHeight = pad ? 50 : 36;
  // Two equal halves with a gap of 12, on a phone (420 - 12) / 2 = 204 each. Authorise keeps its
  // trailing half while Cancel is hidden.
  const double buttonWidth = (column - 12) / 2;
  place(cancelButton_, ui::Rect(x, y, buttonWidth, buttonHeight));
  place(authorizeButton_, ui::Rect(x + buttonWidth + 12, y, buttonWidth, buttonHeight));
  y += buttonHeight + (pad ? 24 : 12);
  const double rowHeight = pad ? 40 : 30;
  // What is left above a bottom margin of 12, at most 120: a phone view 320 high gives 320 - 202 -
  // 12 = 106. A pad replaces this value below.
  double helpHeight = std::min(height - y - 12, 120.0);
  if (pad) {
    // As tall as its text and the resend row when it shows, up to 200.
    helpTextView_->setFrame(ui::Rect(0, 0, column - 20, 200));
    // The frame just set has the width the text view finally gets, column - 20, so the text is
    // measured with its final line breaks. Change both widths together.
    const auto text = helpTextView_->textLayout();
    const ui::EdgeInsets inset = helpTextView_->textContainerInset();
    const double textHeight = std::ceil(text.size.height + inset.top + inset.bottom);
    const bool resendShown = !resendAuthButton_->isHidden();
    // With 60 of text the panel is 60 + 12 + 46 = 118 high when the resend row shows, and 72 when
    // it is hidden.
    helpHeight = std::min(200.0, textHeight + 12 + (resendShown ? rowHeight + 6 : 0));
  }
  place(helpTransparencyView_, ui::Rect(x, y, column, helpHeight));
  // The resend row's height comes off the text view: 118 - 12 - 40 = 66 in the pad example, or 72
  // - 12 = 60 without the row. A phone keeps that space free even when the row is hidden.
  place(helpTextView_, ui::Rect(x + 10, y + 6, column - 20,
                                helpHeight - 12 - (pad && resendAuthButton_->isHidden() ? 0 : rowHeight)));
  const double resendWidth = pad ? 180 : 130;
  // The label takes the width the button leaves, on a phone 420 - 130 - 30 = 260, with 10 between
  // the two.
  place(authNotReceivedLabel_, ui::Rect(x + 10, y + helpHeight - rowHeight - 6, column - resendWidth - 30, rowHeight));
  place(resendAuthButton_, ui::Rect(x + column - resendWidth - 10, y + helpHeight - rowHeight - 6, resendWidth, rowHeight));
}

// Called once, from viewDidLoad, after the views exist. The help text set here is only a first
// value, because updateHelpArea sets it at every appearance.
void KLAuthenticationViewController::updateThemeElements() {
  auto& theme = KLThemeManager::sharedInstance();
  view()->setBackgroundColor(pavkit::color::colorWithHexString("#101010"));
  authorizeButton_->setBackgroundColor(pavkit::color::colorWithHexString("#989FA2"));
  mainLogoImageView_->setImage(KLImageHelper::getThemeImageForKey("default_theme_image_logo"));

  auto font = theme.fontWithFontSize(2, 2);
  mainTitleLabel_->setFont(font);
  mainTitleLabel_->setTextColor(theme.colorText());
  mainTitleLabel_->setTextAlignment(leadingAlignment());
  textInputField_->setFont(font);
  textInputField_->setTextColor(theme.colorText());
  helpTextView_->setFont(font);
  helpTextView_->setTextColor(theme.colorText());
  helpTextView_->setTextAlignment(ui::TextAlignment::natural);
  // A link looks like one: the theme's highlight colour, underlined.
  ui::TextAttributes link;
  link.foregroundColor = theme.colorTextSelected();
  link.underlineStyle = ui::UnderlineStyle::single;
  helpTextView_->setLinkTextAttributes(link);
  authNotReceivedLabel_->setFont(font);
  authNotReceivedLabel_->setTextColor(theme.colorText());
  authNotReceivedLabel_->setTextAlignment(leadingAlignment());
  resendAuthButton_->titleLabel()->setFont(theme.fontWithFontSize(2, 0));
  inputTransparencyView_->setBackgroundColor(theme.colorBackgroundTransparentLight());
  helpTransparencyView_->setBackgroundColor(theme.colorBackgroundTransparentLight());

  // Also the accessibility label, so the field keeps a spoken name after typing has hidden the
  // placeholder.
  const std::string pinText = localized("RAZIV_ENTER_AUTHORIZATION_PIN");
  textInputField_->updatePlaceHolder(pinText);
  textInputField_->setAccessibilityLabel(pinText);
  mainTitleLabel_->setText(localized("RAZIV_AUTHORIZATION"));
  helpTextView_->setText(localized("RAZIV_AUTHORIZATION_HELP_TEXT"));
  const std::string authorize = localized("RAZIV_AUTHORIZE");
  authorizeButton_->setTitle(authorize, ui::ControlStateNormal);
  authorizeButton_->setAccessibilityLabel(authorize);
  cancelButton_->setTitle(platform::foundation::uppercase(localized("RAZIV_CANCEL")), ui::ControlStateNormal);
}

void KLAuthenticationViewController::viewWillAppear(bool animated) {
  KLBaseViewController::viewWillAppear(animated);
  // Has to be read before updateHelpArea, which picks its case by this address. Reading it at each
  // appearance follows a configuration that has changed since the last one.
  webAuthUrl_ = KLConfigurationManager::sharedInstance().WEB_AUTH_URL();
  updateHelpArea();
  // The help panel follows the text it now shows.
  layoutViews();
}

// Chooses among three cases: no address gives the plain help text, an external address alone adds
// a "Click here" link, and a web address wins over both and offers the resend row.
void KLAuthenticationViewController::updateHelpArea() {
  const std::string extAuthUrl = KLConfigurationManager::sharedInstance().EXT_AUTH_URL();
  auto hideResend = [this] {
    resendAuthButton_->setHidden(true);
    resendAuthButton_->setUserInteractionEnabled(false);
    authNotReceivedLabel_->setHidden(true);
  };
  if (webAuthUrl_.empty() && extAuthUrl.empty()) {
    helpTextView_->setText(localized("RAZIV_AUTHORIZATION_HELP_TEXT"));
    hideResend();
    return;
  }
  if (webAuthUrl_.empty()) {
    ui::TextAttributes plain;
    plain.foregroundColor = ui::Color::whiteColor();
    plain.font = ui::Font::systemFontOfSize(12);
    ui::AttributedString text(localized("RAZIV_AUTHORIZATION_HELP_TEXT") + "\n\nNew user? ", plain);
    // Starts as a copy of the plain attributes, so the link keeps the font size of the sentence it
    // ends.
    ui::TextAttributes link = plain;
    link.link = extAuthUrl;
    text.append(ui::AttributedString("Click here", link));
    helpTextView_->setAttributedText(text);
    hideResend();
    return;
  }
  helpTextView_->setText(kHelpWithWebSignIn);
  // Undoes hideResend, which an earlier appearance may have run while no web address was
  // configured.
  resendAuthButton_->setHidden(false);
  resendAuthButton_->setUserInteractionEnabled(true);
  authNotReceivedLabel_->setHidden(false);
  // Opens the page unasked only until it has been presented once. Without the flag, closing the
  // page would make this screen appear again and open it anew.
  if (!authWebViewShown_) p_showAuthorizationWebView();
}

void KLAuthenticationViewController::viewDidAppear(bool animated) {
  KLBaseViewController::viewDidAppear(animated);
  textInputField_->becomeFirstResponder();
  // Read at each appearance and not on load, so the target may still be set after the view has
  // loaded.
  cancelButton_->setHidden(targetUserId_.isNull());
}

void KLAuthenticationViewController::p_showAuthorizationWebView() {
  textInputField_->resignFirstResponder();
  auto page = ui::ClassRegistry::makeViewController(kWebPageScreen);
  // A null page casts to null, and so does a screen without this interface; either way nothing is
  // presented.
  auto setup = std::dynamic_pointer_cast<KLContentOptionsWebSetup>(page);
  if (!page || !setup) {
    KLLog(1, "Screen %@ is not there yet", kWebPageScreen);
    return;
  }
  setup->contentUrl(webAuthUrl_);
  std::weak_ptr<KLAuthenticationViewController> weak = self();
  // The flag is set when the presentation completes, so an attempt that ended early above leaves
  // it false and the next appearance tries again.
  presentViewController(page, false, [weak] {
    if (auto screen = weak.lock()) screen->authWebViewShown_ = true;
  });
}

void KLAuthenticationViewController::resendAuth() { p_showAuthorizationWebView(); }

void KLAuthenticationViewController::authorizeButtonTouchUpInside() {
  // Copied on the main thread, because the worker must not touch the text field.
  const std::string pin = textInputField_->text();
  if (pin.empty()) {
    KLLog(1, "No auth pin entered!");
    return;
  }
  // One tap, one sign-in: a second tap before the outcome is known sends nothing.
  if (authorizing_) return;
  authorizing_ = true;
  textInputField_->resignFirstResponder();
  // Each branch of handleAuthorizationResult has to hide this loader, directly or through
  // showRetryPopup; a new branch must do the same.
  Util::showLoaderBlocking(true, true);
  auto screen = self();
  // The screen moves on to the main block: its last reference is never
  // dropped on a worker thread.
  platform::dispatch::global()->async([screen, pin]() mutable {
    auto& users = KLUserManager::sharedInstance();
    ErrorPtr error;
    const bool success = users.authorizeUserWithPin(pin, &error);
    // Called on the worker before the result is posted, so it has returned by the time the
    // container is shown.
    if (success) KLAfterSignIn::run();
    // Depends on the region alone, not on the success of this sign-in.
    if (!users.getRegion().isNull()) KLThemeManager::sharedInstance().updateThemeFromRemote();
    // Moving the pointer, which is why the outer lambda is mutable, leaves the worker's copy
    // empty.
    platform::dispatch::main()->async(
        [screen = std::move(screen), success, error] { screen->handleAuthorizationResult(success, error); });
  });
}

void KLAuthenticationViewController::handleAuthorizationResult(bool success, const ErrorPtr& error) {
  // Cleared before any alert is shown, since Retry goes through authorizeButtonTouchUpInside,
  // which returns at once while the flag is set.
  authorizing_ = false;
  if (success) {
    KLDeviceManager::sharedInstance().updateCurrentDeviceNameRemotely();
    KolvaneSdk::sharedInstance().setUserDataWithUserManager(KLUserManager::sharedInstance(),
                                                            KLDeviceManager::sharedInstance());
    // The loader is hidden only after the segue has been requested, so it still covers the screen
    // until then.
    performSegueWithIdentifier("showContainerView", self());
    Util::hideLoader();
    return;
  }
  // A failure without an error (the request token step can end so) must not
  // leave the screen behind the loader: it is offered again like a refused
  // sign-in.
  if (!error) {
    showRetryPopup(std::nullopt);
    return;
  }
  // Codes 20010 and 404 leave the field alone, because Retry signs in again with its text. Codes
  // 20009 and 210 empty it, so a new PIN has to be typed.
  switch (error->code()) {
    case 20009:
      Util::hideLoader();
      textInputField_->setText("");
      showErrorAlert(localized("RAZIV_INVALID_PIN"));
      break;
    case 20010:
      showRetryPopup(localized("RAZIV_LOGIN_ERROR"));
      break;
    case 404:
      showRetryPopup(std::string(kServerFailedMessage));
      break;
    case 10012:
      showErrorAlert(kRetriesSpentMessage);
      Util::hideLoader();
      break;
    case 210:
      showErrorAlert(error->localizedDescription());
      textInputField_->setText("");
      Util::hideLoader();
      break;
    default:
      showErrorAlert(error->localizedDescription());
      Util::hideLoader();
      break;
  }
}

bool KLAuthenticationViewController::textFieldShouldReturn(ui::TextField& textField) {
  // An empty field keeps the keyboard up; otherwise the key takes the button's path, including its
  // guard against a second sign-in.
  if (textField.text().empty()) return false;
  authorizeButtonTouchUpInside();
  return true;
}

void KLAuthenticationViewController::showRetryPopup(const std::optional<std::string>& message) {
  Util::hideLoader();
  std::weak_ptr<KLAuthenticationViewController> weak = self();
  // Without a message the popup shows the same text that code 20010 passes.
  Util::sharedUtil().showAlertViewInController(
      self(), localized("RAZIV_GENERAL_ERROR_DIALOG_TITLE"), message.value_or(localized("RAZIV_LOGIN_ERROR")),
      Util::AlertButtonOK | Util::AlertButtonRetry, nullptr, nullptr,
      [weak] { if (auto screen = weak.lock()) screen->authorizeButtonTouchUpInside(); });
}

void KLAuthenticationViewController::cancelButtonTouchUpInside() { performSegueWithIdentifier("showLogin", self()); }

void KLAuthenticationViewController::motionEnded(ui::EventSubtype motion, const ui::Event* event) {
  if (motion != ui::EventSubtype::motionShake) {
    KLBaseViewController::motionEnded(motion, event);
    return;
  }
  auto sheet = ui::AlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                             ui::AlertControllerStyle::actionSheet);
  std::weak_ptr<KLAuthenticationViewController> weak = self();
  sheet->addAction(ui::AlertAction::actionWithTitle("Clear Cache", ui::AlertActionStyle::defaultStyle,
                                                    [weak](ui::AlertAction&) {
                                                      if (auto screen = weak.lock()) screen->p_clearCache();
                                                    }));
  // The sheet owns its actions and they own their handlers, so a strong pointer to the sheet here
  // would keep it alive for good.
  std::weak_ptr<ui::AlertController> weakSheet = sheet;
  sheet->addAction(ui::AlertAction::actionWithTitle("Cancel", ui::AlertActionStyle::cancel,
                                                    [weakSheet](ui::AlertAction&) {
                                                      if (auto s = weakSheet.lock()) s->dismissViewControllerAnimated(true);
                                                    }));
  if (pavkit::Pavkit::isPad()) {
    // On a pad an action sheet appears as a popover, which needs a view to point at.
    if (auto popover = sheet->popoverPresentationController()) popover->setSourceView(inputTransparencyView_);
  }
  presentViewController(sheet, true);
}

void KLAuthenticationViewController::p_clearCache() {
  // The stores, the cache folder and the guide's database are disk work
  // (the guide's delete may wait out its busy timeout): on a worker, the
  // outcome on the main queue.
  platform::dispatch::global()->async([] {
    // Neither lambda captures the screen, so the clearing completes and is reported even if the
    // screen has gone.
    KolvaneSdk::sharedInstance().clearAllCache();
    platform::dispatch::main()->async([] { Util::showLoaderCompleted(std::string("Cache cleared")); });
  });
}

void KLAuthenticationViewController::touchesBegan(const ui::Touches& touches, const ui::Event* event) {
  // A touch that reaches the screen's view puts the keyboard away and then continues to the base
  // class.
  view()->endEditing(true);
  KLBaseViewController::touchesBegan(touches, event);
}

}  // namespace lumidor
