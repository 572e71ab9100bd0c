#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace lumidor {

class KLPlayerMosaicMatrixViewDelegate {
 public:
  virtual ~KLPlayerMosaicMatrixViewDelegate() = default;
  virtual void mosaicMatrixViewDidFocusItemAtIndex(long index) = 0;
  virtual void mosaicMatrixViewDidSelectAtIndex(long index) = 0;
};

// An invisible grid over a mosaic's picture, of the mosaic's shape: a first
// tap on a tile focuses it (a frame marks it), a second tap on the same tile
// chooses it. Tiles are tagged 140 + row × columns + column.
class KLPlayerMosaicMatrixView : public platform::ui::View {
 public:
  static constexpr long kFirstTileTag = 140;
  // The largest number of columns or rows a mosaic layout may have.
  static constexpr long kMaxTilesPerSide = 10;

  explicit KLPlayerMosaicMatrixView(platform::ui::Rect frame);

  void setDelegate(std::weak_ptr<KLPlayerMosaicMatrixViewDelegate> delegate) { delegate_ = std::move(delegate); }
  // "CxR": columns and rows, each a whole number from 1 to 10. Anything else
  // is refused with a log line and leaves the grid as it was; a valid layout
  // replaces the tiles of an earlier one.
  void setMatrix(const std::string& matrix);
  void drawMatrix();
  void cellTapped(platform::ui::View& tile);
  void setBorderToView(platform::ui::View& view);

  long selectedCellTag() const { return selectedCellTag_; }
  platform::ui::Size matrixSize() const { return matrixSize_; }

 private:
  std::weak_ptr<KLPlayerMosaicMatrixViewDelegate> delegate_;
  long selectedCellTag_ = 0;
  platform::ui::Size matrixSize_;
};

}  // namespace lumidor
