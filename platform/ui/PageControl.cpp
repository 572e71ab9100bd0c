/*
 * Keeps the page number within range and turns a finished touch into a step of one page. Every
 * change of page goes through setCurrentPage, which clamps it.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/Touch.h"

namespace platform::ui {

void PageControl::setNumberOfPages(long pages) {
  numberOfPages_ = std::max(0L, pages);
  // Clamps again, as the count may have shrunk: page 4 of 5 becomes page 2 when 3 pages remain.
  setCurrentPage(currentPage_);
}

void PageControl::setCurrentPage(long page) {
  // The inner max keeps the upper bound at 0 without pages; std::clamp needs low <= high.
  currentPage_ = std::clamp(page, 0L, std::max(0L, numberOfPages_ - 1));
  setNeedsDisplay();
}

bool PageControl::showsDots() const { return numberOfPages_ > 1 || (numberOfPages_ == 1 && !hidesForSinglePage_); }

Size PageControl::sizeForNumberOfPages(long pages) const {
  // Three pages give 3 * 16 - 9 = 39, as there is no gap after the last dot.
  return {pages > 0 ? pages * 16.0 - 9 : 0, 37};
}

void PageControl::endTrackingWithTouch(const Touch* touch, const Event* event) {
  if (!touch || !showsDots()) return;
  Point point = touch->locationInView(this);
  if (!bounds().containsPoint(point)) return;
  long before = currentPage_;
  setCurrentPage(point.x < bounds().midX() ? currentPage_ - 1 : currentPage_ + 1);
  // A tap past either end is clamped back and sends nothing.
  if (currentPage_ != before) sendActions(ControlEventValueChanged, event);
}

void PageControl::outlineContentFields(std::vector<std::string>& fields) const {
  fields.push_back("page " + std::to_string(currentPage_ + (numberOfPages_ > 0 ? 1 : 0)) + "/" +
                   std::to_string(numberOfPages_));
}

}  // namespace platform::ui
