/*
 * Adds the reuse identifier to the view's outline, after the base view's fields, and leaves it out
 * while none is set.
 */
#include "platform/ui/CollectionReusableView.h"

namespace platform::ui {

CollectionReusableView::CollectionReusableView() : CollectionReusableView(Rect()) {}

CollectionReusableView::CollectionReusableView(Rect frame) : View(frame) {}

CollectionReusableView::~CollectionReusableView() = default;

void CollectionReusableView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (reuseIdentifier_) fields.push_back("reuse=" + *reuseIdentifier_);
}

}  // namespace platform::ui
