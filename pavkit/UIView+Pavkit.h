#pragma once
#include <cstdint>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class View;
}

// The kit's helpers on views: frame accessors, rounded corners, a pulse, a
// spin and a dashed line. Main thread only, like the views themselves.
namespace pavkit::view {

// Rounds the chosen corners (platform::ui::RectCorner bits). All corners: the layer's own corner radius,
// clipping to its bounds. Some: a shape layer whose path rounds only those
// corners becomes the layer's mask, replacing an earlier one; the path is
// built from the view's bounds at this moment.
void maskRoundCorners(platform::ui::View& view, std::uint64_t corners, double radius);

// A scale pulse of the layer to `size` and back, forever (repeat count of
// the largest finite float), ease in and out, added without a key.
void pulseEffectToSize(platform::ui::View& view, double size, double duration);

// Turns the layer by `angle` about z (additive, kept when finished, holding
// its end value) under the key "spinAnimation". When the layer already runs
// an animation the spin goes back instead: from the angle to 0 (to the angle
// for a zero duration), removed when finished.
void spinWithDuration(platform::ui::View& view, double duration, double angle);

// Makes the view a horizontal dashed line across its middle: background
// clear, one shape layer stroked in the colour, as wide as the view is high,
// 1 point drawn and 1 point left out. A first sublayer already there (an
// earlier line) is replaced.
void dashedLineWithColor(platform::ui::View& view, const platform::ui::Color& color);

// Frame accessors: each setter keeps the rest of the frame.
platform::ui::Size size(const platform::ui::View& view);
void setSize(platform::ui::View& view, platform::ui::Size size);
double width(const platform::ui::View& view);
void setWidth(platform::ui::View& view, double width);
double height(const platform::ui::View& view);
void setHeight(platform::ui::View& view, double height);
// The frame's smallest x and y.
double x(const platform::ui::View& view);
void setX(platform::ui::View& view, double x);
double y(const platform::ui::View& view);
void setY(platform::ui::View& view, double y);

}  // namespace pavkit::view
