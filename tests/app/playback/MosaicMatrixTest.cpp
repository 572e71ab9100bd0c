// The grid over a mosaic's picture: its tiles by layout, the first focus on
// the top-right tile, focus then choice by taps, bad layouts refused with a
// log line, and a second layout replacing the first.
#include <gtest/gtest.h>

#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"
#include "playback/KLPlayerMosaicMatrixView.h"
#include "support/LogCapture.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;

// Writes both callbacks into one list of texts, so a test can compare which came, for which tile
// and in what order.
class TileDelegate : public KLPlayerMosaicMatrixViewDelegate {
 public:
  void mosaicMatrixViewDidFocusItemAtIndex(long index) override { events.push_back("focus " + std::to_string(index)); }
  void mosaicMatrixViewDidSelectAtIndex(long index) override { events.push_back("select " + std::to_string(index)); }
  std::vector<std::string> events;
};

class MosaicMatrix : public platform::testing::ScreenTest {
 protected:
  // Each call shows a new root with a new 400 by 300 grid, but the grids of one test share the
  // delegate. A test that makes several has to clear the events between them.
  std::shared_ptr<KLPlayerMosaicMatrixView> make() {
    auto root = std::make_shared<ui::ViewController>();
    show(root);
    auto grid = std::make_shared<KLPlayerMosaicMatrixView>(ui::Rect(0, 0, 400, 300));
    // Set before a layout is given, because setMatrix already reports the first focus.
    grid->setDelegate(delegate_);
    root->view()->addSubview(grid);
    return grid;
  }
  std::shared_ptr<TileDelegate> delegate_ = std::make_shared<TileDelegate>();
};

TEST_F(MosaicMatrix, ALayoutMakesItsTilesAndFocusesTheTopRightOne) {
  auto grid = make();
  grid->setMatrix("2x2");
  ASSERT_EQ(grid->subviews().size(), 4u);
  // Two columns of 400 / 2 = 200 and two rows of 300 / 2 = 150, numbered along the rows from the
  // top left. A tile's tag is 140 plus its index.
  const ui::Rect frames[] = {{0, 0, 200, 150}, {200, 0, 200, 150}, {0, 150, 200, 150}, {200, 150, 200, 150}};
  for (long i = 0; i < 4; ++i) {
    auto tile = grid->viewWithTag(140 + i);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->frame(), frames[i]);
  }
  // The top-right tile has the index columns - 1, here 1, so its tag is 141.
  EXPECT_EQ(grid->selectedCellTag(), 141);
  EXPECT_EQ(grid->viewWithTag(141)->layer()->borderWidth(), 2);
  EXPECT_EQ(delegate_->events, std::vector<std::string>{"focus 1"});
}

TEST_F(MosaicMatrix, AFirstTapFocusesATileAndASecondChoosesIt) {
  auto grid = make();
  grid->setMatrix("3x2");
  struct Step {
    long tile;
    const char* event;
  };
  // Tile 2 has the first focus in a 3x2 grid, but the taps on 4 and 0 move it away, so tile 2 must
  // be focused again before a tap chooses it.
  const Step steps[] = {{4, "focus 4"}, {4, "select 4"}, {0, "focus 0"}, {2, "focus 2"}, {2, "select 2"}};
  for (const auto& step : steps) {
    delegate_->events.clear();
    ASSERT_TRUE(driver().tap(grid->viewWithTag(140 + step.tile)));
    EXPECT_EQ(delegate_->events, std::vector<std::string>{step.event}) << "tile " << step.tile;
    for (long i = 0; i < 6; ++i) {
      EXPECT_EQ(grid->viewWithTag(140 + i)->layer()->borderWidth(), i == step.tile ? 2 : 0) << "the frame marks only the tapped tile";
    }
  }
}

TEST_F(MosaicMatrix, BadLayoutsAreRefusedWithALogLineAndDrawNothing) {
  // Zero, missing or extra parts, signs, fractions, letters and spaces are refused, and so are
  // sides above 10. The twenty nines do not fit a 64-bit number, so the parser must also cope with
  // overflow.
  const char* bad[] = {"0x2", "2x0", "x3", "3x", "", "2", "2x2x2", "axb", "2.5x2", "-1x2", "11x2", "2x11",
                       "100000x100000", "99999999999999999999x2", " 2x2", "2x 2"};
  for (const char* layout : bad) {
    SCOPED_TRACE(layout);
    auto grid = make();
    delegate_->events.clear();
    // The capture has to exist before setMatrix, which writes the line during the call.
    platform::testing::LogCapture log;
    grid->setMatrix(layout);
    EXPECT_TRUE(grid->subviews().empty());
    EXPECT_TRUE(delegate_->events.empty());
    EXPECT_TRUE(log.contains(std::string("Mosaic layout \"") + layout + "\" refused")) << "no clear log line";
  }
  auto grid = make();
  grid->setMatrix("10x10");
  EXPECT_EQ(grid->subviews().size(), 100u) << "the largest layout is drawn";
  grid->setMatrix("1x1");
  EXPECT_EQ(grid->subviews().size(), 1u);
}

TEST_F(MosaicMatrix, ASecondLayoutReplacesTheFirstAndABadOneKeepsIt) {
  auto grid = make();
  grid->setMatrix("2x2");
  grid->setMatrix("3x1");
  ASSERT_EQ(grid->subviews().size(), 3u) << "no tiles of the first layout left";
  // Three columns of 400 / 3, about 133.3 wide, put tile 2 at about 266.7; the single row takes
  // the full height of 300.
  EXPECT_EQ(grid->viewWithTag(142)->frame(), ui::Rect(400.0 * 2 / 3, 0, 400.0 / 3, 300));
  // Tag 143 belonged to the fourth tile of the 2x2 layout, so finding it here would mean an old
  // tile stayed behind.
  EXPECT_FALSE(grid->viewWithTag(143));
  EXPECT_EQ(grid->selectedCellTag(), 142);
  // A refused layout leaves the drawn tiles alone; the grid is not emptied first.
  grid->setMatrix("0x2");
  EXPECT_EQ(grid->subviews().size(), 3u);
}

}  // namespace
}  // namespace lumidor
