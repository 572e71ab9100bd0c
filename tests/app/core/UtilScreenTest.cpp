// Util's screen and device checks.
#include <gtest/gtest.h>

#include "core/Util.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace {

using lumidor::Util;
namespace ui = platform::ui;

class UtilScreen : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // The device and the main screen are shared by the whole process. They are reset before a test
  // as well as after it, so that sizes or idioms set elsewhere cannot decide a result here.
  static void reset() {
    ui::Device::currentDevice().reset();
    ui::Screen::mainScreen().reset();
  }
};

TEST_F(UtilScreen, PhoneScreenSizeClasses) {
  struct Case {
    ui::Size size;
    // Zero stands for a size that matches none of the classes.
    unsigned long expected;
  };
  // The last row shows that a portrait phone can have no class either: 375 x 812 gives 0, just as
  // the 768 x 1024 screen does.
  const Case cases[] = {
      {{320, 480}, 1}, {{480, 320}, 1},  // the smallest phone in either order
      {{320, 568}, 2}, {{568, 320}, 0},  // the others in portrait order only
      {{375, 667}, 3}, {{667, 375}, 0}, {{414, 736}, 4}, {{736, 414}, 0},
      {{768, 1024}, 0}, {{375, 812}, 0},
  };
  for (const Case& c : cases) {
    // The size is set through the shared screen, which Util reads again on each call; a remembered
    // value would fail from the second row on.
    ui::Screen::mainScreen().setBoundsSize(c.size);
    EXPECT_EQ(Util::phoneScreenSize(), c.expected) << c.size.width << " x " << c.size.height;
    EXPECT_EQ(Util::screenSize(), c.size);
  }
}

TEST_F(UtilScreen, IdiomChecks) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    bool pad, phone;
  };
  const Case cases[] = {
      {ui::UserInterfaceIdiom::phone, false, true},
      {ui::UserInterfaceIdiom::pad, true, false},
      {ui::UserInterfaceIdiom::unspecified, false, true},  // a device that cannot tell counts as a phone
  };
  for (const Case& c : cases) {
    ui::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
    EXPECT_EQ(Util::isPad(), c.pad) << static_cast<long>(c.idiom);
    EXPECT_EQ(Util::isPhone(), c.phone) << static_cast<long>(c.idiom);
  }
}

TEST_F(UtilScreen, PhoneXIsTheNativeHeightOf2436) {
  ui::Screen& screen = ui::Screen::mainScreen();
  screen.setBoundsSize({375, 812});
  // The native height is points times scale, 812 x 3 = 2436, so both values are needed before the
  // check can succeed.
  screen.setScale(3);
  EXPECT_TRUE(Util::isPhoneX());  // native bounds follow: 1125 x 2436
  screen.setBoundsSize({812, 375});
  EXPECT_TRUE(Util::isPhoneX());  // native bounds stay in portrait
  // A native size set directly takes the place of the derived one. Its height of 2688 must be
  // refused, since the check wants exactly 2436 and not merely a tall screen.
  screen.setNativeBoundsSize(ui::Size{1242, 2688});
  EXPECT_FALSE(Util::isPhoneX());
  screen.reset();
  EXPECT_FALSE(Util::isPhoneX());
}

}  // namespace
