#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "shell/menu/KLMainMenuItemViewDelegate.h"

namespace platform::ui {
class GestureRecognizer;
class ImageView;
class Label;
}  // namespace platform::ui

namespace lumidor {

// One tappable entry of the main menu's row: a tinted icon over a bold
// title, in the selected or the deselected look. Each main screen has a
// subclass that fills in its title, icon and target screen when it is made.
// Main thread only.
class KLMainMenuItemView : public platform::ui::View {
 public:
  KLMainMenuItemView();
  explicit KLMainMenuItemView(platform::ui::Rect frame);

  std::shared_ptr<KLMainMenuItemViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLMainMenuItemViewDelegate> delegate) { delegate_ = std::move(delegate); }

  const std::string& title() const { return title_; }
  // Also the title label's text.
  void setTitle(const std::string& title);
  const std::string& icon() const { return icon_; }
  // The theme's image of the key, drawn as a template in the tint colour;
  // "AvatarPlaceholder" when the key has none.
  void setIcon(const std::string& icon);
  long index() const { return index_; }
  void setIndex(long index) { index_ = index; }
  const std::string& targetClassName() const { return targetClassName_; }
  void setTargetClassName(const std::string& targetClassName) { targetClassName_ = targetClassName; }
  long targetPresentationType() const { return targetPresentationType_; }
  void setTargetPresentationType(long type) { targetPresentationType_ = type; }

  const std::shared_ptr<platform::ui::ImageView>& itemImageView() const { return itemImageView_; }
  const std::shared_ptr<platform::ui::Label>& itemLabel() const { return itemLabel_; }

  // The width of an item view: 120 on a tablet, 80 on a phone.
  static double itemWidth();
  // The icon's frame and the title's in a view of that size.
  static platform::ui::Rect iconFrameForSize(platform::ui::Size size);
  static platform::ui::Rect titleFrameForSize(platform::ui::Size size);

  void setupItem();
  void setSelected();
  void setDeselected();
  void onTouchEvent(platform::ui::GestureRecognizer& recognizer);

  // Keeps the icon and the title where the geometry puts them when the
  // view's size changes (item views are made first and framed after).
  void layoutSubviews() override;

 private:
  std::weak_ptr<KLMainMenuItemViewDelegate> delegate_;
  std::string title_;
  std::string icon_;
  long index_ = 0;
  std::string targetClassName_;
  long targetPresentationType_ = 0;
  std::shared_ptr<platform::ui::ImageView> itemImageView_;
  std::shared_ptr<platform::ui::Label> itemLabel_;
};

}  // namespace lumidor
