// Segmented controls: segments added and removed, selection by code and by
// taps, momentary mode.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "platform/ui/SegmentedControl.h"

namespace platform::ui {
namespace {

TEST(SegmentedControl, SegmentsAndSelectionStayConsistent) {
  SegmentedControl control({"Male", "Female"});
  EXPECT_EQ(control.numberOfSegments(), 2);
  EXPECT_EQ(control.selectedSegmentIndex(), SegmentedControl::kNoSegment);
  control.setSelectedSegmentIndex(1);
  control.insertSegmentWithTitle("Other", 0, false);
  EXPECT_EQ(control.selectedSegmentIndex(), 2);  // the selection moves with its segment
  EXPECT_EQ(control.titleForSegmentAtIndex(0), "Other");
  control.removeSegmentAtIndex(2, false);
  EXPECT_EQ(control.selectedSegmentIndex(), SegmentedControl::kNoSegment);
  control.setSelectedSegmentIndex(7);  // out of range reads as none
  EXPECT_EQ(control.selectedSegmentIndex(), SegmentedControl::kNoSegment);
  EXPECT_FALSE(control.titleForSegmentAtIndex(9));
}

TEST(SegmentedControl, ATapOnAnotherSegmentSelectsItAndSendsValueChanged) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto control = std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B", "C"});
  control->setFrame(Rect(0, 0, 300, 32));
  control->setSelectedSegmentIndex(0);
  window->addSubview(control);
  int changes = 0;
  control->addTarget(nullptr, [&](Control&, const Event*) { ++changes; }, ControlEventValueChanged);

  testing::tap(window, control, {250, 16});
  EXPECT_EQ(control->selectedSegmentIndex(), 2);
  EXPECT_EQ(changes, 1);
  testing::tap(window, control, {250, 16});  // the selected one again: nothing
  EXPECT_EQ(changes, 1);
  control->setEnabled(false, 1);
  testing::tap(window, control, {150, 16});  // a disabled segment: nothing
  EXPECT_EQ(control->selectedSegmentIndex(), 2);
  control->setMomentary(true);
  testing::tap(window, control, {250, 16});
  EXPECT_EQ(changes, 2);
  EXPECT_NE(control->outline().find("[A|B|*C]"), std::string::npos) << control->outline();
}

}  // namespace
}  // namespace platform::ui
