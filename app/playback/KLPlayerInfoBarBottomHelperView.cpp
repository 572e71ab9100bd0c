/*
 * Draws one slanted icon tab and turns a tap inside its outline into a call to its delegate. The
 * constructor picks icon and enabled state by type, setFrame places and attaches the button, and
 * the first drawRect cuts the outline. hitTest checks touches against the same maskPath and hands
 * them to the button, whose target is touchUpInside. The owner steers the tab afterwards through
 * setAction, setEnabled and resetState.
 */
#include "playback/KLPlayerInfoBarBottomHelperView.h"

#include <cmath>

#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"

using pavkit::Pavkit;
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "core/KLImageHelper.h"

namespace lumidor {

using namespace platform::ui;

// For play/pause and record, setAction replaces the action passed in, so defaultAction then only
// decides whether the button gets a tap target. Both types start disabled until the owner enables
// them.
KLPlayerInfoBarBottomHelperView::KLPlayerInfoBarBottomHelperView(long type, long position, long defaultAction)
    : helperButton_(std::make_shared<Button>(ButtonType::custom, Rect())),
      helperType_(type),
      helperPosition_(position),
      helperAction_(defaultAction) {
  setBackgroundColor(KLThemeManager::sharedInstance().colorPlayer());
  setClipsToBounds(true);
  // The icons are drawn larger than the button: scaled into it, they stay
  // whole inside the tab on a phone too.
  helperButton_->setContentHorizontalAlignment(ControlContentHorizontalAlignment::fill);
  helperButton_->setContentVerticalAlignment(ControlContentVerticalAlignment::fill);
  helperButton_->imageView()->setContentMode(ContentMode::scaleAspectFit);
  switch (type) {
    case KLHelperViewTypePlayPause:
      setAction(KLHelperViewActionPause);
      setEnabled(false);
      break;
    case KLHelperViewTypeRecord:
      setAction(KLHelperViewActionRecord);
      setEnabled(false);
      break;
    case KLHelperViewTypeTimeshift: setIcon("timeshiftEnabledIcon"); break;
    case KLHelperViewTypePurchaseLock: setIcon("purchaseLockedIcon"); break;
    case KLHelperViewTypeSubtitles: setIcon("playerSubtitlesIcon"); break;
    case KLHelperViewTypeBookmark: setIcon("playerBookmarkIcon"); break;
    default: break;
  }
  helperButton_->setAccessibilityLabel(type == KLHelperViewTypePlayPause   ? "play pause"
                                       : type == KLHelperViewTypeSubtitles ? "subtitles and audio"
                                       : type == KLHelperViewTypeBookmark  ? "bookmark"
                                                                           : "helper");
  if (defaultAction != KLHelperViewActionNone) {
    helperButton_->addTarget(
        this, [this](Control&, const Event*) { touchUpInside(); }, ControlEventTouchUpInside);
  } else {
    helperButton_->setEnabled(false);
  }
}

void KLPlayerInfoBarBottomHelperView::setIcon(const char* key) {
  helperButton_->setImage(KLImageHelper::getImageForKey(key), ControlStateNormal);
}

void KLPlayerInfoBarBottomHelperView::setAction(long action) {
  helperAction_ = action;
  if (helperType_ == KLHelperViewTypePlayPause && action == KLHelperViewActionPlay) {
    setIcon("playerPlayIcon");
    // The triangle points the reading direction.
    helperButton_->imageView()->setTransform(Pavkit::isRTL() ? AffineTransform::makeRotation(M_PI)
                                                             : AffineTransform::identity());
  } else if (helperType_ == KLHelperViewTypePlayPause && action == KLHelperViewActionPause) {
    setIcon("playerPauseIcon");
    // Both icons share one image view, so the half turn given to the play triangle in
    // right-to-left layouts has to be undone here.
    helperButton_->imageView()->setTransform(AffineTransform::identity());
  } else if (helperType_ == KLHelperViewTypeRecord && action == KLHelperViewActionRecord) {
    setIcon("playerRecordIcon");
  } else if (helperType_ == KLHelperViewTypeRecord && action == KLHelperViewActionStopRecord) {
    setIcon("playerStopRecordIcon");
  }
}

void KLPlayerInfoBarBottomHelperView::setEnabled(bool enabled) {
  // A tab made with no action has no target: enabled, a tap still does nothing.
  helperButton_->setEnabled(enabled);
  const char* key = nullptr;
  if (helperType_ == KLHelperViewTypeTimeshift) key = enabled ? "timeshiftEnabledIcon" : "timeshiftEnabledIconDisabled";
  if (helperType_ == KLHelperViewTypePurchaseLock) key = enabled ? "purchaseLockedIcon" : "purchaseLockedIconDisabled";
  if (key) {
    // If the lookup returns no image, the current picture stays instead of being cleared.
    if (auto image = KLImageHelper::getImageForKey(key)) helperButton_->setImage(image, ControlStateNormal);
  }
}

bool KLPlayerInfoBarBottomHelperView::isEnabled() const { return helperButton_->isEnabled(); }

void KLPlayerInfoBarBottomHelperView::resetState() {
  if (helperType_ == KLHelperViewTypePlayPause) {
    setAction(KLHelperViewActionPause);
    setEnabled(false);
  } else if (helperType_ == KLHelperViewTypeTimeshift) {
    setIcon("timeshiftEnabledIcon");
  } else if (helperType_ == KLHelperViewTypePurchaseLock) {
    setIcon("purchaseLockedIcon");
  }
}

void KLPlayerInfoBarBottomHelperView::touchUpInside() {
  auto d = delegate();
  if (!d) return;
  // The delegate may drop the last outside reference to this tab during the call; keep holds it
  // until the lines below are done.
  auto keep = shared_from_this();
  d->didSelectHelperView(*this);
  if (helperType_ == KLHelperViewTypePlayPause) {
    // Toggled after the report, so the delegate still reads the action that was tapped: with Pause
    // stored it hears Pause, and the tab then shows Play.
    setAction(helperAction_ == KLHelperViewActionPlay ? KLHelperViewActionPause : KLHelperViewActionPlay);
  }
}

void KLPlayerInfoBarBottomHelperView::setFrame(Rect frame) {
  View::setFrame(frame);
  const double side = Pavkit::isPad() ? 21 : 13;
  helperButton_->setFrame(Rect(frame.width() / 2 - side / 2, frame.height() / 2 - side / 2, side, side));
  if (!helperButton_->superview()) addSubview(helperButton_);
}

// A band leaning right: at 80 by 25 on a phone the foot runs from x 0 to 37 at y 24, the top from
// 40 to 77 at y 0. T is the sideways reach of a slant and E places its control points; they equal
// tabRise and inset in the bar's metrics and must change together with them.
BezierPath KLPlayerInfoBarBottomHelperView::maskPath() const {
  const bool pad = Pavkit::isPad();
  const double T = pad ? 60 : 40;
  const double E = pad ? 30 : 20;
  const double w = bounds().width();
  const double h = bounds().height();
  BezierPath path;
  path.moveToPoint(Point(0, h - 1));
  path.addCurveToPoint(Point(T, 0), Point(E, h - 5), Point(E, 5));
  path.addLineToPoint(Point(w - 3, 0));
  path.addCurveToPoint(Point(w - T - 3, h - 1), Point(w - E, 5), Point(w - E, h - 5));
  path.closePath();
  return path;
}

void KLPlayerInfoBarBottomHelperView::drawRect(Rect) {
  // Built once: the bar's later layouts move a tab sideways but keep its size, so the first
  // outline still fits.
  if (layer()->mask()) return;
  mask_ = ShapeLayer::layer();
  mask_->setPath(maskPath());
  mask_->setFillColor(Color::blackColor());
  layer()->setMask(mask_);
  // A tab on the right leans the other way: the whole tab mirrored.
  if (helperPosition_ == KLHelperViewPositionRight) setTransform(AffineTransform::makeScale(-1, 1));
}

std::shared_ptr<View> KLPlayerInfoBarBottomHelperView::hitTest(Point point, const Event* event) {
  if (isHidden() || !isUserInteractionEnabled() || alpha() <= 0.01) return nullptr;
  // Frames of neighbouring tabs overlap, so a touch outside the slant is refused and can reach the
  // tab drawn there. Inside it the whole shape counts as the button, which is much smaller than
  // the tab.
  if (!maskPath().containsPoint(point)) return nullptr;
  return helperButton_;
}

}  // namespace lumidor
