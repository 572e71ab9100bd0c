#pragma once
// The fixture of a screen test: a manual clock from the start, the screen as
// the root of a key window with a driver on it, and everything a screen can
// leave behind put back at the end (what it presented, the loading overlay,
// the keyboard, the device and screen settings, the clock).
//
//   class MyScreen : public platform::testing::ScreenTest {};
//   TEST_F(MyScreen, ...) {
//     auto screen = show<KOLDebugViewController>();   // or show(controller)
//     driver().tap(driver().findByLabel("debug clear logs"));
//     auto alert = topScreen<ui::AlertController>();
//     advance(0.5);                                     // the clock, then what became due
//   }
//
// Device and screen settings (the idiom, the screen size) go before show():
// the window takes the screen's bounds when it is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Device.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::testing {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { base::Clock::setCurrent(clock_); }

  void TearDown() override {
    if (window_) {
      window_->endEditing(true);
      if (auto root = window_->rootViewController()) root->dismissViewControllerAnimated(false);
    }
    components::ProgressOverlay::dismiss();
    ui::flushAnimations();
    dispatch::drainMain();
    ui::Keyboard::reset();
    base::Clock::setCurrent(nullptr);
    ui::Device::currentDevice().reset();
    ui::Screen::mainScreen().reset();
  }

  // Makes `screen` the root of a new key window the size of the screen and
  // settles (its view loads and appears).
  template <class T>
  std::shared_ptr<T> show(std::shared_ptr<T> screen) {
    // A window that follows the screen, so a test can resize it (driver().resizeWindow).
    window_ = std::make_shared<ui::Window>();
    window_->setRootViewController(screen);
    window_->makeKeyAndVisible();
    driver_ = std::make_unique<ui::UIDriver>(window_);
    driver_->settle();
    return screen;
  }
  template <class T, class... Args>
  std::shared_ptr<T> show(Args&&... args) {
    return show(std::make_shared<T>(std::forward<Args>(args)...));
  }

  ui::UIDriver& driver() { return *driver_; }
  const std::shared_ptr<ui::Window>& window() const { return window_; }
  const std::shared_ptr<base::ManualClock>& clock() const { return clock_; }

  // The screen on top of the window (the last one presented), as T.
  template <class T = ui::ViewController>
  std::shared_ptr<T> topScreen() const {
    return driver_ ? driver_->topScreen<T>() : nullptr;
  }

  // Moves the clock on and runs what became due.
  void advance(double seconds) { driver_ ? driver_->advanceBy(seconds) : clock_->advance(seconds); }

  // The four ways a screen is seen: phone and tablet, left to right and
  // right to left. Set before `show`.
  struct Variant {
    const char* name;
    bool tablet;
    bool rightToLeft;
  };
  static constexpr Variant kVariants[] = {
      {"phone-ltr", false, false}, {"phone-rtl", false, true}, {"tablet-ltr", true, false}, {"tablet-rtl", true, true}};
  static void usePhone() {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::phone);
    ui::Screen::mainScreen().setBoundsSize({667, 375});
  }
  static void useTablet() {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
    ui::Screen::mainScreen().setBoundsSize({1024, 768});
  }
  static void use(const Variant& variant) {
    variant.tablet ? useTablet() : usePhone();
    ui::Device::currentDevice().setUserInterfaceLayoutDirection(
        variant.rightToLeft ? ui::UserInterfaceLayoutDirection::rightToLeft
                            : ui::UserInterfaceLayoutDirection::leftToRight);
  }

  // Keeps the window's picture as <name>.png in the folder that
  // LUMIDOR_SCREEN_PICTURES names, to look at while building a screen;
  // nothing without it. Takes the test's drawing device and direction in
  // its name ("login-tablet-rtl").
  void keepPicture(const std::string& name) const {
    const char* folder = std::getenv("LUMIDOR_SCREEN_PICTURES");
    if (!folder || !*folder || !driver_) return;
    std::string error;
    EXPECT_TRUE(driver_->snapshot(std::string(folder) + "/" + name + ".png", &error)) << error;
  }

  // The contrast of two opaque colours as WCAG 2 defines it, from 1 (the
  // same) to 21 (black on white); ordinary text wants at least 4.5.
  static double contrastRatio(const ui::Color& a, const ui::Color& b) {
    auto luminance = [](const ui::Color& c) {
      auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  }

  // For failure messages: `message` and the window's outline.
  std::string explain(const std::string& message) const {
    return driver_ ? driver_->explain(message) : message;
  }

 private:
  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  std::shared_ptr<ui::Window> window_;
  std::unique_ptr<ui::UIDriver> driver_;
};

}  // namespace platform::testing
