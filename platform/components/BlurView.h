#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/ui/View.h"

namespace platform::dispatch {
class Timer;
}

namespace platform::components {

// A view that shows a blurred snapshot of what lies beneath it: the
// settings popup's backdrop. Nothing is blurred here; the view records its
// snapshot (the outlines of the underlying view's subviews that lie behind
// this view, as they were when it was taken), how often it was taken, and
// the blur settings, so tests see when and from what it was refreshed.
//
// Static (dynamic off): the snapshot is taken when the view first comes into
// a window and on updateAsynchronously. Dynamic (the default): it is also
// taken again every updateInterval seconds (base::Clock, main-loop timer)
// while the view is in a window. Main thread only.
class BlurView : public ui::View {
 public:
  BlurView();
  explicit BlurView(ui::Rect frame);
  ~BlurView() override;

  double blurRadius() const { return blurRadius_; }
  void setBlurRadius(double radius);
  int iterations() const { return iterations_; }
  void setIterations(int iterations) { iterations_ = iterations < 1 ? 1 : iterations; }
  // The colour mixed into the blur (none by default).
  const std::optional<ui::Color>& blurTintColor() const { return blurTint_; }
  void setBlurTintColor(std::optional<ui::Color> color) { blurTint_ = std::move(color); }
  bool isBlurEnabled() const { return blurEnabled_; }
  void setBlurEnabled(bool enabled);
  bool isDynamic() const { return dynamic_; }
  void setDynamic(bool dynamic);
  double updateInterval() const { return updateInterval_; }
  void setUpdateInterval(double interval);

  // The view whose look is blurred; the superview unless set.
  std::shared_ptr<ui::View> underlyingView() const;
  void setUnderlyingView(const std::shared_ptr<ui::View>& view) { underlying_ = view; }

  // Takes the snapshot now. Asynchronously, the blurred result is applied
  // (and the completion runs) on a later main-loop turn; otherwise at once.
  void updateAsynchronously(bool async, std::function<void()> completion = nullptr);

  // What the last snapshot held, when it was taken and how many were taken.
  const std::string& snapshot() const { return snapshot_; }
  std::optional<base::Date> snapshotDate() const { return snapshotDate_; }
  int snapshotCount() const { return snapshotCount_; }

  void didMoveToWindow() override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  std::string takeSnapshot() const;
  void applySnapshot(std::string snapshot);
  void updateTimer();

  double blurRadius_ = 40;
  int iterations_ = 3;
  std::optional<ui::Color> blurTint_;
  bool blurEnabled_ = true;
  bool dynamic_ = true;
  double updateInterval_ = 0;
  bool snapshotOnce_ = false;
  std::weak_ptr<ui::View> underlying_;
  std::string snapshot_;
  std::optional<base::Date> snapshotDate_;
  int snapshotCount_ = 0;
  std::shared_ptr<dispatch::Timer> timer_;
};
using BlurViewPtr = std::shared_ptr<BlurView>;

}  // namespace platform::components
