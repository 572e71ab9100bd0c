#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "core/KLImageHelper.h"

namespace platform::ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace platform::ui

namespace lumidor {

// The sizes both time-label picture views use, in points.
struct KLTimeRibbon {
  static double width();      // 160 on a tablet, 90 on a phone
  static constexpr double kHeight = 25;
  static double curveWidth();  // the ribbon picture's cap: 30 on a tablet, 60 on a phone
  // The theme's ribbon picture for the layout direction, stretchable along
  // its straight part with the curved end (on the side where the text
  // begins) kept sharp.
  static std::shared_ptr<platform::ui::Image> image(bool rtl);
  // That picture made on a global queue and given to `view` on the main
  // queue, when the view is still there.
  static void setImageLater(const std::shared_ptr<platform::ui::ImageView>& view, bool rtl);
};

// A programme or recording picture with a ribbon at its top trailing corner
// carrying the time text (the landscape content cell's picture). The ribbon
// runs from just before the text to 2 points short of the trailing edge,
// whatever the text's length. Main thread only.
class KLRecordingImageView : public platform::ui::View, public KLImageSettable {
 public:
  KLRecordingImageView();
  explicit KLRecordingImageView(platform::ui::Rect frame);

  const std::shared_ptr<platform::ui::ImageView>& contentImageView() const { return contentImageView_; }
  const std::shared_ptr<platform::ui::ImageView>& timeImageView() const { return timeImageView_; }
  const std::shared_ptr<platform::ui::Label>& timeLabel() const { return timeLabel_; }
  bool isRTL() const { return isRTL_; }

  void setImage(std::shared_ptr<platform::ui::Image> image) override;
  // The landscape programme default picture.
  void setDefaultImage();
  // A text shows the label (and the ribbon with it when the label was
  // hidden); none or "" hides the label only.
  void setTime(const std::optional<std::string>& time);

  void layoutSubviews() override;

 private:
  void setup();

  std::shared_ptr<platform::ui::ImageView> contentImageView_;
  std::shared_ptr<platform::ui::ImageView> timeImageView_;
  std::shared_ptr<platform::ui::Label> timeLabel_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> constraints_;
  bool isRTL_ = false;
};

}  // namespace lumidor
