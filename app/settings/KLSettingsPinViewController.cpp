/*
 * Takes a new PIN through two secure fields laid over each other, one shown at a time, and sends
 * it for the current profile. setPinType has to come first, because it builds the fields;
 * activateFirstResponder then starts an entry. From there the return key drives the work through
 * textFieldShouldReturn: first entry, second entry, comparison, changePIN. The save runs on a
 * global queue and reports its outcome on the main queue, whether or not this view still exists.
 */
#include "settings/KLSettingsPinViewController.h"

#include <cctype>

#include "core/KLConfigurationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextMetrics.h"
#include "settings/KLSignInSupport.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;

namespace {

// Length as the platform's strings count it (UTF-16 units).
std::size_t settingsPinLength(const std::string& text) {
  // Decoding gives code points, and one above 0xFFFF takes a surrogate pair, so it counts 2. "12"
  // followed by the emoji U+1F600 has length 4, though it shows three characters.
  std::size_t length = 0;
  for (char32_t c : ui::TextMetrics::decode(text)) length += c > 0xFFFF ? 2 : 1;
  return length;
}

}  // namespace

std::string KLSettingsPinViewController::lengthErrorText(const std::string& text, std::int64_t minimum,
                                                         std::int64_t maximum) {
  // Fills "%d", "%i", "%u", "%@" with any of the l/ll/q/z/h modifiers, and
  // positional "%1$ld" forms, with the bounds in order; "%%" is a percent.
  // Anything else is kept as written, so no text can read what is not there.
  const std::int64_t values[] = {minimum, maximum};
  // The bound for the next directive without a position; positional ones do not advance it. With
  // bounds 4 and 8, "%d to %d" gives "4 to 8" and "%2$d, %1$d" gives "8, 4".
  std::size_t next = 0;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t position = 0;
    std::size_t digits = j;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    // Digits are a position only when "$" follows. In "%5d" they are not, so j stays on the 5, no
    // directive matches and the text remains "%5d".
    if (digits > j && digits < text.size() && text[digits] == '$') {
      position = static_cast<std::size_t>(std::stoul(text.substr(j, digits - j)));
      j = digits + 1;
    }
    while (j < text.size() && std::string_view("lqzh").find(text[j]) != std::string_view::npos) ++j;
    if (j < text.size() && std::string_view("diu@").find(text[j]) != std::string_view::npos) {
      const std::size_t index = position > 0 ? position - 1 : next++;
      // A third plain directive gets index 2, past the two bounds, and is copied as written. On a
      // match i moves to the conversion letter, and the loop's increment steps past it.
      if (index < 2) {
        out += std::to_string(values[index]);
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void KLSettingsPinViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(ui::Color::whiteColor());
  root->layer()->setCornerRadius(5);
  root->layer()->setBorderWidth(1);
  root->layer()->setBorderColor(ui::Color::lightGrayColor());
}

// Both fields get this same centred frame, 80 percent of the view's width: in a view 300 wide, x
// is 30 and the width 240. The object must already be owned by a shared_ptr, since it hands itself
// out as the delegate.
std::shared_ptr<ui::TextField> KLSettingsPinViewController::makeField() {
  const ui::Rect bounds = view()->bounds();
  const double width = bounds.size.width * 0.8;
  auto field = std::make_shared<ui::TextField>(
      ui::Rect((bounds.size.width - width) / 2, bounds.size.height / 2 - 15, width, 30));
  field->setDelegate(std::static_pointer_cast<KLSettingsPinViewController>(shared_from_this()));
  field->setReturnKeyType(ui::ReturnKeyType::go);
  field->setKeyboardType(ui::KeyboardType::numbersAndPunctuation);
  field->setTextAlignment(ui::TextAlignment::center);
  field->setSecureTextEntry(true);
  field->setFont(KLThemeManager::sharedInstance().fontWithFontSize(3, 0));
  field->setTextColor(ui::Color::blackColor());
  view()->addSubview(field);
  return field;
}

void KLSettingsPinViewController::setPinType(std::uint64_t pinType) {
  pinType_ = pinType;
  // Icon and fields are made together, so the icon's presence stands for all three. Later calls
  // only change the texts, and what was typed stays until resetInputData.
  if (!lockImageView_) {
    const ui::Rect bounds = view()->bounds();
    lockImageView_ = std::make_shared<ui::ImageView>(ui::Rect(5, bounds.size.height / 2 - 15, 30, 30));
    lockImageView_->setImage(KLImageHelper::getImageForKey("parentalLockScreenIcon"));
    lockImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
    lockImageView_->setBackgroundColor(ui::Color::clearColor());
    view()->addSubview(lockImageView_);
    firstPinTextField_ = makeField();
    secondPinTextField_ = makeField();
    secondPinTextField_->setBorderStyle(ui::TextBorderStyle::none);
    secondPinTextField_->setHidden(true);
  }
  const bool parental = pinType == 2;
  const std::string first = localized(parental ? "RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PARENTAL_PIN_TYPE_NEW"
                                               : "RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PIN_TYPE_NEW");
  const std::string second = localized(parental ? "RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PARENTAL_PIN_RETYPE_NEW"
                                                : "RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PIN_RETYPE_NEW");
  ui::TextAttributes placeholder;
  placeholder.foregroundColor = KLThemeManager::sharedInstance().colorTextDisabled();
  firstPinTextField_->setAttributedPlaceholder(ui::AttributedString(first, placeholder));
  firstPinTextField_->setAccessibilityLabel(first);
  secondPinTextField_->setAttributedPlaceholder(ui::AttributedString(second, placeholder));
  secondPinTextField_->setAccessibilityLabel(second);
}

void KLSettingsPinViewController::activateFirstResponder() {
  resetInputData();
  if (firstPinTextField_) firstPinTextField_->becomeFirstResponder();
}

void KLSettingsPinViewController::resetInputData() {
  // One field is checked for both, as setPinType makes them together; before that there is nothing
  // to reset.
  if (!firstPinTextField_) return;
  firstPinTextField_->setText(std::string());
  secondPinTextField_->setText(std::string());
  firstPinTextField_->setHidden(false);
  secondPinTextField_->setHidden(true);
  pinProcedureFinished_ = false;
}

bool KLSettingsPinViewController::isPinLengthValid(const std::string& pin) {
  auto& configuration = KLConfigurationManager::sharedInstance();
  const std::int64_t minimum = configuration.MIN_PIN_SIZE();
  const std::int64_t maximum = configuration.MAX_PIN_SIZE();
  const auto length = static_cast<std::int64_t>(settingsPinLength(pin));
  if (length >= minimum && length <= maximum) return true;
  Util::showLoaderWithError(
      lengthErrorText(localized("RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PIN_LENGTH_ERROR"), minimum, maximum));
  return false;
}

// Moves the entry on by one step for each press of the return key. A wrong length empties just
// that field and stays on the step; a mismatch empties both and goes back to the first, as either
// entry may hold the typing error.
bool KLSettingsPinViewController::textFieldShouldReturn(ui::TextField& textField) {
  pinProcedureFinished_ = false;
  // A copy is needed: changePIN takes the text by reference and empties the fields before using
  // it.
  const std::string text = textField.text();
  if (&textField == firstPinTextField_.get()) {
    if (isPinLengthValid(text)) {
      firstPinTextField_->setHidden(true);
      secondPinTextField_->setHidden(false);
      secondPinTextField_->becomeFirstResponder();
    } else {
      firstPinTextField_->setText(std::string());
    }
  } else if (&textField == secondPinTextField_.get()) {
    if (!isPinLengthValid(text)) {
      secondPinTextField_->setText(std::string());
    } else if (text == firstPinTextField_->text()) {
      // Reads as true while the second field gives up the keyboard; changePIN then clears it again
      // through resetInputData.
      pinProcedureFinished_ = true;
      secondPinTextField_->resignFirstResponder();
      changePIN(text);
    } else {
      firstPinTextField_->setHidden(false);
      firstPinTextField_->setText(std::string());
      firstPinTextField_->becomeFirstResponder();
      secondPinTextField_->setHidden(true);
      secondPinTextField_->setText(std::string());
      Util::showLoaderWithError(localized("RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PIN_MISSMATCH"));
    }
  }
  return true;
}

// The delegate is told before the save starts, so its call says nothing about success; only the
// loader does.
void KLSettingsPinViewController::changePIN(const std::string& pin) {
  resetInputData();
  if (auto delegate = this->delegate()) delegate->settingsDidChangePin();
  Util::showLoaderBlocking(true, true);
  const auto type = static_cast<KLPinType>(pinType_);
  // Captures values and not the controller, so a later setPinType cannot alter a save under way.
  // Without a current user setPin is skipped and the error text shows.
  dispatch::global()->async([pin, type] {
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    const bool changed = user && user->setPin(pin, type);
    dispatch::main()->async([changed] {
      if (changed) {
        Util::showLoaderCompleted(localized("RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PIN_SUCCESS"));
      } else {
        Util::showLoaderWithError(localized("RAZIV_SETTINGS_ITEM_SECURITY_CHANGE_PIN_ERROR"));
      }
    });
  });
}

}  // namespace lumidor
