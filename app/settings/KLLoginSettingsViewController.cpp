/*
 * Builds the server and language form in code, fills it from the stored configuration and, on
 * save, checks the new server off the main thread before moving on. viewDidLoad creates the views
 * first, because applyTheme, the preselection and the delegate wiring use them. Edits stay in the
 * text fields and in selectedLanguage_ until saveData takes them; it writes them to the
 * configuration and starts a worker block, whose result comes back to handleValidation on the main
 * thread. The hidden flag of languageSelectorView_ serves as the open or closed state of the
 * language list.
 */
#include "settings/KLLoginSettingsViewController.h"

#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/MainHeld.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "settings/KLLoginInputTitleLabel.h"
#include "settings/KLSignInSupport.h"
#include "shell/controls/KLCancelButton.h"
#include "shell/controls/KLDropdownSelector.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextField.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

// Height of one language row, from which languageListHeight works out the open list.
constexpr double kRowHeight = 44;
// The open and close times go both to the dropdown's indicator and to the list animation, so the
// two run equally long.
constexpr double kOpenDuration = 0.3;
constexpr double kCloseDuration = 0.15;

}  // namespace

KLLoginSettingsViewController::KLLoginSettingsViewController() = default;

// shared_from_this needs a shared_ptr that already owns the screen, so this can't be called from
// the constructor.
std::shared_ptr<KLLoginSettingsViewController> KLLoginSettingsViewController::self() {
  return std::static_pointer_cast<KLLoginSettingsViewController>(shared_from_this());
}

void KLLoginSettingsViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  setScreenName("Login Settings");
  buildViews();
  applyTheme();
  auto& configuration = KLConfigurationManager::sharedInstance();
  serverAddressInput_->setText(configuration.MIDDLEWARE_ADDRESS());
  serverPortInput_->setText(configuration.MIDDLEWARE_ADDRESS_PORT());
  preselectCurrentLanguage();
  auto me = self();
  serverAddressInput_->setDelegate(me);
  serverPortInput_->setDelegate(me);
  // The dropdown reports through the same text field delegate as the two inputs;
  // textFieldShouldBeginEditing tells them apart by address.
  languageInputView_->setDelegate(me);
  languageSelectorView_->setDelegate(me);
}

