#pragma once
#include <memory>
#include <string>

#include "platform/ui/NibRegistry.h"
#include "platform/ui/View.h"
#include "shell/controls/KLDateWithSearchViewDelegate.h"

namespace platform::components {
class WeakTargetTimer;
}
namespace platform::ui {
class Button;
class Control;
class Label;
}  // namespace platform::ui

namespace lumidor {

// The small clock of the main menu and the player screens: hour, minutes
// and the short date, refreshed every second, and, when the theme asks for
// it, a round search button.
//
// Its content comes from the nib "KLDateWithSearchView" ("~iPhone" on a
// phone) with the view as owner. The look and the clock start in
// awakeFromNib, so a clock made in code stays blank until it is given one.
// Main thread only.
class KLDateWithSearchView : public platform::ui::View, public platform::ui::NibOwner {
 public:
  // View modes.
  static constexpr long kViewModeClock = 0;
  static constexpr long kViewModeClockWithSearch = 1;

  KLDateWithSearchView();
  explicit KLDateWithSearchView(platform::ui::Rect frame);
  ~KLDateWithSearchView() override;

  std::shared_ptr<KLDateWithSearchViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLDateWithSearchViewDelegate> delegate) { delegate_ = std::move(delegate); }

  long viewMode() const { return viewMode_; }
  const std::shared_ptr<platform::ui::View>& view() const { return view_; }
  const std::shared_ptr<platform::ui::Label>& hourLabel() const { return hourLabel_; }
  const std::shared_ptr<platform::ui::Label>& minuteLabel() const { return minuteLabel_; }
  const std::shared_ptr<platform::ui::Label>& dateLabel() const { return dateLabel_; }
  const std::shared_ptr<platform::ui::View>& separatorView() const { return separatorView_; }
  const std::shared_ptr<platform::ui::Button>& searchButton() const { return searchButton_; }
  const std::shared_ptr<platform::components::WeakTargetTimer>& dateTimer() const { return dateTimer_; }

  // Width of the clock alone (120 on a tablet, 84 on a phone) and of the
  // clock with its search button.
  static double clockWidth();
  static double clockWithSearchWidth();

  void setup();
  void awakeFromNib() override;
  void updateDate();
  // A soft black shadow under the content, for the clock over a picture.
  void setShadow();
  void searchContent(const platform::ui::Control* sender);

  void connectOutlet(const std::string& name, const std::shared_ptr<platform::ui::View>& view) override;
  void layoutSubviews() override;
  // The width of the current mode: the menu fixes it in mode 0 anyway.
  platform::ui::Size intrinsicContentSize() const override;

  static void registerNibs();

 private:
  std::weak_ptr<KLDateWithSearchViewDelegate> delegate_;
  long viewMode_ = kViewModeClock;
  std::shared_ptr<platform::ui::View> view_;
  std::shared_ptr<platform::ui::Label> hourLabel_;
  std::shared_ptr<platform::ui::Label> minuteLabel_;
  std::shared_ptr<platform::ui::Label> dateLabel_;
  std::shared_ptr<platform::ui::View> separatorView_;
  std::shared_ptr<platform::ui::Button> searchButton_;
  std::shared_ptr<platform::components::WeakTargetTimer> dateTimer_;
};

}  // namespace lumidor
