#pragma once
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/ui/Control.h"

namespace platform::ui {

enum class DatePickerMode { time, date, dateAndTime, countDownTimer };

// A date wheel. Its date starts as the clock's now and always stays within
// the minimum and maximum dates (setting either pulls the date in). A
// user's spin (spinToDate, what the test driver uses) sends valueChanged;
// setDate in code sends nothing. Locale and time zone are kept for the
// screens that set them (nothing is drawn, so they change no answer).
class DatePicker : public Control {
 public:
  DatePicker();
  explicit DatePicker(Rect frame);

  DatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(DatePickerMode mode) { mode_ = mode; }
  base::Date date() const { return date_; }
  void setDate(base::Date date) { setDate(date, false); }
  void setDate(base::Date date, bool animated);
  const std::optional<base::Date>& minimumDate() const { return minimumDate_; }
  void setMinimumDate(std::optional<base::Date> date);
  const std::optional<base::Date>& maximumDate() const { return maximumDate_; }
  void setMaximumDate(std::optional<base::Date> date);
  const std::optional<std::string>& localeIdentifier() const { return localeIdentifier_; }
  void setLocaleIdentifier(std::optional<std::string> identifier) { localeIdentifier_ = std::move(identifier); }
  const std::optional<std::string>& timeZoneName() const { return timeZoneName_; }
  void setTimeZoneName(std::optional<std::string> name) { timeZoneName_ = std::move(name); }

  // As a user turning the wheels to `date`.
  void spinToDate(base::Date date);

  Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, 216}; }

 protected:
  void outlineContentFields(std::vector<std::string>& fields) const override;

 private:
  base::Date clamped(base::Date date) const;

  DatePickerMode mode_ = DatePickerMode::dateAndTime;
  base::Date date_;
  std::optional<base::Date> minimumDate_, maximumDate_;
  std::optional<std::string> localeIdentifier_, timeZoneName_;
};

}  // namespace platform::ui
