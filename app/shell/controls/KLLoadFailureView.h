// What a screen shows in place of what it could not load: the reason, and
// a Retry under it. Nothing spins: the load is over. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KLLoadFailureView : public platform::ui::View {
 public:
  explicit KLLoadFailureView(platform::ui::Rect frame = {});
  static std::shared_ptr<KLLoadFailureView> make(platform::ui::Rect frame = {});
  // The app's Retry under a failure's text (160 x 40, outlined in the
  // theme's text colour), for this view and the places that lay their own
  // failure out.
  static std::shared_ptr<platform::ui::Button> makeRetryButton();

  const std::shared_ptr<platform::ui::Label>& messageLabel() const { return messageLabel_; }
  const std::shared_ptr<platform::ui::Button>& retryButton() const { return retryButton_; }
  // Shows the text (the view is unhidden and brought to the front of its
  // superview); Retry hides the view, then calls the action.
  void showMessage(const std::string& text, std::function<void()> retry);
  void dismiss() { setHidden(true); }
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::Label> messageLabel_;
  std::shared_ptr<platform::ui::Button> retryButton_;
  std::function<void()> retry_;
};

}  // namespace lumidor
