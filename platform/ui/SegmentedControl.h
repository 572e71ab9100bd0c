#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

class Image;

// A row of segments, each a title or an image, at most one selected.
// Segments share the width equally unless given their own width. A tap on
// an enabled segment other than the selected one selects it and sends
// valueChanged (a momentary control sends it for every tap and keeps no
// selection shown, though selectedSegmentIndex reads the last tapped).
// Setting the selection in code sends nothing; an index out of range reads
// as no selection (-1) instead of raising.
class SegmentedControl : public Control {
 public:
  static constexpr long kNoSegment = -1;

  SegmentedControl();
  explicit SegmentedControl(Rect frame);
  // Items are titles.
  explicit SegmentedControl(const std::vector<std::string>& items);

  long numberOfSegments() const { return static_cast<long>(segments_.size()); }
  void insertSegmentWithTitle(std::optional<std::string> title, long index, bool animated);
  void insertSegmentWithImage(std::shared_ptr<Image> image, long index, bool animated);
  void removeSegmentAtIndex(long index, bool animated);
  void removeAllSegments();

  using Control::setEnabled;
  void setTitle(std::optional<std::string> title, long segment);
  std::optional<std::string> titleForSegmentAtIndex(long segment) const;
  void setImage(std::shared_ptr<Image> image, long segment);
  std::shared_ptr<Image> imageForSegmentAtIndex(long segment) const;
  void setEnabled(bool enabled, long segment);
  bool isEnabledForSegmentAtIndex(long segment) const;
  // 0 means an equal share.
  void setWidth(double width, long segment);
  double widthForSegmentAtIndex(long segment) const;

  long selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(long index);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool momentary) {
    if (momentary_ == momentary) return;
    momentary_ = momentary;
    noteContentChanged(*this);
  }
  const std::optional<Color>& selectedSegmentTintColor() const { return selectedTint_; }
  void setSelectedSegmentTintColor(std::optional<Color> color) {
    if (selectedTint_ == color) return;
    selectedTint_ = color;
    noteContentChanged(*this);
  }

  // Titles' colours by state (normal or selected; only the foreground
  // colour is used). A selected title without its own takes the normal one.
  void setTitleTextAttributes(const TextAttributes& attributes, ControlState state);
  std::optional<Color> titleColorForState(ControlState state) const;

  // The segment under a point in the control's coordinates; -1 for none.
  long segmentIndexAtPoint(Point point) const;
  // A segment's rectangle in the control's bounds.
  Rect rectForSegmentAtIndex(long segment) const;

  Size sizeThatFits(Size size) const override;
  void endTrackingWithTouch(const Touch* touch, const Event* event) override;

 protected:
  void outlineContentFields(std::vector<std::string>& fields) const override;

 private:
  struct Segment {
    std::optional<std::string> title;
    std::shared_ptr<Image> image;
    bool enabled = true;
    double width = 0;
  };
  bool valid(long segment) const { return segment >= 0 && segment < numberOfSegments(); }
  void insert(Segment segment, long index);

  std::vector<Segment> segments_;
  long selected_ = kNoSegment;
  bool momentary_ = false;
  std::optional<Color> selectedTint_;
  std::optional<Color> normalTitleColor_;
  std::optional<Color> selectedTitleColor_;
};

}  // namespace platform::ui
