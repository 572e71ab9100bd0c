// The clock of the menu and the players: the hour without a leading zero,
// the minutes and the capitalised short date in the device's zone, redrawn
// by a one-second timer that never keeps the view alive; its fonts and the
// hour's alignment in both directions; the search button only when the
// theme asks for it, and what tapping it does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "platform/base/Clock.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TextICU.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "shell/controls/KLDateWithSearchView.h"
#include "core/KLImageHelper.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
namespace fn = platform::foundation;
using platform::base::Any;
using platform::base::Date;
using platform::base::Dictionary;

// 07:05 UTC on 14 July 2017: 09:05 in Ljubljana (summer time).
constexpr double k0905 = 1500015900;

struct SearchCounter : KLDateWithSearchViewDelegate {
  void searchContent() override { ++searches; }
  int searches = 0;
};

class DateWithSearchView : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    fn::TimeZone::setDefault(fn::TimeZone::named("Europe/Ljubljana"));
    clock()->set(Date::fromTimeIntervalSince1970(k0905));
  }
  void TearDown() override {
    ScreenTest::TearDown();
    fn::TimeZone::setDefault(std::nullopt);
  }
  static void setSearch(bool on) {
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"search-layout", Any(on ? 1 : 0)}}, false);
  }
  // The clock as a nib places it: made, then woken; shown in a screen.
  std::shared_ptr<KLDateWithSearchView> showClock(ui::Rect frame) {
    auto screen = std::make_shared<ui::ViewController>();
    auto clockView = std::make_shared<KLDateWithSearchView>(frame);
    clockView->awakeFromNib();
    screen->view()->addSubview(clockView);
    show(screen);
    return clockView;
  }
};

TEST_F(DateWithSearchView, ShowsTheLocalHourAndMinutesAndTicksEverySecond) {
  auto clockView = showClock({0, 0, 84, 50});
  EXPECT_EQ(clockView->hourLabel()->text(), "9");
  EXPECT_EQ(clockView->minuteLabel()->text(), "05");
  EXPECT_EQ(clockView->dateLabel()->text(),
            fn::capitalized(Util::sharedUtil().localizedShortDate(Date::fromTimeIntervalSince1970(k0905))));
  ASSERT_TRUE(clockView->dateTimer());
  EXPECT_EQ(clockView->dateTimer()->timeInterval(), 1);
  EXPECT_TRUE(clockView->dateTimer()->repeats());

  advance(54);  // 09:05:54: no new minute yet
  EXPECT_EQ(clockView->minuteLabel()->text(), "05");
  advance(6);   // 09:06:00, shown by the tick of that second
  EXPECT_EQ(clockView->minuteLabel()->text(), "06");
  clock()->set(Date::fromTimeIntervalSince1970(k0905 + 15 * 3600 - 5 * 60));  // 00:00 next day
  advance(1);
  EXPECT_EQ(clockView->hourLabel()->text(), "0");
  EXPECT_EQ(clockView->minuteLabel()->text(), "00");
}

TEST_F(DateWithSearchView, TheDateIsTheLocalesShortDateWithEachWordCapitalised) {
  fn::Locale::setCurrent(fn::Locale::localeWithIdentifier("sl_SI"));
  Util::resetForTesting();  // as launched on a device set to it, whatever a test before formatted
  auto clockView = showClock({0, 0, 120, 80});
  const std::string raw = Util::sharedUtil().localizedShortDate(Date::fromTimeIntervalSince1970(k0905));
  EXPECT_EQ(raw, "jul. 14");  // the language writes its months in lower case
  EXPECT_EQ(clockView->dateLabel()->text(), "Jul. 14");
  fn::Locale::setCurrent(std::nullopt);
  Util::resetForTesting();
}

TEST_F(DateWithSearchView, TheTimerDoesNotKeepTheViewAlive) {
  auto clockView = std::make_shared<KLDateWithSearchView>(ui::Rect(0, 0, 84, 50));
  clockView->awakeFromNib();
  std::weak_ptr<platform::components::WeakTargetTimer> timer = clockView->dateTimer();
  std::weak_ptr<KLDateWithSearchView> weak = clockView;
  clockView.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(timer.expired() || !timer.lock()->isValid());
  advance(2);  // nothing fires into the gone view
}