// One centred column: address, port and language panels, the buttons under
// them; the language list opens over the buttons.
void KLLoginSettingsViewController::buildViews() {
  auto root = view();
  const double width = root->bounds().size.width;
  const bool pad = pavkit::Pavkit::isPad();
  const double column = pad ? 560 : 420;
  // Centres the column: a root 700 wide on a phone gives (700 - 420) / 2 = 140 on both sides.
  const double x = (width - column) / 2;
  const double titleHeight = pad ? 30 : 22;
  const double panelHeight = pad ? 56 : 40;
  const double fieldInset = pad ? 14 : 10;
  // Frames are written as for a left-to-right layout, and leadingFrame gets the root width to put
  // them on the leading side. Later views lie above earlier ones, so the order of the calls
  // matters.
  auto place = [&root, width](const std::shared_ptr<ui::View>& v, ui::Rect frame) {
    v->setFrame(leadingFrame(frame, width));
    root->addSubview(v);
  };

  // At the top of the leading side, fitted to its frame.
  mainLogoImageView_ = signInLogoView(
      pavkit::Pavkit::isRTL() ? platform::components::ImageAlignmentRight : platform::components::ImageAlignmentLeft, false);
  place(mainLogoImageView_, ui::Rect(pad ? 40 : 20, pad ? 30 : 14, pad ? 240 : 150, pad ? 80 : 44));

  // y is the running top of the next item. On a phone the address title starts at 66, its panel at
  // 90, the port title at 136, its panel at 160 and the language panel at 210, ending at 250.
  double y = pad ? 170 : 66;
  // Panel and field are siblings in the root view: the panel goes in first, so it lies behind the
  // field as its background. y then moves past the panel.
  auto panelWithField = [&](std::shared_ptr<ui::View>& panel, const std::shared_ptr<ui::TextField>& field) {
    panel = std::make_shared<ui::View>();
    place(panel, ui::Rect(x, y, column, panelHeight));
    place(field, ui::Rect(x + fieldInset, y, column - 2 * fieldInset, panelHeight));
    y += panelHeight;
  };

  serverAddressTitleLabel_ = std::make_shared<KLLoginInputTitleLabel>();
  place(serverAddressTitleLabel_, ui::Rect(x, y, column, titleHeight));
  y += titleHeight + 2;
  serverAddressInput_ = std::make_shared<KLTextField>();
  serverAddressInput_->setKeyboardType(ui::KeyboardType::URL);
  serverAddressInput_->setReturnKeyType(ui::ReturnKeyType::next);
  serverAddressInput_->setAutocapitalizationType(ui::TextAutocapitalizationType::none);
  serverAddressInput_->setAutocorrectionType(ui::TextAutocorrectionType::no);
  panelWithField(addressTransparencyView_, serverAddressInput_);
  y += pad ? 12 : 6;

  serverPortTitleLabel_ = std::make_shared<KLLoginInputTitleLabel>();
  place(serverPortTitleLabel_, ui::Rect(x, y, column, titleHeight));
  y += titleHeight + 2;
  serverPortInput_ = std::make_shared<KLTextField>();
  serverPortInput_->setKeyboardType(ui::KeyboardType::numberPad);
  serverPortInput_->setReturnKeyType(ui::ReturnKeyType::done);
  panelWithField(portTransparencyView_, serverPortInput_);
  y += pad ? 18 : 10;

  languageInputView_ = std::make_shared<KLDropdownSelector>();
  languageInputView_->updateStyle();
  panelWithField(languageTransparencyView_, languageInputView_);
  languageInputView_->setAccessibilityLabel(localized("RAZIV_SELECT_CLIENT_LANGUAGE"));

  // Kept apart from y, which must stay at the bottom edge of the language panel for the list
  // further down. On a phone that edge is 250 and the buttons reach from 260 to 296.
  const double buttonTop = y + (pad ? 20 : 10);
  const double buttonHeight = pad ? 50 : 36;
  // Two equal buttons with a gap of 12: (420 - 12) / 2 = 204 on a phone, so the save button starts
  // 216 into the column.
  const double buttonWidth = (column - 12) / 2;
  clearButton_ = std::make_shared<KLCancelButton>();
  place(clearButton_, ui::Rect(x, buttonTop, buttonWidth, buttonHeight));
  saveButton_ = std::make_shared<KLSaveButton>();
  place(saveButton_, ui::Rect(x + buttonWidth + 12, buttonTop, buttonWidth, buttonHeight));

  // The list hangs from the language panel, closed.
  languageSelectorView_ = std::make_shared<KLLanguageSelectorView>(leadingFrame(ui::Rect(x, y, column, 0), width));
  // Added after the buttons, so the open list is drawn above them.
  root->addSubview(languageSelectorView_);
  languageSelectorView_->setup();
  languageSelectorView_->setHidden(true);

  // The buttons belong to the screen and hold these handlers; a strong pointer in them would form
  // a cycle and keep the screen alive.
  std::weak_ptr<KLLoginSettingsViewController> weak = self();
  saveButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto screen = weak.lock()) screen->saveButtonTouchUpInside(); },
      ui::ControlEventTouchUpInside);
  clearButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto screen = weak.lock()) screen->clearButtonTouchUpInside(); },
      ui::ControlEventTouchUpInside);
}

