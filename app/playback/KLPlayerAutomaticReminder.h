/*
 * Declares a banner view that is given a reminder, shows its title at once and fetches the picture
 * later.
 */
#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace platform::ui

namespace lumidor {

class KLUserReminder;

// The next-programme banner of the reminder panel: a fixed caption, the
// coming programme's title and its picture.
class KLPlayerAutomaticReminder : public platform::ui::View {
 public:
  explicit KLPlayerAutomaticReminder(platform::ui::Rect frame);
  // A null reminder changes nothing. The banner must be owned by a shared_ptr before this is
  // called, as it takes a weak reference to itself.
  void setAutomaticReminder(const std::shared_ptr<KLUserReminder>& reminder);
  void layoutSubviews() override;

  const std::shared_ptr<platform::ui::View>& view() const { return view_; }
  const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::ui::Label>& nextLabel() const { return nextLabel_; }
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::View>& separatorView() const { return separatorView_; }
  const std::shared_ptr<platform::ui::LayoutConstraint>& nextLabelWidthConstraint() const { return nextLabelWidthConstraint_; }

 private:
  std::shared_ptr<platform::ui::View> view_;
  std::shared_ptr<platform::ui::ImageView> imageView_;
  std::shared_ptr<platform::ui::Label> nextLabel_;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::View> separatorView_;
  // Its constant holds the measured caption width that layoutSubviews works with.
  std::shared_ptr<platform::ui::LayoutConstraint> nextLabelWidthConstraint_;
  // Goes up with each reminder set; a picture lookup carrying an older number is dropped.
  std::uint64_t fillGeneration_ = 0;
};

}  // namespace lumidor
