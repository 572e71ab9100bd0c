// The small value controls: switch, page control, progress view, activity
// indicator and date picker.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Switch.h"

namespace platform::ui {
namespace {

TEST(Switch, ATapTogglesAndSendsValueChangedButCodeDoesNot) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  // Asks for 200 by 200, but a switch keeps its own fixed size whatever frame it is given.
  auto toggle = std::make_shared<Switch>(Rect(10, 10, 200, 200));
  EXPECT_EQ(toggle->bounds().size, Switch::kSize);
  window->addSubview(toggle);
  std::vector<bool> seen;
  toggle->addTarget(nullptr, [&](Control& c, const Event*) { seen.push_back(static_cast<Switch&>(c).isOn()); },
                    ControlEventValueChanged);
  // Turns the switch on from code, which must stay silent. It also sets the state from which the
  // tap below goes to off, hence the single false in seen.
  toggle->setOn(true, true);
  EXPECT_TRUE(seen.empty());
  testing::tap(window, toggle, {20, 20});
  EXPECT_EQ(seen, (std::vector<bool>{false}));
  toggle->setEnabled(false);
  testing::tap(window, toggle, {20, 20});
  // Still the one entry from the first tap: a disabled switch ignores the touch.
  EXPECT_EQ(seen.size(), 1u);
}

TEST(PageControl, PagesAreClampedAndTapsStepByHalf) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto pages = std::make_shared<PageControl>(Rect(0, 0, 100, 37));
  window->addSubview(pages);
  pages->setNumberOfPages(3);
  // Pages count from 0, so with three of them 7 is brought down to 2, the last.
  pages->setCurrentPage(7);
  EXPECT_EQ(pages->currentPage(), 2);
  int changes = 0;
  pages->addTarget(nullptr, [&](Control&, const Event*) { ++changes; }, ControlEventValueChanged);
  testing::tap(window, pages, {90, 10});  // right half at the last page: no change
  EXPECT_EQ(changes, 0);
  // The left half steps one page back, from 2 to 1, and this time the page changes, so one event
  // is sent.
  testing::tap(window, pages, {10, 10});
  EXPECT_EQ(pages->currentPage(), 1);
  EXPECT_EQ(changes, 1);
  // Leaves only page 0, so the current page has to follow from 1 to 0.
  pages->setNumberOfPages(1);
  EXPECT_EQ(pages->currentPage(), 0);
  // A single page still shows its dot until hiding it is asked for.
  EXPECT_TRUE(pages->showsDots());
  pages->setHidesForSinglePage(true);
  EXPECT_FALSE(pages->showsDots());
}

TEST(ProgressView, ProgressIsClamped) {
  ProgressView bar(Rect(0, 0, 200, 2));
  // Gives a value inside the range, one below 0 and one above 1. The expected results are exact in
  // binary, so they can be compared without a tolerance.
  for (auto [set, expected] : {std::pair{0.25, 0.25}, std::pair{-3.0, 0.0}, std::pair{4.0, 1.0}}) {
    bar.setProgress(set, true);
    EXPECT_EQ(bar.progress(), expected);
  }
  bar.setProgress(0.5);
  // Half of the width of 200 is filled, at the bar's full height.
  EXPECT_EQ(bar.progressRect(), Rect(0, 0, 100, 2));
}

TEST(ActivityIndicatorView, HidesWhenStopped) {
  ActivityIndicatorView spinner(ActivityIndicatorViewStyle::whiteLarge);
  EXPECT_EQ(spinner.bounds().size, (Size{37, 37}));
  // A new spinner is not animating and hides when stopped by default, so it starts out hidden.
  EXPECT_TRUE(spinner.isHidden());
  spinner.startAnimating();
  EXPECT_TRUE(spinner.isAnimating());
  EXPECT_FALSE(spinner.isHidden());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
  // Acts at once on a spinner that is already stopped: it shows again without starting to animate.
  spinner.setHidesWhenStopped(false);
  EXPECT_FALSE(spinner.isHidden());
  EXPECT_FALSE(spinner.isAnimating());
}

