/*
 * Splits the view into a grid of tiles and reports taps on them by index, counted row by row from
 * 0. setMatrix() checks the layout text and stores it in matrixSize_, from which drawMatrix()
 * builds the tiles. cellTapped() compares the tapped tile's tag with selectedCellTag_ to tell a
 * new focus from a choice.
 */
#include "playback/KLPlayerMosaicMatrixView.h"

#include <charconv>
#include <optional>

#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace lumidor {

using namespace platform::ui;

namespace {

// A side of the layout: digits only, 1 to the most tiles per side.
std::optional<long> mosaicSide(const std::string& text) {
  // Two characters are enough for the limit of 10, so "010" is refused.
  if (text.empty() || text.size() > 2) return std::nullopt;
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is not a digit, so "4a" would pass as 4 without the
  // check on end.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Also catches a minus sign, which from_chars accepts: "-3" parses and is refused here.
  if (value < 1 || value > KLPlayerMosaicMatrixView::kMaxTilesPerSide) return std::nullopt;
  return value;
}

}  // namespace

KLPlayerMosaicMatrixView::KLPlayerMosaicMatrixView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clearColor());
  setAccessibilityLabel("mosaic");
}

void KLPlayerMosaicMatrixView::setMatrix(const std::string& matrix) {
  const auto x = matrix.find('x');
  std::optional<long> columns, rows;
  // Exactly one x is allowed: "3x2" gives 3 columns and 2 rows, while "3x2x1" leaves both sides
  // unset.
  if (x != std::string::npos && matrix.find('x', x + 1) == std::string::npos) {
    columns = mosaicSide(matrix.substr(0, x));
    rows = mosaicSide(matrix.substr(x + 1));
  }
  if (!columns || !rows) {
    KLLog(2, "Mosaic layout \"%@\" refused: it must be columns x rows, each from 1 to %ld.", matrix,
          static_cast<long>(kMaxTilesPerSide));
    return;
  }
  matrixSize_ = Size(static_cast<double>(*columns), static_cast<double>(*rows));
  drawMatrix();
}

void KLPlayerMosaicMatrixView::drawMatrix() {
  // A new layout replaces the tiles of the one before.
  const auto old = subviews();
  // old is a copy, so removing tiles does not disturb the loop.
  for (const auto& tile : old) tile->removeFromSuperview();
  const long columns = static_cast<long>(matrixSize_.width);
  const long rows = static_cast<long>(matrixSize_.height);
  if (columns < 1 || rows < 1) return;
  const double w = bounds().width() / static_cast<double>(columns);
  const double h = bounds().height() / static_cast<double>(rows);
  for (long row = 0; row < rows; ++row) {
    for (long column = 0; column < columns; ++column) {
      auto tile = std::make_shared<View>(Rect(static_cast<double>(column) * w, static_cast<double>(row) * h, w, h));
      // With 3 columns, row 1 and column 2 give 140 + 3 + 2 = 145, reported as index 5.
      const long tag = kFirstTileTag + row * columns + column;
      tile->setTag(tag);
      tile->setAccessibilityLabel("mosaic tile " + std::to_string(tag - kFirstTileTag));
      // A shared pointer in the handler would make the tile keep itself alive through its own
      // recognizer.
      View* raw = tile.get();
      auto tap = std::make_shared<TapGestureRecognizer>(this, [this, raw](GestureRecognizer&) { cellTapped(*raw); });
      tile->addGestureRecognizer(tap);
      addSubview(tile);
      // The top right tile starts focused, index 2 in a "3x2" grid. The delegate must be set
      // beforehand to hear of it.
      if (row == 0 && column == columns - 1) {
        setBorderToView(*tile);
        selectedCellTag_ = tag;
        if (auto d = delegate_.lock()) d->mosaicMatrixViewDidFocusItemAtIndex(tag - kFirstTileTag);
      }
    }
  }
}

void KLPlayerMosaicMatrixView::cellTapped(View& tapped) {
  for (const auto& tile : subviews()) {
    if (tile.get() == &tapped) {
      setBorderToView(*tile);
    } else {
      tile->layer()->setBorderWidth(0);
    }
  }
  const long tag = tapped.tag();
  auto d = delegate_.lock();
  // The starting tile already counts as focused, so its first tap is a choice.
  if (tag == selectedCellTag_) {
    if (d) d->mosaicMatrixViewDidSelectAtIndex(tag - kFirstTileTag);
  } else {
    selectedCellTag_ = tag;
    if (d) d->mosaicMatrixViewDidFocusItemAtIndex(tag - kFirstTileTag);
  }
}

void KLPlayerMosaicMatrixView::setBorderToView(View& view) {
  view.layer()->setBorderWidth(2);
  view.layer()->setBorderColor(KLThemeManager::sharedInstance().colorProgress());
}

}  // namespace lumidor
