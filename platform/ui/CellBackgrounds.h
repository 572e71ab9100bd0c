#pragma once
#include <memory>

#include "platform/ui/View.h"

// The background views of cells and of header and footer views, shared by
// the table and collection views' cells.
namespace platform::ui::cellbackgrounds {

// Puts `view` in `slot` as the cell's backmost subview, filling its bounds,
// in place of what was there.
inline void replaceBackgroundView(View& cell, std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
  if (slot == view) return;
  if (slot) slot->removeFromSuperview();
  slot = std::move(view);
  if (slot) {
    slot->setFrame(cell.bounds());
    cell.insertSubviewAtIndex(slot, 0);
  }
}

// The selected background is in the tree only while it shows, just above
// the background view.
inline void showSelectedBackground(View& cell, const std::shared_ptr<View>& selectedBackground,
                                   const std::shared_ptr<View>& background, bool shows) {
  if (!selectedBackground) return;
  bool inTree = selectedBackground->superviewPointer() == &cell;
  if (shows && !inTree) {
    selectedBackground->setFrame(cell.bounds());
    if (background && background->superviewPointer() == &cell) {
      cell.insertSubviewAboveSubview(selectedBackground, background);
    } else {
      cell.insertSubviewAtIndex(selectedBackground, 0);
    }
  } else if (!shows && inTree) {
    selectedBackground->removeFromSuperview();
  }
}

}  // namespace platform::ui::cellbackgrounds
