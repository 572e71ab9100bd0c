#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {
class Font;
class Image;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace platform::ui

namespace lumidor {

class KLProgram;

// A programme picture with a ribbon across its top carrying the
// programme's start and end time or a caption; made in code by the
// most-watched channels widget and the store's cells. It can load a
// programme's picture and time itself. Main thread only.
class KLProgramImageWithTimeView : public platform::ui::View {
 public:
  // withOffset leaves a 25-point strip below the picture.
  KLProgramImageWithTimeView(platform::ui::Rect frame, bool withOffset);

  const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::ui::ImageView>& timeImageView() const { return timeImageView_; }
  const std::shared_ptr<platform::ui::Label>& timeLabel() const { return timeLabel_; }
  bool isRTL() const { return isRTL_; }
  const std::shared_ptr<KLProgram>& programData() const { return programData_; }

  void drawImage(bool withOffset);
  void drawTimeLabel();
  // The picture, and the caption on the ribbon (none or "": the ribbon hides).
  void addImage(std::shared_ptr<platform::ui::Image> image, const std::optional<std::string>& withCaption);
  void setImage(std::shared_ptr<platform::ui::Image> image);
  // Loads the programme's cover (or, with programme pictures off in the
  // theme, its channel's logo or lock picture) and shows its times.
  void setProgramData(std::shared_ptr<KLProgram> program);
  static std::shared_ptr<platform::ui::Font> labelFont();
  // The width a ribbon needs to show `caption` whole, for badges that are
  // otherwise sized by their picture.
  static double widthFittingCaption(const std::string& caption);

  void layoutSubviews() override;

 private:
  void p_addViewsConstraints();

  std::shared_ptr<platform::ui::ImageView> imageView_;
  std::shared_ptr<platform::ui::ImageView> timeImageView_;
  std::shared_ptr<platform::ui::Label> timeLabel_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> constraints_;
  bool isRTL_ = false;
  bool withOffset_ = false;
  std::shared_ptr<KLProgram> programData_;
};

}  // namespace lumidor
