#pragma once
#include <cstdint>

namespace platform::ui {

class View;

// Changes whenever what a view and its subtree show may have changed
// (setNeedsDisplay, its look, its size or scroll, a subview added, moved,
// removed or changed), but not when the view itself only moves: a renderer
// keeps a rasterising layer's picture while it holds. Main thread only.
std::uint64_t contentVersion(const View& view);
// Marks the view's picture and its superviews' as changed.
void noteContentChanged(const View& view);

}  // namespace platform::ui