// Sets texts, fonts and colours on views that buildViews has already made; it dereferences them
// without a null check.
void KLLoginSettingsViewController::applyTheme() {
  auto& theme = KLThemeManager::sharedInstance();
  mainLogoImageView_->setImage(KLImageHelper::getThemeImageForKey("default_theme_image_logo"));

  serverAddressTitleLabel_->setText(localized("RAZIV_SERVER_ADDRESS"));
  serverAddressInput_->updatePlaceHolder(localized("RAZIV_ENTER_ADDRESS"));
  serverAddressInput_->setAccessibilityLabel(localized("RAZIV_SERVER_ADDRESS"));
  serverPortTitleLabel_->setText(localized("RAZIV_SERVER_PORT"));
  serverPortInput_->updatePlaceHolder(localized("RAZIV_ENTER_PORT_NO"));
  serverPortInput_->setAccessibilityLabel(localized("RAZIV_SERVER_PORT"));
  saveButton_->setTitle(platform::foundation::uppercase(localized("RAZIV_SAVE")), ui::ControlStateNormal);
  clearButton_->setTitle(platform::foundation::uppercase(localized("RAZIV_CLEAR")), ui::ControlStateNormal);

  auto font = theme.fontWithFontSize(2, 2);
  for (const auto& label : {serverAddressTitleLabel_, serverPortTitleLabel_}) {
    label->setFont(font);
    // Replaces the disabled colour the title labels took in their constructor. A later updateStyle
    // on them would bring that colour back.
    label->setTextColor(theme.colorText());
    label->setTextAlignment(leadingAlignment());
  }
  for (const auto& field : {serverAddressInput_, serverPortInput_}) {
    field->setFont(font);
    field->setTextColor(theme.colorTextDisabled());
  }
  languageInputView_->setFont(font);
  languageInputView_->setTextColor(theme.colorText());
  languageInputView_->setTextAlignment(pavkit::Pavkit::isRTL() ? ui::TextAlignment::right : ui::TextAlignment::left);
  for (const auto& panel : {addressTransparencyView_, portTransparencyView_, languageTransparencyView_}) {
    panel->setBackgroundColor(theme.colorBackgroundTransparentLight());
  }
}

std::vector<std::shared_ptr<KLLanguage>> KLLoginSettingsViewController::offeredLanguages() {
  // The localisation manager's own list for this screen is empty, which
  // would make saving impossible: the configured languages are offered,
  // each by its name in its own language.
  auto languages = KLLocalizationManager::sharedInstance().supportedLocalLanguages();
  // The display name is written into the language object itself, so the list and didSelectLanguage
  // can show name() directly. A language without a localised name falls back to its isoLabel.
  for (auto& language : languages) {
    std::string name = language->localizedName();
    language->setName(name.empty() ? language->isoLabel() : name);
  }
  return languages;
}

// Finds the current language among the offered ones by its ISO code. With no current language, an
// unknown code or no match, selectedLanguage_ stays null and saveData will ask for a choice.
void KLLoginSettingsViewController::preselectCurrentLanguage() {
  auto current = KLLocalizationManager::sharedInstance().currentLanguage();
  if (!current || current->isoCode() == KLLanguageIsoCodeUnknown) return;
  for (const auto& language : offeredLanguages()) {
    if (language->isoCode() != current->isoCode()) continue;
    // The offered object is kept, not the manager's current one, because offeredLanguages has set
    // the name on it.
    selectedLanguage_ = language;
    languageInputView_->setText(localized("RAZIV_LANGUAGE_" + language->name()));
    return;
  }
}

// Rows plus 10, up to a cap beyond which the list no longer grows. On a phone two languages give 2
// * 44 + 10 = 98, while three give 142 and are cut to 104; on a tablet six give 274 and seven are
// cut to 300.
double KLLoginSettingsViewController::languageListHeight(std::size_t count) {
  const double height = static_cast<double>(count) * kRowHeight + 10;
  const double cap = pavkit::Pavkit::isPad() ? 300 : 104;
  return height >= cap ? cap : height;
}

