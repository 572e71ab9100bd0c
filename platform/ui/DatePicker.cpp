/*
 * Keeps one date within optional bounds and, in date mode, shows it on three wheels. A turned row
 * reaches the wheels' source, which calls wheelTurned; that reads the three rows back into a date
 * and hands it to setDate, which clamps it and puts the wheels on the result. The source holds the
 * row ranges both directions share, so rows must be read before showDateOnWheels changes them.
 * Changes of mode, bounds, locale or time zone go through rebuildWheels, which replaces the source
 * but keeps the picker view while date mode lasts.
 */
#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/PickerView.h"

namespace platform::ui {

namespace {

constexpr long kFirstUnboundedYear = 1900;
constexpr long kYearsAhead = 100;

}  // namespace

// The three wheels' rows: what each component is ('M' month, 'd' day,
// 'y' year), the month names and the years, in the picker's calendar.
class DatePicker::Wheels : public PickerViewDataSource, public PickerViewDelegate {
 public:
  Wheels(foundation::Calendar calendar, foundation::Locale locale) : calendar(std::move(calendar)) {
    foundation::DateFormatter names;
    names.setLocale(locale);
    names.setTimeZone(this->calendar.timeZone());
    names.setDateFormat("LLLL");
    for (long month = 1; month <= 12; ++month) {
      foundation::DateComponents mid;
      mid.year = 2001, mid.month = month, mid.day = 15, mid.hour = 12;
      months.push_back(names.stringFromDate(this->calendar.dateFromComponents(mid).value_or(base::Date())));
    }
    // The locale's long date tells the order: "MMMM d, y", "d. MMMM y".
    const std::string pattern = foundation::DateFormatter::dateFormatFromTemplate("yMMMMd", locale);
    // Sorting by position gives the wheel order: in "d. MMMM y" the letters stand at 0, 3 and 8,
    // so the order is d, M, y. A letter not found has the largest position and goes last, which
    // keeps all three wheels present.
    std::vector<std::pair<std::size_t, char>> found;
    for (char field : {'M', 'd', 'y'}) {
      std::size_t at = pattern.find(field);
      if (field == 'M') at = std::min(at, pattern.find('L'));
      found.emplace_back(at, field);
    }
    std::stable_sort(found.begin(), found.end());
    for (const auto& [at, field] : found) order.push_back(field);
  }

  long component(char field) const {
    const auto it = std::find(order.begin(), order.end(), field);
    return static_cast<long>(it - order.begin());
  }

  // Tries days from 31 down and takes the first that stays in the month. For April, day 31 yields
  // no date or one in another month, so the answer is 30; when 31, 30 and 29 all fail it is 28.
  long daysIn(long year, long month) const {
    for (long day = 31; day > 28; --day) {
      foundation::DateComponents c;
      c.year = year, c.month = month, c.day = day, c.hour = 12;
      const auto date = calendar.dateFromComponents(c);
      if (date && calendar.component(foundation::Calendar::Unit::month, *date) == month) return day;
    }
    return 28;
  }

  long numberOfComponentsInPickerView(PickerView&) override { return static_cast<long>(order.size()); }
  long numberOfRowsInComponent(PickerView&, long component) override {
    switch (order.at(static_cast<std::size_t>(component))) {
      case 'M': return 12;
      case 'd': return days;
      default: return lastYear - firstYear + 1;
    }
  }
  std::optional<std::string> titleForRow(PickerView&, long row, long component) override {
    switch (order.at(static_cast<std::size_t>(component))) {
      case 'M': return months.at(static_cast<std::size_t>(row));
      case 'd': return std::to_string(row + 1);
      default: return std::to_string(firstYear + row);
    }
  }
  void didSelectRow(PickerView&, long, long) override {
    if (owner) owner->wheelTurned();
  }

