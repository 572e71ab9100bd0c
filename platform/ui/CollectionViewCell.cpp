/*
 * Builds a cell from a content view, made at construction, and two optional backgrounds. Changes
 * to either state flag or to the selected background end in updateBackgrounds, which passes both
 * backgrounds and one combined flag to the shared cell helpers. Layout then gives each view that
 * is present the full bounds.
 */
#include "platform/ui/CollectionViewCell.h"

#include "platform/ui/CellBackgrounds.h"

namespace platform::ui {

CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect()) {}

CollectionViewCell::CollectionViewCell(Rect frame) : CollectionReusableView(frame) {
  contentView_ = std::make_shared<View>(bounds());
  contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  addSubview(contentView_);
}

CollectionViewCell::~CollectionViewCell() = default;

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
  cellbackgrounds::replaceBackgroundView(*this, backgroundView_, std::move(view));
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_ == view) return;
  // The old view must leave the cell before the pointer is overwritten, since afterwards nothing
  // here could reach it.
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  updateBackgrounds();
}

void CollectionViewCell::updateBackgrounds() {
  // The flags are joined with or: when a touch ends on a selected cell, highlighted_ turns false
  // but the result stays true.
  cellbackgrounds::showSelectedBackground(*this, selectedBackgroundView_, backgroundView_,
                                         selected_ || highlighted_);
}

void CollectionViewCell::setSelected(bool selected) {
  selected_ = selected;
  updateBackgrounds();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  updateBackgrounds();
}

void CollectionViewCell::layoutSubviews() {
  Rect b = bounds();
  contentView_->setFrame(b);
  // Either background may be null, unlike the content view.
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
}

void CollectionViewCell::outlineFields(std::vector<std::string>& fields) const {
  CollectionReusableView::outlineFields(fields);
  if (selected_) fields.push_back("selected");
  if (highlighted_) fields.push_back("highlighted");
}

}  // namespace platform::ui
