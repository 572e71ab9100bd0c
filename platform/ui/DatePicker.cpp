#include "platform/ui/DatePicker.h"

#include <cstdio>

#include "platform/base/Clock.h"

namespace platform::ui {

DatePicker::DatePicker() : DatePicker(Rect(0, 0, 320, 216)) {}

DatePicker::DatePicker(Rect frame) : Control(frame), date_(base::Clock::currentDate()) {}

base::Date DatePicker::clamped(base::Date date) const {
  if (minimumDate_ && date < *minimumDate_) date = *minimumDate_;
  if (maximumDate_ && date > *maximumDate_) date = *maximumDate_;
  return date;
}

void DatePicker::setDate(base::Date date, bool) {
  date_ = clamped(date);
  setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<base::Date> date) {
  minimumDate_ = date;
  date_ = clamped(date_);
}

void DatePicker::setMaximumDate(std::optional<base::Date> date) {
  maximumDate_ = date;
  date_ = clamped(date_);
}

void DatePicker::spinToDate(base::Date date) {
  if (!isEnabled()) return;
  setDate(date, true);
  sendActions(ControlEventValueChanged, nullptr);
}

void DatePicker::outlineContentFields(std::vector<std::string>& fields) const {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "date %.0f", date_.timeIntervalSince1970());
  fields.push_back(buffer);
}

}  // namespace platform::ui