  foundation::Calendar calendar;
  std::vector<std::string> months;
  std::vector<char> order;
  long firstYear = kFirstUnboundedYear, lastYear = kFirstUnboundedYear;
  long days = 31;
  // Not owned. The date picker clears it before letting go of this source, so a callback arriving
  // later does nothing.
  DatePicker* owner = nullptr;
};

DatePicker::DatePicker() : DatePicker(Rect(0, 0, 320, 216)) {}

DatePicker::DatePicker(Rect frame) : Control(frame), date_(base::Clock::currentDate()) {}

DatePicker::~DatePicker() {
  if (wheelsSource_) wheelsSource_->owner = nullptr;
}

base::Date DatePicker::clamped(base::Date date) const {
  // The maximum is applied last, so it wins if the minimum is later than it.
  if (minimumDate_ && date < *minimumDate_) date = *minimumDate_;
  if (maximumDate_ && date > *maximumDate_) date = *maximumDate_;
  return date;
}

void DatePicker::setDatePickerMode(DatePickerMode mode) {
  if (mode_ == mode) return;
  mode_ = mode;
  rebuildWheels();
}

void DatePicker::setDate(base::Date date, bool) {
  date_ = clamped(date);
  setNeedsDisplay();
  showDateOnWheels();
}

void DatePicker::setMinimumDate(std::optional<base::Date> date) {
  minimumDate_ = date;
  date_ = clamped(date_);
  rebuildWheels();
}

void DatePicker::setMaximumDate(std::optional<base::Date> date) {
  maximumDate_ = date;
  date_ = clamped(date_);
  rebuildWheels();
}

void DatePicker::setLocaleIdentifier(std::optional<std::string> identifier) {
  localeIdentifier_ = std::move(identifier);
  rebuildWheels();
}

void DatePicker::setTimeZoneName(std::optional<std::string> name) {
  timeZoneName_ = std::move(name);
  rebuildWheels();
}

void DatePicker::spinToDate(base::Date date) {
  if (!isEnabled()) return;
  // The date is set first, so an action that reads it gets the clamped value. Actions run even
  // when the date did not change.
  setDate(date, true);
  sendActions(ControlEventValueChanged, nullptr);
}

void DatePicker::rebuildWheels() {
  if (mode_ != DatePickerMode::date) {
    if (wheels_) wheels_->removeFromSuperview();
    wheels_.reset();
    if (wheelsSource_) wheelsSource_->owner = nullptr;
    wheelsSource_.reset();
    return;
  }
  foundation::TimeZone zone = foundation::TimeZone::local();
  // A name that gives no zone falls back to the local one.
  if (timeZoneName_) zone = foundation::TimeZone::named(*timeZoneName_).value_or(zone);
  const foundation::Locale locale =
      localeIdentifier_ ? foundation::Locale(*localeIdentifier_) : foundation::Locale::current();
  if (wheelsSource_) wheelsSource_->owner = nullptr;
  // Month names and wheel order are fixed in the constructor, so a new locale or zone needs a new
  // source.
  wheelsSource_ = std::make_shared<Wheels>(foundation::Calendar(zone), locale);
  wheelsSource_->owner = this;
  if (!wheels_) {
    wheels_ = std::make_shared<PickerView>(bounds());
    wheels_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    wheels_->setAccessibilityIdentifier("date wheels");
    addSubview(wheels_);
  }
  wheels_->setDataSource(wheelsSource_);
  wheels_->setDelegate(wheelsSource_);
  // daysIn never answers less than 28, so 0 is sure to differ in showDateOnWheels and force the
  // reload.
  wheelsSource_->days = 0;  // reloaded whatever the date
  showDateOnWheels();
}

void DatePicker::showDateOnWheels() {
  if (!wheels_ || !wheelsSource_) return;
  Wheels& w = *wheelsSource_;
  using Unit = foundation::Calendar::Unit;
  const long year = w.calendar.component(Unit::year, date_);
  const long month = w.calendar.component(Unit::month, date_);
  const long day = w.calendar.component(Unit::day, date_);
  // Without a minimum the rows start at 1900, or at the date's own year if that is earlier, so its
  // row is never negative: 1984 is row 84, while 1850 becomes row 0.
  const long first = minimumDate_ ? w.calendar.component(Unit::year, *minimumDate_) : std::min(kFirstUnboundedYear, year);
  const long last = maximumDate_ ? w.calendar.component(Unit::year, *maximumDate_) : year + kYearsAhead;
  const long days = w.daysIn(year, month);
  // The reload comes before the selection because the row counts depend on these ranges. Without a
  // maximum the last year moves with the date, so any change of year reloads.
  if (first != w.firstYear || last != w.lastYear || days != w.days) {
    w.firstYear = first, w.lastYear = last, w.days = days;
    wheels_->reloadAllComponents();
  }
  wheels_->selectRow(month - 1, w.component('M'), false);
  wheels_->selectRow(day - 1, w.component('d'), false);
  wheels_->selectRow(year - first, w.component('y'), false);
}

void DatePicker::wheelTurned() {
  if (!wheels_ || !wheelsSource_ || !isEnabled()) return;
  Wheels& w = *wheelsSource_;
  const long year = w.firstYear + wheels_->selectedRowInComponent(w.component('y'));
  const long month = wheels_->selectedRowInComponent(w.component('M')) + 1;
  // The day wheel still has the rows of the month shown before: turning January 31 to February
  // 2023 reads day 31, which becomes 28.
  const long day = std::min(wheels_->selectedRowInComponent(w.component('d')) + 1, w.daysIn(year, month));
  // The time of day stays as it was.
  foundation::DateComponents c = w.calendar.components(date_);
  c.year = year, c.month = month, c.day = day;
  // The old era and weekday belong to the previous date and could contradict the new day.
  c.era.reset(), c.weekday.reset();
  const auto date = w.calendar.dateFromComponents(c);
  if (!date) return;
  setDate(*date, true);
  sendActions(ControlEventValueChanged, nullptr);
}

void DatePicker::outlineContentFields(std::vector<std::string>& fields) const {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "date %.0f", date_.timeIntervalSince1970());
  fields.push_back(buffer);
}

}  // namespace platform::ui
