#pragma once
#include <memory>

#include "details/KLContentOptionAction.h"
#include "details/KLContentOptionsActionMenuDelegate.h"
#include "platform/ui/View.h"

namespace platform::ui {
class Button;
class ScrollView;
}  // namespace platform::ui

namespace lumidor {

// The column of option buttons of a details screen: one button per option,
// top to bottom in list order in a vertically scrolling view, each tagged
// 100 + its index; a pressed enabled button sends its option's handler to
// the delegate when the delegate answers it. Disabled options stay visible,
// greyed. The variants (programme, film, promotion) add a picture beside it.
// Main thread only.
class KLContentOptionsActionMenu : public platform::ui::View {
 public:
  static constexpr double kSpacing = 10.0;
  static constexpr int kFirstTag = 100;

  explicit KLContentOptionsActionMenu(platform::ui::Rect frame);

  // The height that shows `count` options without scrolling.
  static double heightForOptions(std::size_t count);

  const KLContentOptions& contentOptions() const { return contentOptions_; }
  // Stores the list and rebuilds the buttons.
  void setContentOptions(KLContentOptions contentOptions);
  std::shared_ptr<KLContentOptionsActionMenuDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLContentOptionsActionMenuDelegate>& delegate) { delegate_ = delegate; }
  const std::shared_ptr<platform::ui::ScrollView>& optionsView() const { return optionsView_; }

  void generateContentButtons();
  // A button's action: the option at its tag - 100, sent by handler name.
  void didSelectOption(const std::shared_ptr<platform::ui::Button>& sender);
  // Insets the narrower icons so every icon shares one centre line and the
  // titles one column.
  static void p_centerButtonIconsInSuperView(const platform::ui::View& view, platform::ui::Size maxSize);

  void layoutSubviews() override;

 protected:
  // Where the options view lies within the menu's bounds.
  virtual platform::ui::Rect optionsFrame() const;

 private:
  KLContentOptions contentOptions_;
  std::weak_ptr<KLContentOptionsActionMenuDelegate> delegate_;
  std::shared_ptr<platform::ui::ScrollView> optionsView_;
};

}  // namespace lumidor