// Changes the height alone, so the list's top edge stays at the language panel while it opens and
// closes.
void KLLoginSettingsViewController::setLanguageListHeight(double height) {
  auto frame = languageSelectorView_->frame();
  frame.size.height = height;
  languageSelectorView_->setFrame(frame);
}

// Works as a toggle, so a caller that wants the list open must check isHidden first, as saveData
// does. Opening takes two hops: the languages are gathered on a worker, then the views are changed
// on the main thread.
void KLLoginSettingsViewController::showLanguageSelector() {
  if (!languageSelectorView_->isHidden()) {
    hideLanguageSelector();
    return;
  }
  auto screen = self();
  // The screen moves on to the main block: its last reference is never
  // dropped on a worker thread.
  platform::dispatch::global()->async([screen]() mutable {
    auto languages = offeredLanguages();
    platform::dispatch::main()->async([screen = std::move(screen), languages] {
      screen->languageSelectorView_->setLanguages(languages);
      // The list is made visible at height 0, so the animation has a closed state to grow from.
      screen->setLanguageListHeight(0);
      screen->languageSelectorView_->setHidden(false);
      screen->languageInputView_->updateIndicatorDuration(kOpenDuration);
      const double height = languageListHeight(languages.size());
      ui::View::animateWithDuration(
          kOpenDuration,
          [screen, height] {
            // The list covers the buttons, so they fade out while it opens; hideLanguageSelector
            // brings them back.
            screen->saveButton_->setAlpha(0);
            screen->clearButton_->setAlpha(0);
            screen->setLanguageListHeight(height);
          },
          [screen](bool) { screen->languageSelectorView_->flashScrollView(); });
    });
  });
}

// Does nothing when the list is already closed, so touches and saves may call it freely. The list
// is hidden in the completion block, since hiding it at once would cut off the shrinking.
void KLLoginSettingsViewController::hideLanguageSelector() {
  if (languageSelectorView_->isHidden()) return;
  languageInputView_->updateIndicatorDuration(kCloseDuration);
  auto screen = self();
  ui::View::animateWithDuration(
      kCloseDuration,
      [screen] {
        screen->setLanguageListHeight(0);
        screen->saveButton_->setAlpha(1);
        screen->clearButton_->setAlpha(1);
      },
      [screen](bool) { screen->languageSelectorView_->setHidden(true); });
}

// The choice is held in memory until saveData writes it to the configuration.
void KLLoginSettingsViewController::didSelectLanguage(const std::shared_ptr<KLLanguage>& language) {
  selectedLanguage_ = language;
  languageInputView_->setText(language->name());
  languageInputView_->setFont(KLThemeManager::sharedInstance().fontWithFontSize(2, 4));
  hideLanguageSelector();
}

void KLLoginSettingsViewController::saveButtonTouchUpInside() { saveData(); }

// Empties the two inputs but leaves the stored configuration and the chosen language alone; a save
// right after it stops at the address check.
void KLLoginSettingsViewController::clearButtonTouchUpInside() {
  serverAddressInput_->setText("");
  serverPortInput_->setText("");
}

// A touch that reaches the screen itself ends editing and closes the list, before the base class
// gets it.
void KLLoginSettingsViewController::touchesBegan(const ui::Touches& touches, const ui::Event* event) {
  view()->endEditing(true);
  hideLanguageSelector();
  KLBaseViewController::touchesBegan(touches, event);
}

// The dropdown is a text field that must not be typed in: an attempt to edit it toggles the list,
// and false keeps editing from starting. The address and port fields edit as usual.
bool KLLoginSettingsViewController::textFieldShouldBeginEditing(ui::TextField& textField) {
  if (&textField != languageInputView_.get()) return true;
  showLanguageSelector();
  return false;
}

