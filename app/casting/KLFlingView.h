#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace lumidor {

class FlingToolbox;
struct KLFlingData;

class KLFlingViewDelegate {
 public:
  virtual ~KLFlingViewDelegate() = default;
  virtual void castDidStart() = 0;
  virtual void closeFlingView() = 0;
  virtual std::shared_ptr<KLFlingData> getFlingData() = 0;
};

// The device picker laid out around the point where a long press began.
// Least form: the devices and their items come with casting; the picker
// shows where it was opened and follows the finger, and selects nothing.
class KLFlingView : public platform::ui::View {
 public:
  KLFlingView(platform::ui::Rect frame, platform::ui::Point touchPoint);
  void setFlingToolbox(std::shared_ptr<FlingToolbox> toolbox) { flingToolbox_ = std::move(toolbox); }
  void setDelegate(std::weak_ptr<KLFlingViewDelegate> delegate) { delegate_ = std::move(delegate); }
  bool isPresented() const { return superview() != nullptr; }
  void setMiddleTouchPoint(platform::ui::Point point) { middleTouchPoint_ = point; }
  void setEndTouchPoint(platform::ui::Point point) { endTouchPoint_ = point; }
  platform::ui::Point touchPoint() const { return touchPoint_; }

 private:
  platform::ui::Point touchPoint_;
  platform::ui::Point middleTouchPoint_;
  platform::ui::Point endTouchPoint_;
  std::shared_ptr<FlingToolbox> flingToolbox_;
  std::weak_ptr<KLFlingViewDelegate> delegate_;
};

}  // namespace lumidor
