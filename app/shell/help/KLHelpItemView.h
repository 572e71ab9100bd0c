#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
class Label;
class ShapeLayer;
}  // namespace platform::ui

namespace lumidor {

struct KLHelpDataObject;

// One tip's speech bubble, 250 by 100 points: the tip's text, the
// "swipe to navigate" line, a gesture icon and a pointer notch touching the
// tip's spot. Loaded from the nib "KLHelpItemView" (registerNib).
class KLHelpItemView : public platform::ui::View {
 public:
  static constexpr double kWidth = 250;
  static constexpr double kHeight = 100;

  // Registers the nib "KLHelpItemView" (once).
  static void registerNib();

  KLHelpItemView();

  // Outlets.
  std::shared_ptr<platform::ui::Label> mainTextHelpLabel() const { return mainTextHelpLabel_.lock(); }
  std::shared_ptr<platform::ui::Label> subtextLabel() const { return subtextLabel_.lock(); }
  std::shared_ptr<platform::ui::View> helpTextContainer() const { return helpTextContainer_.lock(); }
  std::shared_ptr<platform::ui::ImageView> gestureImageView() const { return gestureImageView_; }
  std::shared_ptr<platform::ui::ShapeLayer> bubbleLayer() const { return bubbleLayer_; }

  // Lays the bubble out for the tip.
  void setObjectData(const KLHelpDataObject& tip);

 private:
  std::weak_ptr<platform::ui::Label> mainTextHelpLabel_;
  std::weak_ptr<platform::ui::Label> subtextLabel_;
  std::weak_ptr<platform::ui::View> helpTextContainer_;
  std::shared_ptr<platform::ui::ImageView> gestureImageView_;
  std::shared_ptr<platform::ui::ShapeLayer> bubbleLayer_;
};

}  // namespace lumidor
