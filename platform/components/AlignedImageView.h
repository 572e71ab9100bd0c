#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/ImageView.h"

namespace platform::components {

// Edges an aligned image view pushes its image to; combine one horizontal and
// one vertical. Center (no flag) centres on that axis.
enum ImageAlignment : std::uint32_t {
  ImageAlignmentCenter = 0,
  ImageAlignmentLeft = 1 << 0,
  ImageAlignmentRight = 1 << 1,
  ImageAlignmentTop = 1 << 2,
  ImageAlignmentBottom = 1 << 3,
};

// An image view that scales its image by its content mode (to fill, aspect
// fit or aspect fill), optionally only down or only up, and then places it
// against the edges its alignment names instead of centring it: the guide's
// cover images sit at the left and are never blown up. imageRect() answers
// where the image lies. Main thread only.
class AlignedImageView : public ui::ImageView {
 public:
  using ImageView::ImageView;

  std::uint32_t alignment() const { return alignment_; }
  void setAlignment(std::uint32_t alignment);
  bool alignLeft() const { return alignment_ & ImageAlignmentLeft; }
  void setAlignLeft(bool value) { setFlag(ImageAlignmentLeft, value); }
  bool alignRight() const { return alignment_ & ImageAlignmentRight; }
  void setAlignRight(bool value) { setFlag(ImageAlignmentRight, value); }
  bool alignTop() const { return alignment_ & ImageAlignmentTop; }
  void setAlignTop(bool value) { setFlag(ImageAlignmentTop, value); }
  bool alignBottom() const { return alignment_ & ImageAlignmentBottom; }
  void setAlignBottom(bool value) { setFlag(ImageAlignmentBottom, value); }

  // Whether the content mode may make the image larger / smaller than its size.
  bool enableScaleUp() const { return scaleUp_; }
  void setEnableScaleUp(bool value);
  bool enableScaleDown() const { return scaleDown_; }
  void setEnableScaleDown(bool value);

  ui::Rect imageRect() const override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  void setFlag(std::uint32_t flag, bool on);

  std::uint32_t alignment_ = ImageAlignmentCenter;
  bool scaleUp_ = true;
  bool scaleDown_ = true;
};
using AlignedImageViewPtr = std::shared_ptr<AlignedImageView>;

}  // namespace platform::components