TEST(DatePicker, DateStaysWithinTheBoundsAndSpinsSendValueChanged) {
  auto clock = std::make_shared<base::ManualClock>(base::Date::fromTimeIntervalSince1970(1000000));
  // Has to come before the picker is made, because a new picker takes its date from the current
  // clock.
  base::Clock::setCurrent(clock);
  DatePicker picker;
  EXPECT_EQ(picker.date(), base::Date::fromTimeIntervalSince1970(1000000));
  picker.setDatePickerMode(DatePickerMode::date);
  // The date of 1000000 lies past the new maximum, so it is pulled back to 500 without a call to
  // setDate.
  picker.setMaximumDate(base::Date::fromTimeIntervalSince1970(500));
  EXPECT_EQ(picker.date(), base::Date::fromTimeIntervalSince1970(500));
  picker.setMinimumDate(base::Date::fromTimeIntervalSince1970(100));
  int changes = 0;
  picker.addTarget(nullptr, [&](Control&, const Event*) { ++changes; }, ControlEventValueChanged);
  // Below the minimum of 100, so it becomes 100. Like the bounds, a date set from code sends no
  // event.
  picker.setDate(base::Date::fromTimeIntervalSince1970(0));
  EXPECT_EQ(picker.date(), base::Date::fromTimeIntervalSince1970(100));
  EXPECT_EQ(changes, 0);
  // Stands for the user turning the wheels, so unlike setDate it sends ValueChanged.
  picker.spinToDate(base::Date::fromTimeIntervalSince1970(300));
  EXPECT_EQ(changes, 1);
  // The current clock is shared by the whole process, so it is put back for the tests that follow.
  // The checks above don't return early, so this line is reached when one of them fails.
  base::Clock::setCurrent(nullptr);
}

// Date mode shows the month, day and year wheels in the locale's order; a
// turn of one sends the date the three name, a day past the month's end
// becoming its last.
TEST(DatePicker, ItsWheelsShowTheDateAndATurnChangesIt) {
  const auto zone = *foundation::TimeZone::named("Europe/Ljubljana");
  const foundation::Calendar calendar(zone);
  // Builds a date in the same zone as the picker's, so that a day set here is the day the wheels
  // show.
  auto at = [&](long year, long month, long day) {
    foundation::DateComponents c;
    c.year = year, c.month = month, c.day = day;
    return *calendar.dateFromComponents(c);
  };
  struct Case {
    const char* locale;
    std::vector<std::string> selected;  // the wheels' titles, in order
  };
  for (const Case& c : {Case{"en_US", {"January", "31", "2024"}}, Case{"de_DE", {"31", "Januar", "2024"}}}) {
    SCOPED_TRACE(c.locale);
    DatePicker picker(Rect(0, 0, 320, 216));
    picker.setTimeZoneName("Europe/Ljubljana");
    picker.setLocaleIdentifier(std::string(c.locale));
    picker.setDatePickerMode(DatePickerMode::date);
    picker.setDate(at(2024, 1, 31));
    auto wheels = picker.wheels();
    // The wheels are dereferenced from here on, so a null ends the test.
    ASSERT_TRUE(wheels);
    EXPECT_EQ(wheels->frame(), picker.bounds());
    ASSERT_EQ(wheels->numberOfComponents(), 3);
    std::vector<std::string> shown;
    for (long component = 0; component < 3; ++component) {
      auto row = std::dynamic_pointer_cast<Label>(wheels->viewForRow(wheels->selectedRowInComponent(component), component));
      // A missing row, or one that isn't a label with text, gives an empty string, so it shows up
      // as a mismatch below instead of a crash.
      shown.push_back(row && row->text() ? *row->text() : "");
    }
    EXPECT_EQ(shown, c.selected);
    int changes = 0;
    picker.addTarget(nullptr, [&](Control&, const Event*) { ++changes; }, ControlEventValueChanged);
    // The index of the month wheel: 1 when the day comes first, as in de_DE, else 0. The day wheel
    // is then 1 - month, and the year is wheel 2 in both locales.
    const long month = c.selected[0] == "31" ? 1 : 0;
    wheels->spinBy(1, month);  // February: the 31st becomes the 29th
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picker.date(), at(2024, 2, 29));
    // The day wheel shrinks from 31 rows to the 29 of February 2024.
    EXPECT_EQ(wheels->numberOfRowsInComponent(1 - month), 29);
    // Turns the year back from 2024 to 2023, where the 29th again has to give way to the month's
    // last day, the 28th.
    wheels->spinBy(-1, 2);  // 2023: no 29th of February
    EXPECT_EQ(picker.date(), at(2023, 2, 28));
  }
}

}  // namespace
}  // namespace platform::ui
