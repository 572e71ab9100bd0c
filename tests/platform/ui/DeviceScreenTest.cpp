// The device and main-screen facts that layout code reads.
#include <gtest/gtest.h>

#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace {

namespace ui = platform::ui;

// The device is one shared object, so whatever a test sets remains for the tests that follow until
// reset() is called. The checks use EXPECT, which carries on after a failure, so the reset is
// still reached.
TEST(DeviceTest, DefaultsDescribeAPhoneAndCanBeSetAndReset) {
  auto& device = ui::Device::currentDevice();
  EXPECT_EQ(device.userInterfaceIdiom(), ui::UserInterfaceIdiom::phone);
  EXPECT_EQ(device.model(), "iPhone");
  EXPECT_EQ(device.systemName(), "iOS");
  EXPECT_EQ(device.systemVersion(), "12.4");
  EXPECT_FALSE(device.name().empty());
  EXPECT_EQ(device.userInterfaceLayoutDirection(), ui::UserInterfaceLayoutDirection::leftToRight);

  device.setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
  EXPECT_EQ(device.model(), "iPad");  // the model follows the idiom until set
  // From here the explicit model wins over the one derived from the idiom, until the reset drops
  // it.
  device.setModel("Test model");
  device.setName("Kitchen tablet");
  device.setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  EXPECT_EQ(device.model(), "Test model");
  EXPECT_EQ(device.name(), "Kitchen tablet");
  EXPECT_EQ(device.userInterfaceLayoutDirection(), ui::UserInterfaceLayoutDirection::rightToLeft);

  device.reset();
  EXPECT_EQ(device.userInterfaceIdiom(), ui::UserInterfaceIdiom::phone);
  EXPECT_EQ(device.model(), "iPhone");
  EXPECT_EQ(device.userInterfaceLayoutDirection(), ui::UserInterfaceLayoutDirection::leftToRight);
}

TEST(ScreenTest, DefaultsDescribeALandscapeRetinaPhone) {
  auto& screen = ui::Screen::mainScreen();
  // Landscape 667×375 at scale 2 makes 1334×750 pixels; the native bounds swap the sides and read
  // 750×1334.
  EXPECT_EQ(screen.bounds(), ui::Rect(0, 0, 667, 375));
  EXPECT_EQ(screen.scale(), 2.0);
  EXPECT_EQ(screen.statusBarOrientation(), ui::InterfaceOrientationLandscapeRight);
  // Native bounds are pixels, in portrait.
  EXPECT_EQ(screen.nativeBounds(), ui::Rect(0, 0, 750, 1334));
}

TEST(ScreenTest, NativeBoundsFollowTheBoundsUnlessSet) {
  auto& screen = ui::Screen::mainScreen();
  screen.setBoundsSize({414, 896});
  screen.setScale(3);
  // 414 × 3 = 1242 and 896 × 3 = 2688. These bounds are already portrait, so no sides are swapped.
  EXPECT_EQ(screen.nativeBounds(), ui::Rect(0, 0, 1242, 2688));
  screen.setNativeBoundsSize(ui::Size{1125, 2436});
  EXPECT_EQ(screen.nativeBounds(), ui::Rect(0, 0, 1125, 2436));
  // Clearing the explicit size brings back the derived one, rather than keeping the last value
  // set.
  screen.setNativeBoundsSize(std::nullopt);
  EXPECT_EQ(screen.nativeBounds(), ui::Rect(0, 0, 1242, 2688));
  // Puts back the shared screen's size and scale, which the test above relies on finding at their
  // defaults.
  screen.reset();
  EXPECT_EQ(screen.bounds(), ui::Rect(0, 0, 667, 375));
}

}  // namespace
