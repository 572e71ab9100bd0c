#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/ui/Control.h"

namespace platform::ui {

enum class DatePickerMode { time, date, dateAndTime, countDownTimer };

class PickerView;

// A date wheel. Its date starts as the clock's now and always stays within
// the minimum and maximum dates (setting either pulls the date in). A
// user's spin (spinToDate, what the test driver uses, or a turn of its
// wheels) sends valueChanged; setDate in code sends nothing.
//
// In date mode it shows three wheels a person turns by finger or mouse
// wheel (a PickerView): the month by name, the day and the year, in the
// order of the locale's long date ("March 17, 1984": month, day, year), in
// the locale and time zone set (else the current ones). The years run from
// the minimum date's to the maximum date's (unbounded: 1900 to a hundred
// years after the date shown); a day past the chosen month's end becomes its
// last. The time modes show no wheels: no screen uses them.
class DatePicker : public Control {
 public:
  DatePicker();
  explicit DatePicker(Rect frame);
  ~DatePicker() override;

  DatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(DatePickerMode mode);
  base::Date date() const { return date_; }
  void setDate(base::Date date) { setDate(date, false); }
  void setDate(base::Date date, bool animated);
  const std::optional<base::Date>& minimumDate() const { return minimumDate_; }
  void setMinimumDate(std::optional<base::Date> date);
  const std::optional<base::Date>& maximumDate() const { return maximumDate_; }
  void setMaximumDate(std::optional<base::Date> date);
  const std::optional<std::string>& localeIdentifier() const { return localeIdentifier_; }
  void setLocaleIdentifier(std::optional<std::string> identifier);
  const std::optional<std::string>& timeZoneName() const { return timeZoneName_; }
  void setTimeZoneName(std::optional<std::string> name);

  // As a user turning the wheels to `date`.
  void spinToDate(base::Date date);
  // The wheels shown (date mode), nullptr in the others.
  const std::shared_ptr<PickerView>& wheels() const { return wheels_; }

  Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, 216}; }

 protected:
  void outlineContentFields(std::vector<std::string>& fields) const override;

 private:
  class Wheels;
  base::Date clamped(base::Date date) const;
  // Builds the wheels for the mode, locale and bounds, showing the date.
  void rebuildWheels();
  void showDateOnWheels();
  // A wheel a person turned: the date its three wheels name.
  void wheelTurned();

  DatePickerMode mode_ = DatePickerMode::dateAndTime;
  base::Date date_;
  std::optional<base::Date> minimumDate_, maximumDate_;
  std::optional<std::string> localeIdentifier_, timeZoneName_;
  std::shared_ptr<PickerView> wheels_;
  std::shared_ptr<Wheels> wheelsSource_;
};

}  // namespace platform::ui
