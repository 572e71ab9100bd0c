/*
 * Declares the cell shown for one item, with a fixed content view, replaceable backgrounds and two
 * independent state flags. The flag setters store the value and then refresh the background
 * through one private method, so state and appearance change together.
 */
#pragma once
#include <memory>

#include "platform/ui/CollectionReusableView.h"

namespace platform::ui {

// An item of a collection view: content view, backgrounds and the selected
// and highlighted states (the selected background shows while either holds).
class CollectionViewCell : public CollectionReusableView {
 public:
  CollectionViewCell();
  explicit CollectionViewCell(Rect frame);
  ~CollectionViewCell() override;

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

  bool isSelected() const { return selected_; }
  // An override should call this version, otherwise isSelected and the background keep their
  // previous state.
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);

  void layoutSubviews() override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  void updateBackgrounds();

  // Set in the constructor and given no setter, so layoutSubviews uses it without a null check.
  std::shared_ptr<View> contentView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
};
using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

}  // namespace platform::ui
