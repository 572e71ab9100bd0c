#pragma once
// Shared helpers of the list tests: a manual clock, a finger on a window,
// and a journal of scroll-delegate calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/ui/IndexPath.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/Touch.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"

namespace listtest {

namespace ui = platform::ui;
namespace base = platform::base;

// Index paths, row or item first as the platform names them.
inline ui::IndexPath rowAt(long row, long section = 0) { return ui::IndexPath::indexPathForRow(row, section); }
inline ui::IndexPath itemAt(long item, long section = 0) { return ui::IndexPath::indexPathForItem(item, section); }

// A fixture on a manual clock: advance() moves time and runs what became due.
// Lists are touched in `window` (320 × 480) through `driver`.
class ClockFixture : public ::testing::Test {
 protected:
  void SetUp() override { base::Clock::setCurrent(clock_); }
  void TearDown() override {
    platform::dispatch::drainMain();
    base::Clock::setCurrent(nullptr);
  }
  void advance(double seconds) {
    clock_->advance(seconds);
    platform::dispatch::drainMain();
  }
  // Runs the clock on in frames until nothing scrolls any more.
  void settle(double limit = 10) {
    for (double t = 0; t < limit; t += 1.0 / 60) advance(1.0 / 60);
  }
  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  ui::UIDriver driver{window};
};

// One finger on a window: down, moves and up, each sent through the window.
// Its times are its own; the clock stays where it is.
struct Finger {
  std::shared_ptr<ui::Window> window;
  ui::TouchPtr touch;
  ui::Point at;
  double time = 100;

  void send() {
    ui::Event event(ui::Event::Type::touches, time, {touch});
    window->sendEvent(event);
  }
  void down(ui::Point p) {
    at = p;
    touch = std::make_shared<ui::Touch>(window, p, time);
    touch->setView(window->hitTest(p, nullptr));
    send();
  }
  void move(ui::Point p) {
    at = p;
    time += 0.016;
    touch->update(ui::TouchPhase::moved, p, time);
    send();
  }
  void up() {
    time += 0.016;
    touch->update(ui::TouchPhase::ended, at, time);
    send();
  }
  void tap(ui::Point p) {
    down(p);
    up();
  }
};

// Writes down the scroll calls; runs of didScroll become one "didScroll" entry.
struct ScrollJournal : ui::ScrollViewDelegate {
  std::vector<std::string> calls;
  std::vector<ui::Point> offsets;  // at each didScroll
  std::vector<ui::Point> velocities;
  // When set, willEndDragging moves the target here.
  std::optional<ui::Point> retarget;

  void note(const std::string& call) {
    if (call == "didScroll" && !calls.empty() && calls.back() == "didScroll") return;
    calls.push_back(call);
  }
  void scrollViewDidScroll(ui::ScrollView& v) override {
    offsets.push_back(v.contentOffset());
    note("didScroll");
  }
  void scrollViewWillBeginDragging(ui::ScrollView&) override { note("willBeginDragging"); }
  void scrollViewWillEndDragging(ui::ScrollView&, ui::Point velocity, ui::Point* target) override {
    velocities.push_back(velocity);
    if (retarget) *target = *retarget;
    note("willEndDragging");
  }
  void scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) override {
    note(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
  }
  void scrollViewWillBeginDecelerating(ui::ScrollView&) override { note("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(ui::ScrollView&) override { note("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { note("didEndScrollingAnimation"); }
};

}  // namespace listtest
