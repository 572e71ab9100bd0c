// Image views: the image shown by highlight, sizes, placement by content
// mode and tinting of template images.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "platform/ui/ImageView.h"

namespace platform::ui {
namespace {

// Checks which image a view picks and measures, where its content mode puts that image, and when
// the tint colour applies. Each test builds its own view and reads the results back from it
// without drawing. The highlighted flag selects the image first and the size answers follow that
// choice, while the placement rectangle comes from the view's bounds, the image's size and the
// mode.
TEST(ImageView, ShowsTheHighlightedImageOnlyWhileHighlighted) {
  auto normal = testing::imageOfSize(40, 20), lit = testing::imageOfSize(10, 10);
  ImageView view(normal, lit);
  EXPECT_EQ(view.frame(), Rect(0, 0, 40, 20));
  EXPECT_FALSE(view.isUserInteractionEnabled());
  EXPECT_EQ(view.currentImage(), normal);
  view.setHighlighted(true);
  EXPECT_EQ(view.currentImage(), lit);
  EXPECT_EQ(view.sizeThatFits({}), (Size{10, 10}));
  view.setImage(nullptr);
  view.setHighlightedImage(nullptr);
  // With neither image left, -1 on both axes says the view has no size of its own.
  EXPECT_EQ(view.intrinsicContentSize(), (Size{-1, -1}));
}

TEST(ImageView, PlacesTheImageByContentMode) {
  ImageView view(Rect(0, 0, 100, 50));
  view.setImage(testing::imageOfSize(40, 20));
  struct Case {
    ContentMode mode;
    Rect expected;
  } cases[] = {
      {ContentMode::scaleToFill, Rect(0, 0, 100, 50)},   {ContentMode::scaleAspectFit, Rect(0, 0, 100, 50)},
      {ContentMode::center, Rect(30, 15, 40, 20)},       {ContentMode::left, Rect(0, 15, 40, 20)},
      {ContentMode::right, Rect(60, 15, 40, 20)},        {ContentMode::bottomRight, Rect(60, 30, 40, 20)},
  };
  for (const auto& c : cases) {
    view.setContentMode(c.mode);
    EXPECT_EQ(view.imageRect(), c.expected) << static_cast<int>(c.mode);
  }
  // Filling takes the larger of the two ratios: max(100 / 20, 50 / 20) = 5 makes the image 100 ×
  // 100, and centring it gives y = (50 - 100) / 2 = -25.
  view.setImage(testing::imageOfSize(20, 20));
  view.setContentMode(ContentMode::scaleAspectFill);
  EXPECT_EQ(view.imageRect(), Rect(0, -25, 100, 100));
}

TEST(ImageView, TemplateImagesTakeTheTintColour) {
  ImageView view(Rect(0, 0, 10, 10));
  auto image = testing::imageOfSize(10, 10);
  view.setImage(image);
  EXPECT_FALSE(view.displayedTintColor());
  view.setImage(image->imageWithRenderingMode(Image::RenderingMode::alwaysTemplate));
  view.setTintColor(Color::whiteColor());
  EXPECT_EQ(view.displayedTintColor(), Color::whiteColor());
}

}  // namespace
}  // namespace platform::ui
