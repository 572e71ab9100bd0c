#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ImageView;
}

namespace lumidor {

// What the PIN-change view tells the detail table: both entries agree and
// the change is about to be sent.
class KLSettingsPINViewControllerDelegate {
 public:
  virtual ~KLSettingsPINViewControllerDelegate() = default;
  virtual void settingsDidChangePin() = 0;
};

// The small view in which the user types a new PIN twice (the profile's
// own PIN, type 1, or the parental PIN, type 2). Each entry is checked
// against the configured length bounds; matching entries are sent for the
// current profile on a global queue, the outcome shown in the loader.
// Main thread only.
class KLSettingsPinViewController : public platform::ui::ViewController, public platform::ui::TextFieldDelegate {
 public:
  KLSettingsPinViewController() = default;

  std::shared_ptr<KLSettingsPINViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLSettingsPINViewControllerDelegate>& delegate) { delegate_ = delegate; }
  bool pinProcedureFinished() const { return pinProcedureFinished_; }
  std::uint64_t pinType() const { return pinType_; }
  const std::shared_ptr<platform::ui::TextField>& firstPinTextField() const { return firstPinTextField_; }
  const std::shared_ptr<platform::ui::TextField>& secondPinTextField() const { return secondPinTextField_; }
  const std::shared_ptr<platform::ui::ImageView>& lockImageView() const { return lockImageView_; }

  void viewDidLoad() override;

  // Stores the type, makes the icon and fields on first use and sets the
  // placeholders of the type.
  void setPinType(std::uint64_t pinType);
  // resetInputData, then the keyboard opens on the first field.
  void activateFirstResponder();
  // Both fields empty, the first shown, the second hidden.
  void resetInputData();
  // Within the configured bounds (inclusive); otherwise the length message
  // shows and the answer is false. Any characters count.
  bool isPinLengthValid(const std::string& pin);
  // Sends the new PIN.
  void changePIN(const std::string& pin);

  bool textFieldShouldReturn(platform::ui::TextField& textField) override;

  // The length message with the bounds put in its two number directives;
  // the text (a downloaded translation) is never used as a format itself.
  static std::string lengthErrorText(const std::string& text, std::int64_t minimum, std::int64_t maximum);

 private:
  std::shared_ptr<platform::ui::TextField> makeField();

  std::weak_ptr<KLSettingsPINViewControllerDelegate> delegate_;
  bool pinProcedureFinished_ = false;
  std::uint64_t pinType_ = 0;
  std::shared_ptr<platform::ui::TextField> firstPinTextField_;
  std::shared_ptr<platform::ui::TextField> secondPinTextField_;
  std::shared_ptr<platform::ui::ImageView> lockImageView_;
};

}  // namespace lumidor
