// Buttons: per-state values with the platform's fall-back, the title label
// and image view following the state, layout, size and a tap.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform::ui {
namespace {

TEST(Button, StateValuesFallBackToNormal) {
  Button button;
  button.setTitle("Play", ControlStateNormal);
  button.setTitle("Pause", ControlStateSelected);
  button.setTitleColor(Color::blackColor(), ControlStateHighlighted);
  // The colour set for highlighted applies to that state alone: selected and highlighted together
  // skip it and end at normal's white. The title of the same combination comes from selected.
  // White is the default here, as no normal colour is set.
  struct Case {
    std::uint32_t state;
    const char* title;
    Color color;
  } cases[] = {
      {ControlStateNormal, "Play", Color::whiteColor()},
      {ControlStateHighlighted, "Play", Color::blackColor()},
      {ControlStateDisabled, "Play", Color::whiteColor()},
      {ControlStateSelected, "Pause", Color::whiteColor()},
      {ControlStateSelected | ControlStateHighlighted, "Pause", Color::whiteColor()},  // selected, then normal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(button.titleForState(c.state), c.title);
    EXPECT_EQ(button.titleColorForState(c.state), c.color);
  }
  // An empty optional removes the normal title. Highlighted never had one of its own, so its
  // fall-back now finds nothing, and the title still stored for selected is not used in its place.
  button.setTitle(std::nullopt, ControlStateNormal);
  EXPECT_FALSE(button.titleForState(ControlStateHighlighted));
}

TEST(Button, ASystemButtonGreysItsTitleWhileDisabled) {
  auto button = Button::buttonWithType(ButtonType::system);
  button->setTitle("Record", ControlStateNormal);
  button->setTitleColor(Color::redColor(), ControlStateNormal);
  button->setEnabled(false);
  // The colour set for normal does not carry over to disabled on a system button, unlike the plain
  // button above, whose disabled state falls back to normal.
  EXPECT_EQ(button->currentTitleColor(), Button::disabledTitleColor);
  EXPECT_EQ(button->titleLabel()->textColor(), Button::disabledTitleColor);
  button->setEnabled(true);
  EXPECT_EQ(button->titleLabel()->textColor(), Color::redColor());
  // A colour of its own for the disabled state wins.
  button->setTitleColor(Color::blueColor(), ControlStateDisabled);
  button->setEnabled(false);
  EXPECT_EQ(button->titleLabel()->textColor(), Color::blueColor());
}

TEST(Button, SubviewsFollowTheCurrentState) {
  Button button(Rect(0, 0, 100, 40));
  auto on = testing::imageOfSize(20, 20), off = testing::imageOfSize(10, 10);
  button.setImage(off, ControlStateNormal);
  button.setImage(on, ControlStateSelected);
  button.setTitle("Off", ControlStateNormal);
  button.setTitle("On", ControlStateSelected);
  // No layout pass is asked for in this test: the setters and the change of state must update the
  // label and image view by themselves.
  EXPECT_EQ(button.titleLabel()->text(), "Off");
  EXPECT_EQ(button.imageView()->image(), off);
  button.setSelected(true);
  EXPECT_EQ(button.currentTitle(), "On");
  EXPECT_EQ(button.titleLabel()->text(), "On");
  EXPECT_EQ(button.currentImage(), on);
  EXPECT_EQ(button.imageView()->image(), on);
  // The label takes no touches of its own, so it does not claim a touch meant for the button.
  EXPECT_FALSE(button.titleLabel()->isUserInteractionEnabled());
  std::string outline = button.outline();
  EXPECT_NE(outline.find("\"On\" selected"), std::string::npos) << outline;
}

TEST(Button, LaysOutImageThenTitleAndSizesToFit) {
  Button button(Rect(0, 0, 200, 50));
  button.titleLabel()->setFont(nullptr);  // the label's default, 17 points
  button.setTitle("abcd", ControlStateNormal);
  button.setImage(testing::imageOfSize(20, 20), ControlStateNormal);
  button.layoutIfNeeded();
  // The title takes its text's measured size, in whole points.
  const Size title = TextMetrics::ceil(TextMetrics::sizeWithFont("abcd", *Font::systemFontOfSize(17)));
  EXPECT_EQ(button.titleLabel()->sizeThatFits({}), title);
  // Image and title side by side, the pair centred.
  const double left = 100 - (20 + title.width) / 2;
  // Vertically each part is centred on its own: the 20-point image starts at (50 - 20) / 2 = 15,
  // and the title is centred on y = 25.
  EXPECT_EQ(button.imageView()->frame(), Rect(left, 15, 20, 20));
  EXPECT_EQ(button.titleLabel()->frame(), Rect(left + 20, 25 - title.height / 2, title.width, title.height));

  button.setContentHorizontalAlignment(ControlContentHorizontalAlignment::left);
  button.setContentEdgeInsets({0, 10, 0, 0});
  button.setTitleEdgeInsets({0, 6, 0, 0});
  button.layoutIfNeeded();
  // The image starts at the content inset of 10. The title follows at 10 + 20 + 6 = 36, so its own
  // inset moves the title but not the image.
  EXPECT_EQ(button.imageView()->frame().origin.x, 10);
  EXPECT_EQ(button.titleLabel()->frame().origin.x, 36);

  // The fitting size adds the content insets to both dimensions and takes the taller of image and
  // title for the height. The title's left inset of 6 is still set but does not count towards the
  // width.
  button.setContentEdgeInsets({5, 10, 5, 10});
  EXPECT_EQ(button.sizeThatFits({}), (Size{10 + 20 + title.width + 10, std::max(20.0, title.height) + 10}));
}

// An image larger than the button shrinks into it, wherever the content is
// aligned: a narrow back button's arrow stays within the button.
TEST(Button, AnImageLargerThanItsRoomShrinksIntoIt) {
  // With the image filling the whole width there is no spare room to distribute, so the three
  // alignments must give the same frame.
  const ControlContentHorizontalAlignment alignments[] = {ControlContentHorizontalAlignment::center,
                                                          ControlContentHorizontalAlignment::left,
                                                          ControlContentHorizontalAlignment::right};
  for (const auto alignment : alignments) {
    Button button(Rect(0, 0, 10, 20));
    button.setImage(testing::imageOfSize(30, 30), ControlStateNormal);
    button.setContentHorizontalAlignment(alignment);
    button.layoutIfNeeded();
    // Width and height are limited separately: 30 by 30 becomes 10 by 20, so the view's frame does
    // not keep the image's proportions.
    EXPECT_EQ(button.imageView()->frame(), Rect(0, 0, 10, 20)) << static_cast<int>(alignment);
  }
}

TEST(Button, RightToLeftPutsTheImageAfterTheTitle) {
  Button button(Rect(0, 0, 200, 50));
  button.titleLabel()->setFont(nullptr);
  button.setTitle("abcd", ControlStateNormal);
  button.setImage(testing::imageOfSize(20, 20), ControlStateNormal);
  button.setContentHorizontalAlignment(ControlContentHorizontalAlignment::right);
  // Forcing right-to-left swaps the pair, putting the title to the left of the image. The inset of
  // 10 on the title's right then becomes the gap between them.
  button.setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
  button.setTitleEdgeInsets({0, 0, 0, 10});
  button.layoutIfNeeded();
  const double titleWidth = button.titleLabel()->sizeThatFits({}).width;
  // The image at the right edge, whatever the title's length; the title before it, 10 apart.
  EXPECT_EQ(button.imageView()->frame().origin.x, 180);
  // The image takes 180 to 200, so the title must end at 180 - 10 = 170. Its end is compared, not
  // its origin, because the origin depends on the measured width.
  EXPECT_EQ(button.titleLabel()->frame().origin.x + titleWidth, 170);
  // A longer title grows to the left, away from the image, which must not move.
  button.setTitle("abcdefgh", ControlStateNormal);
  button.layoutIfNeeded();
  EXPECT_EQ(button.imageView()->frame().origin.x, 180);
}

TEST(Button, TapFiresTouchUpInsideUnlessDisabled) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto button = Button::buttonWithType(ButtonType::system);
  button->setFrame(Rect(10, 10, 100, 44));
  button->setTitle("OK", ControlStateNormal);
  window->addSubview(button);
  int taps = 0;
  button->addTarget(nullptr, [&](Control&, const Event*) { ++taps; }, ControlEventTouchUpInside);
  // The point hits the button whether it is read in the window, where the button spans 10 to 110
  // by 10 to 54, or in the button's own 100 by 44 bounds.
  testing::tap(window, button, {50, 30});
  EXPECT_EQ(taps, 1);
  button->setEnabled(false);
  // The same tap on the disabled button must leave the count at 1.
  testing::tap(window, button, {50, 30});
  EXPECT_EQ(taps, 1);
  // With no title colour set, a system button uses its tint colour. The normal state is asked for
  // by name, so the grey of the disabled state does not interfere although the button is still
  // disabled.
  EXPECT_EQ(button->titleColorForState(ControlStateNormal), button->tintColor());
}

}  // namespace
}  // namespace platform::ui
