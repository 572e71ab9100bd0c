#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace platform::dispatch {
class Timer;
}
namespace platform::ui {
class ActivityIndicatorView;
class ImageView;
class Label;
}  // namespace platform::ui

namespace platform::components {

// The look of the box in the middle.
enum class ProgressOverlayStyle { light, dark, custom };
// What lies over the rest of the screen while the overlay shows: nothing
// (touches pass through to the screen), a clear layer or a dimmed black one
// or a gradient (each of which swallows touches), or a custom colour.
enum class ProgressOverlayMaskType { none, clear, black, gradient, custom };
// What the overlay shows now.
enum class ProgressOverlayState { hidden, spinner, success, error, info };

// The app's single loading indicator: a process-wide overlay over the key
// window (or a container view set for it) with a spinner or a success, error
// or information mark, and an optional status text.
//
// Showing is at once (the fade-in is an animation whose end state applies at
// once), so isVisible() is true when a show call returns and false when a
// dismiss call returns; the overlay leaves the view tree when the fade-out's
// completion runs, on a later main-loop turn. A success, error or
// information state dismisses itself after displayDurationForString(status)
// seconds of base::Clock time, on a main-loop timer. Any show cancels a
// pending dismissal. The mask in effect is the default mask type at the time
// of the show. Main thread only.
class ProgressOverlay : public ui::View {
 public:
  static constexpr double kFadeInAnimationDuration = 0.15;
  static constexpr double kFadeOutAnimationDuration = 0.15;

  // The one overlay, made on first use.
  static std::shared_ptr<ProgressOverlay> sharedView();

  // Showing (all on the shared overlay).
  static void show();
  static void showWithStatus(std::optional<std::string> status);
  static void showSuccessWithStatus(std::optional<std::string> status);
  static void showErrorWithStatus(std::optional<std::string> status);
  static void showInfoWithStatus(std::optional<std::string> status);
  // Changes the text of what shows now (nothing when hidden).
  static void setStatus(std::optional<std::string> status);
  static void dismiss();
  // The completion runs on a later main-loop turn, once the overlay has left
  // the tree (also when nothing was shown).
  static void dismissWithCompletion(std::function<void()> completion);
  static void dismissWithDelay(double delay, std::function<void()> completion = nullptr);
  static bool isVisible();

  // Defaults of the shared overlay.
  static ProgressOverlayStyle defaultStyle();
  static void setDefaultStyle(ProgressOverlayStyle style);
  static ProgressOverlayMaskType defaultMaskType();
  static void setDefaultMaskType(ProgressOverlayMaskType maskType);
  // The shortest and longest time a success, error or information state
  // shows (5 s and no limit unless set).
  static double minimumDismissTimeInterval();
  static void setMinimumDismissTimeInterval(double interval);
  static double maximumDismissTimeInterval();
  static void setMaximumDismissTimeInterval(double interval);
  // Colours of the custom style and of the custom mask.
  static void setDefaultForegroundColor(ui::Color color);
  static void setDefaultBackgroundColor(ui::Color color);
  static void setDefaultBackgroundLayerColor(ui::Color color);
  // Where the overlay goes; nullptr (the default) is the application's key window.
  static void setContainerView(const std::shared_ptr<ui::View>& view);
  // How long a state with this text shows: 0.06 s a character plus 0.5 s,
  // within the minimum and maximum dismiss intervals.
  static double displayDurationForString(const std::optional<std::string>& status);

  // What shows now, for tests and the outline.
  ProgressOverlayState state() const { return state_; }
  const std::optional<std::string>& status() const { return status_; }
  ProgressOverlayMaskType maskType() const { return maskType_; }
  ProgressOverlayStyle style() const { return style_; }
  // The box, its parts and the mask layer.
  const std::shared_ptr<ui::View>& hudView() const { return hudView_; }
  const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
  const std::shared_ptr<ui::Label>& statusLabel() const { return statusLabel_; }
  const std::shared_ptr<ui::ActivityIndicatorView>& spinnerView() const { return spinner_; }
  const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
  ui::Color hudBackgroundColor() const;
  ui::Color hudForegroundColor() const;
  // Whether a self-dismissal is pending.
  bool hasPendingDismissal() const;

  ProgressOverlay();
  ~ProgressOverlay() override;
  void layoutSubviews() override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  void showState(ProgressOverlayState state, std::optional<std::string> status);
  void updateStatus(std::optional<std::string> status);
  void dismissAfter(double delay, std::function<void()> completion);
  void dismissNow(std::function<void()> completion);
  void cancelDismissal();
  void attachToHost();
  void applyLook();
  std::shared_ptr<ui::View> host() const;

  ProgressOverlayState state_ = ProgressOverlayState::hidden;
  std::optional<std::string> status_;
  ProgressOverlayStyle style_ = ProgressOverlayStyle::light;
  ProgressOverlayMaskType maskType_ = ProgressOverlayMaskType::none;
  ProgressOverlayStyle defaultStyle_ = ProgressOverlayStyle::light;
  ProgressOverlayMaskType defaultMaskType_ = ProgressOverlayMaskType::none;
  double minimumDismiss_ = 5.0;
  double maximumDismiss_ = -1;  // no limit
  ui::Color foregroundColor_ = ui::Color::blackColor();
  ui::Color backgroundColor_ = ui::Color::whiteColor();
  ui::Color backgroundLayerColor_ = ui::Color::colorWithWhite(0, 0.4);
  std::weak_ptr<ui::View> containerView_;
  std::shared_ptr<ui::View> backgroundView_;
  std::shared_ptr<ui::View> hudView_;
  std::shared_ptr<ui::ActivityIndicatorView> spinner_;
  std::shared_ptr<ui::ImageView> imageView_;
  std::shared_ptr<ui::Label> statusLabel_;
  std::shared_ptr<dispatch::Timer> dismissTimer_;
  // Bumped by every show and dismiss: a fade-out whose turn has passed leaves
  // the overlay where it is.
  unsigned long generation_ = 0;
};

}  // namespace platform::components
