/*
 * Hands a colour to the current image context for filling, stroking or both; without a current
 * context, nothing happens.
 */
#include "platform/ui/Color.h"

#include "platform/ui/ImageContext.h"

namespace platform::ui {

void Color::setFill() const {
  if (auto context = graphicsGetCurrentContext()) context->setFillColor(*this);
}

void Color::setStroke() const {
  if (auto context = graphicsGetCurrentContext()) context->setStrokeColor(*this);
}

void Color::set() const {
  setFill();
  setStroke();
}

}  // namespace platform::ui
