#pragma once
#include <memory>
#include <vector>

#include "core/KLLanguage.h"
#include "platform/ui/TextField.h"
#include "settings/KLLanguageSelectorView.h"
#include "shell/KLBaseViewController.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class View;
}  // namespace platform::ui

namespace lumidor {

class KLDropdownSelector;
class KLTextField;

// Before sign-in: the middleware address and port and the app's language.
// Saving goes on to the profile list ("showLogin") when profiles are stored
// on this device, else to the PIN authorisation ("showAuthorize"); a changed
// server first removes the stored profiles and the caches.
class KLLoginSettingsViewController : public KLBaseViewController,
                                      public platform::ui::TextFieldDelegate,
                                      public KLLanguageSelectorViewDelegate {
 public:
  KLLoginSettingsViewController();

  const std::shared_ptr<KLDropdownSelector>& languageInputView() const { return languageInputView_; }
  const std::shared_ptr<KLLanguageSelectorView>& languageSelectorView() const { return languageSelectorView_; }
  const std::shared_ptr<platform::ui::Label>& serverAddressTitleLabel() const { return serverAddressTitleLabel_; }
  const std::shared_ptr<KLTextField>& serverAddressInput() const { return serverAddressInput_; }
  const std::shared_ptr<platform::ui::Label>& serverPortTitleLabel() const { return serverPortTitleLabel_; }
  const std::shared_ptr<KLTextField>& serverPortInput() const { return serverPortInput_; }
  const std::shared_ptr<platform::ui::ImageView>& mainLogoImageView() const { return mainLogoImageView_; }
  const std::shared_ptr<platform::ui::Button>& saveButton() const { return saveButton_; }
  const std::shared_ptr<platform::ui::Button>& clearButton() const { return clearButton_; }
  const std::shared_ptr<KLLanguage>& selectedLanguage() const { return selectedLanguage_; }

  void viewDidLoad() override;

  void saveButtonTouchUpInside();
  void clearButtonTouchUpInside();
  void touchesBegan(const platform::ui::Touches& touches, const platform::ui::Event* event) override;

  bool textFieldShouldBeginEditing(platform::ui::TextField& textField) override;
  bool textFieldShouldReturn(platform::ui::TextField& textField) override;

  // Opens the list (or closes it when open); closes it.
  void showLanguageSelector();
  void hideLanguageSelector();
  void saveData();

  void didSelectLanguage(const std::shared_ptr<KLLanguage>& language) override;

  // The languages the screen offers: the configured ones, by their own names.
  static std::vector<std::shared_ptr<KLLanguage>> offeredLanguages();
  // The list's open height for `count` languages.
  static double languageListHeight(std::size_t count);

 private:
  void buildViews();
  void applyTheme();
  void preselectCurrentLanguage();
  void setLanguageListHeight(double height);
  void handleValidation(bool valid);
  std::shared_ptr<KLLoginSettingsViewController> self();

  std::shared_ptr<KLDropdownSelector> languageInputView_;
  std::shared_ptr<KLLanguageSelectorView> languageSelectorView_;
  std::shared_ptr<platform::ui::Label> serverAddressTitleLabel_;
  std::shared_ptr<KLTextField> serverAddressInput_;
  std::shared_ptr<platform::ui::Label> serverPortTitleLabel_;
  std::shared_ptr<KLTextField> serverPortInput_;
  std::shared_ptr<platform::ui::ImageView> mainLogoImageView_;
  std::shared_ptr<platform::ui::Button> saveButton_;
  std::shared_ptr<platform::ui::Button> clearButton_;
  std::shared_ptr<platform::ui::View> addressTransparencyView_;
  std::shared_ptr<platform::ui::View> portTransparencyView_;
  std::shared_ptr<platform::ui::View> languageTransparencyView_;
  std::shared_ptr<KLLanguage> selectedLanguage_;
};

}  // namespace lumidor
