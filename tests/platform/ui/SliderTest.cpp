// Sliders: clamping, geometry, and dragging the thumb with continuous and
// non-continuous value-changed events.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "platform/ui/Slider.h"

namespace platform::ui {
namespace {

using testing::Finger;

TEST(Slider, ValueStaysBetweenTheBounds) {
  Slider slider;
  struct Case {
    double set, expected;
  } cases[] = {{0.5, 0.5}, {-1, 0}, {2, 1}};
  for (const auto& c : cases) {
    slider.setValue(c.set, true);
    EXPECT_EQ(slider.value(), c.expected);
  }
  // The new minimum lies above the maximum of 1, so both the maximum and the value rise to 10.
  slider.setMinimumValue(10);  // pulls the maximum and the value along
  EXPECT_EQ(slider.maximumValue(), 10);
  EXPECT_EQ(slider.value(), 10);
  slider.setMaximumValue(20);
  // 15 must be set while the maximum is still 20; lowering the maximum afterwards is what cuts the
  // value to 12.
  slider.setValue(15);
  slider.setMaximumValue(12);
  EXPECT_EQ(slider.value(), 12);
}

TEST(Slider, TrackAndThumbRectangles) {
  Slider slider(Rect(0, 0, 231, 31));
  Rect track = slider.trackRectForBounds(slider.bounds());
  // The track is 2 high and centred: (31 − 2) / 2 = 14.5.
  EXPECT_EQ(track, Rect(0, 14.5, 231, 2));
  EXPECT_EQ(slider.thumbRectForBounds(slider.bounds(), track, 0), Rect(0, 0, 31, 31));
  // The thumb travels the width less its own, 231 − 31 = 200, so half the range puts its left edge
  // at 100.
  EXPECT_EQ(slider.thumbRectForBounds(slider.bounds(), track, 0.5), Rect(100, 0, 31, 31));
  EXPECT_EQ(slider.thumbRectForBounds(slider.bounds(), track, 1), Rect(200, 0, 31, 31));
  slider.setThumbImage(testing::imageOfSize(11, 11), ControlStateNormal);
  // A smaller thumb travels further, 231 − 11 = 220, and is centred at (31 − 11) / 2 = 10.
  EXPECT_EQ(slider.thumbRectForBounds(slider.bounds(), track, 1), Rect(220, 10, 11, 11));
  EXPECT_EQ(slider.thumbImageForState(ControlStateHighlighted), slider.thumbImageForState(ControlStateNormal));
}

// The parameter is whether the slider is continuous.
class SliderDrag : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    window = std::make_shared<Window>(Rect(0, 0, 400, 200));
    slider = std::make_shared<Slider>(Rect(0, 0, 231, 31));
    slider->setContinuous(GetParam());
    window->addSubview(slider);
    slider->addTarget(this, [this](Control& c, const Event*) { values.push_back(static_cast<Slider&>(c).value()); },
                      ControlEventValueChanged);
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<Slider> slider;
  std::vector<double> values;
};

TEST_P(SliderDrag, DraggingTheThumbMovesTheValue) {
  Finger finger(window, slider, {15, 15});  // on the thumb at 0
  EXPECT_TRUE(slider->isTracking());
  EXPECT_TRUE(slider->isHighlighted());
  // The value follows the finger's position, not the distance moved: (65.5 − 15.5) / 200 = 0.25,
  // though the finger came down at 15.
  finger.moveTo({65.5, 15});   // thumb centre 50 points along 200 of travel
  finger.moveTo({115.5, 15});
  EXPECT_EQ(slider->value(), 0.5);
  if (GetParam()) {
    EXPECT_EQ(values, (std::vector<double>{0.25, 0.5}));
  } else {
    EXPECT_TRUE(values.empty());
  }
  finger.liftAt({115.5, 15});
  // Lifting where the last move ended adds no event to a continuous slider; the other kind sends
  // its only one here.
  EXPECT_EQ(values, GetParam() ? (std::vector<double>{0.25, 0.5}) : (std::vector<double>{0.5}));
}

TEST_P(SliderDrag, ATouchAwayFromTheThumbDoesNotTrack) {
  // At value 0 the thumb covers x from 0 to 31, so 180 hits the bare track.
  Finger finger(window, slider, {180, 15});
  EXPECT_FALSE(slider->isTracking());
  EXPECT_FALSE(slider->isHighlighted());
  finger.moveTo({200, 15});
  finger.liftAt({200, 15});
  EXPECT_EQ(slider->value(), 0);
  EXPECT_TRUE(values.empty());
}

INSTANTIATE_TEST_SUITE_P(ContinuousOrNot, SliderDrag, ::testing::Bool());

}  // namespace
}  // namespace platform::ui
