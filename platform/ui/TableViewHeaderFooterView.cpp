/*
 * Provides a section header or footer with a content view, a text label made on first request and
 * an optional background. Setters change the hierarchy, and layoutSubviews sizes whatever exists
 * to the current bounds.
 */
#include "platform/ui/TableViewHeaderFooterView.h"

#include <algorithm>

#include "platform/ui/CellBackgrounds.h"
#include "platform/ui/Label.h"

namespace platform::ui {

TableViewHeaderFooterView::TableViewHeaderFooterView() : TableViewHeaderFooterView(std::nullopt) {}

// The base view comes first, so the content view starts at the full 320 by 28.
TableViewHeaderFooterView::TableViewHeaderFooterView(std::optional<std::string> reuseIdentifier)
    : View(Rect(0, 0, 320, 28)), reuseIdentifier_(std::move(reuseIdentifier)) {
  contentView_ = std::make_shared<View>(bounds());
  addSubview(contentView_);
}

TableViewHeaderFooterView::~TableViewHeaderFooterView() = default;

// Creates the label when asked; layoutSubviews tests the field directly so that layout alone never
// makes one.
std::shared_ptr<Label> TableViewHeaderFooterView::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

void TableViewHeaderFooterView::setBackgroundView(std::shared_ptr<View> view) {
  cellbackgrounds::replaceBackgroundView(*this, backgroundView_, std::move(view));
}

void TableViewHeaderFooterView::layoutSubviews() {
  Rect b = bounds();
  contentView_->setFrame(b);
  if (backgroundView_) backgroundView_->setFrame(b);
  // The 30 is the 15 margin on both sides: 320 wide leaves 290, and anything under 30 leaves 0.
  if (textLabel_) textLabel_->setFrame(Rect(15, 0, std::max(0.0, b.size.width - 30), b.size.height));
}

void TableViewHeaderFooterView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (reuseIdentifier_) fields.push_back("reuse=" + *reuseIdentifier_);
}

}  // namespace platform::ui