TEST_F(DateWithSearchView, FontsAndTheHoursAlignmentFollowTheDeviceAndDirection) {
  struct Case {
    bool pad, rtl;
    double hour, minutes, date;
    ui::TextAlignment hourAlignment;
  };
  const Case cases[] = {
      {true, false, 36, 22, 14, ui::TextAlignment::right},
      {true, true, 36, 22, 14, ui::TextAlignment::left},
      {false, false, 36 / 1.6, 22 / 1.6, 14 / 1.6, ui::TextAlignment::right},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pad ? "tablet" : "phone") + (c.rtl ? " RTL" : ""));
    ui::Device::currentDevice().setUserInterfaceIdiom(c.pad ? ui::UserInterfaceIdiom::pad : ui::UserInterfaceIdiom::phone);
    ui::Device::currentDevice().setUserInterfaceLayoutDirection(c.rtl ? ui::UserInterfaceLayoutDirection::rightToLeft
                                                                      : ui::UserInterfaceLayoutDirection::leftToRight);
    auto clockView = showClock({0, 0, KLDateWithSearchView::clockWidth(), c.pad ? 80.0 : 50.0});
    EXPECT_NEAR(clockView->hourLabel()->font()->pointSize(), c.hour, 1e-6);
    EXPECT_NEAR(clockView->minuteLabel()->font()->pointSize(), c.minutes, 1e-6);
    EXPECT_NEAR(clockView->dateLabel()->font()->pointSize(), c.date, 1e-6);
    EXPECT_EQ(clockView->hourLabel()->textAlignment(), c.hourAlignment);
    EXPECT_EQ(clockView->minuteLabel()->textAlignment(), ui::TextAlignment::natural);
    EXPECT_EQ(clockView->hourLabel()->textColor(), *KLThemeManager::sharedInstance().colorText());
    // The hour stands before the minutes in the reading direction.
    const auto hour = clockView->hourLabel()->frame();
    const auto minutes = clockView->minuteLabel()->frame();
    if (c.rtl) {
      EXPECT_GE(hour.origin.x, minutes.origin.x + minutes.size.width);
    } else {
      EXPECT_LE(hour.origin.x + hour.size.width, minutes.origin.x);
    }
    // The text fits its label.
    for (const auto& label : {clockView->hourLabel(), clockView->minuteLabel(), clockView->dateLabel()}) {
      EXPECT_EQ(label->displayedLines().size(), 1u) << *label->text();
      EXPECT_LE(label->sizeThatFits({1000, 1000}).width, label->frame().size.width) << *label->text();
    }
  }
}

TEST_F(DateWithSearchView, TheSearchButtonIsThereOnlyWhenTheThemeAsksForIt) {
  for (bool search : {false, true}) {
    SCOPED_TRACE(search ? "search" : "clock only");
    setSearch(search);
    auto clockView = showClock({0, 0, search ? KLDateWithSearchView::clockWithSearchWidth()
                                             : KLDateWithSearchView::clockWidth(), 50});
    auto counter = std::make_shared<SearchCounter>();
    clockView->setDelegate(counter);
    auto button = clockView->searchButton();
    EXPECT_EQ(clockView->viewMode(), search ? 1 : 0);
    EXPECT_EQ(button->isHidden(), !search);
    EXPECT_EQ(static_cast<bool>(button->imageForState(ui::ControlStateNormal)), search);
    if (!search) {
      EXPECT_FALSE(button->accessibilityLabel());
      EXPECT_FALSE(button->backgroundColor());
      EXPECT_FALSE(driver().findByLabel("search button"));
      continue;
    }
    EXPECT_EQ(button->imageForState(ui::ControlStateNormal)->size(), KLImageHelper::getImageForKey("searchIcon")->size());
    EXPECT_EQ(button->backgroundColor(), KLThemeManager::sharedInstance().colorSearch());
    EXPECT_FALSE(button->clipsToBounds());
    EXPECT_EQ(button->layer()->cornerRadius(), button->frame().size.width / 2);
    EXPECT_EQ(button->layer()->shadowOpacity(), 0.3);
    EXPECT_EQ(button->layer()->shadowRadius(), 20);
    EXPECT_EQ(button->layer()->shadowOffset(), ui::Size(0, 0));
    // Entirely inside the clock, beside the minutes and the date.
    const auto frame = button->frame();
    EXPECT_GE(frame.origin.x, KLDateWithSearchView::clockWidth());
    EXPECT_LE(frame.origin.x + frame.size.width, clockView->bounds().size.width);
    driver().tap(driver().findByLabel("search button"));
    EXPECT_EQ(counter->searches, 1);
    // A delegate that is gone is not called.
    counter.reset();
    driver().tap(driver().findByLabel("search button"));
  }
}

TEST_F(DateWithSearchView, TheShadowForPicturesIsDarkAndSoft) {
  auto clockView = showClock({0, 0, 84, 50});
  clockView->setShadow();
  auto layer = clockView->view()->layer();
  EXPECT_EQ(layer->shadowColor(), ui::Color::blackColor());
  EXPECT_EQ(layer->shadowOpacity(), 0.9);
  EXPECT_EQ(layer->shadowRadius(), 5);
  EXPECT_EQ(layer->shadowOffset(), ui::Size(0, 0));
}

}  // namespace
}  // namespace lumidor