// The return key leads from the address to the port and from the port to saving, which makes the
// same checks as the save button.
bool KLLoginSettingsViewController::textFieldShouldReturn(ui::TextField& textField) {
  if (&textField == serverAddressInput_.get()) {
    serverPortInput_->becomeFirstResponder();
  } else if (&textField == serverPortInput_.get()) {
    saveData();
  }
  return false;
}

// Checks address, port and language in that order and reports the first one missing, with nothing
// stored yet. The address and port are tested for emptiness alone; whether they lead to a server
// is settled by the validation request.
void KLLoginSettingsViewController::saveData() {
  const std::string address = serverAddressInput_->text();
  const std::string port = serverPortInput_->text();
  if (address.empty()) {
    showErrorAlert(localized("RAZIV_SERVER_ADDRESS_CANNOT_BE_EMPTY"));
    return;
  }
  if (port.empty()) {
    showErrorAlert(localized("RAZIV_SERVER_PORT_CANNOT_BE_EMPTY"));
    return;
  }
  if (!selectedLanguage_) {
    showErrorAlert(localized("RAZIV_SELECT_PREFERRED_LANGUAGE"));
    serverPortInput_->resignFirstResponder();
    // showLanguageSelector would close a list that is already open, hence the test.
    if (languageSelectorView_->isHidden()) showLanguageSelector();
    return;
  }
  serverAddressInput_->resignFirstResponder();
  serverPortInput_->resignFirstResponder();
  hideLanguageSelector();
  // Stays up until handleValidation, which takes the loader down first for both outcomes.
  Util::showLoaderBlocking(true, true);

  auto& configuration = KLConfigurationManager::sharedInstance();
  // Must be worked out before updateServerConfig overwrites the stored values. The comparison is
  // by text, so a port "0443" counts as a change from "443" and clears the stored profiles.
  const bool serverChanged =
      address != configuration.MIDDLEWARE_ADDRESS() || port != configuration.MIDDLEWARE_ADDRESS_PORT();
  configuration.updateServerConfig(address, port);
  // The chosen language is the app's language from the next start on.
  configuration.updateUserLanguage(selectedLanguage_->isoLabel());

  // The screen is let go on the main thread, whichever block ends last.
  platform::dispatch::MainHeld<KLLoginSettingsViewController> screen(self());
  // serverChanged is captured by value, as saveData has returned by the time the block needs it.
  platform::dispatch::global()->async([screen, serverChanged] {
    if (serverChanged) {
      // The profile is signed out while it is still stored, so its sign-out
      // (lock reset, event 22) finds it; then every profile goes, and the
      // caches of the old server. All of it writes to the disk: off the
      // main thread, before the new server is asked.
      auto& users = KLUserManager::sharedInstance();
      users.logoutUserWithError(nullptr);
      users.removeAllUsers();
      KLCacheManager::sharedInstance().clearCache();
    }
    // The answer is needed before going on, so the request runs on this worker, where waiting
    // doesn't hold up the main thread.
    const bool valid = KLRestAPIManager::sharedInstance().requestRegionValidation();
    platform::dispatch::main()->async([screen, valid] { screen->handleValidation(valid); });
  });
}

// Runs on the main thread, as it touches the loader, alerts and navigation. A failed validation
// keeps the user on this screen with the inputs as typed.
void KLLoginSettingsViewController::handleValidation(bool valid) {
  Util::hideLoader();
  if (!valid) {
    showErrorAlert(localized("RAZIV_SERVER_ADDRESS_AND_PORT_ARE_NOT_VALID"));
    KLLog(3, "Could not save settins!");
    return;
  }
  const std::string segue =
      KLUserManager::sharedInstance().availableUsers().empty() ? "showAuthorize" : "showLogin";
  auto me = self();
  // The segue is first put to shouldPerformSegueWithIdentifier, and a refusal leaves the screen
  // where it is.
  if (shouldPerformSegueWithIdentifier(segue, me)) performSegueWithIdentifier(segue, me);
}

}  // namespace lumidor
