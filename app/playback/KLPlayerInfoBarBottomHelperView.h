#pragma once
#include <memory>

#include "platform/ui/BezierPath.h"
#include "platform/ui/View.h"

namespace platform::ui {
class Button;
class ShapeLayer;
}  // namespace platform::ui

namespace lumidor {

enum KLHelperViewType : long {
  KLHelperViewTypePlayPause = 0,
  KLHelperViewTypeRecord = 1,
  KLHelperViewTypeTimeshift = 2,
  KLHelperViewTypePurchaseLock = 3,
  KLHelperViewTypeSubtitles = 4,
  KLHelperViewTypeBookmark = 5,
};

enum KLHelperViewAction : long {
  KLHelperViewActionNone = 0,
  KLHelperViewActionPlay = 1,
  KLHelperViewActionPause = 2,
  KLHelperViewActionRecord = 3,
  KLHelperViewActionStopRecord = 4,
  KLHelperViewActionBookmark = 5,
  KLHelperViewActionSubtitles = 6,
};

enum KLHelperViewPosition : long { KLHelperViewPositionLeft = 0, KLHelperViewPositionRight = 1 };

class KLPlayerInfoBarBottomHelperView;

class KLPlayerInfoBarBottomHelperViewDelegate {
 public:
  virtual ~KLPlayerInfoBarBottomHelperViewDelegate() = default;
  virtual void didSelectHelperView(KLPlayerInfoBarBottomHelperView& helperView) = 0;
};

// One slanted tab in the top strip of the bottom info bar: a themed icon
// that answers taps inside its slanted shape, and for the play/pause and
// record tabs an icon that shows what the next tap asks for.
class KLPlayerInfoBarBottomHelperView : public platform::ui::View {
 public:
  KLPlayerInfoBarBottomHelperView(long type, long position, long defaultAction);

  std::shared_ptr<KLPlayerInfoBarBottomHelperViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLPlayerInfoBarBottomHelperViewDelegate> delegate) { delegate_ = std::move(delegate); }
  long helperType() const { return helperType_; }
  long helperPosition() const { return helperPosition_; }
  long helperAction() const { return helperAction_; }
  const std::shared_ptr<platform::ui::Button>& helperButton() const { return helperButton_; }

  void setAction(long action);
  void setEnabled(bool enabled);
  bool isEnabled() const;
  void resetState();
  void touchUpInside();

  void setFrame(platform::ui::Rect frame) override;
  void drawRect(platform::ui::Rect rect) override;
  std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point point, const platform::ui::Event* event) override;
  // The slanted shape in the tab's coordinates.
  platform::ui::BezierPath maskPath() const;

 private:
  void setIcon(const char* key);
  std::shared_ptr<platform::ui::Button> helperButton_;
  std::weak_ptr<KLPlayerInfoBarBottomHelperViewDelegate> delegate_;
  long helperType_;
  long helperPosition_;
  long helperAction_;
  std::shared_ptr<platform::ui::ShapeLayer> mask_;
};

}  // namespace lumidor
