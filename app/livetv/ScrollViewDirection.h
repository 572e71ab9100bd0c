#pragma once

namespace lumidor {

// The direction of the last horizontal scroll step of a paged collection.
// Only none, right and left are ever assigned.
enum class ScrollViewDirection { none, right, left, directionUp, directionDown, directionCrazy };

}  // namespace lumidor
