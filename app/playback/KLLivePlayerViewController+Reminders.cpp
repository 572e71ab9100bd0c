// The live player's side panels of running recordings and reminders, and the
// reminder panel's fading in and out.
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "playback/KLLivePlayerViewController.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
namespace dispatch = platform::dispatch;

Rect KLLivePlayerViewController::recordingListFrame() {
  const double W = view()->bounds().width();
  const double H = view()->bounds().height();
  const double T = infoBarTopView_->frame().minY() + infoBarTopView_->frame().height();
  const double B = infoBarBottomView_->frame().height();
  const double width = Pavkit::isPad() ? 300 : 250;
  // Laid out with the top bar shown, wherever it is now.
  const double top = std::max(T, infoBarTopView_->frame().height());
  return Rect(W - width, top + 50, width, H - (top + 50) - B - 50);
}

Rect KLLivePlayerViewController::reminderListFrame() {
  const double W = view()->bounds().width();
  const double H = view()->bounds().height();
  const double top = std::max(infoBarTopView_->frame().maxY(), infoBarTopView_->frame().height());
  const double B = infoBarBottomView_->frame().height();
  const double width = Pavkit::isPad() ? 350 : 250;
  return Rect(W - width, top + 46, width, H - (top + 46) - B - 50);
}

void KLLivePlayerViewController::initRecordingListView() {
  if (recordingListView_) return;
  recordingListView_ = KLPlayerRecordingListView::make(recordingListFrame());
  recordingListView_->setDelegate(selfAs<KLPlayerRecordingListViewDelegate>());
  recordingListView_->setHidden(true);
  // At the trailing edge, under the top bar, its rows whole, in a resized window too.
  recordingListView_->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleBottomMargin);
  view()->addSubview(recordingListView_);
}

void KLLivePlayerViewController::initReminderListView() {
  if (!reminderListView_) {
    reminderListView_ = KLPlayerReminderListView::make(reminderListFrame());
    reminderListView_->setDelegate(selfAs<KLPlayerReminderListViewDelegate>());
    reminderListView_->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleBottomMargin);
    view()->addSubview(reminderListView_);
  }
  reminderListView_->reloadRemindersData();
  if (currentChannel_) reminderListView_->setCurrentChannelId(currentChannel_->id());
}

void KLLivePlayerViewController::playerRecordingListDidSelectChannelById(const Any& channelId) {
  contentOptionActionWatchLiveWithChannelId(channelId, currentChannelCategory_ ? currentChannelCategory_->id() : Any());
}

void KLLivePlayerViewController::playerReminderListDidSelectChannelById(const Any& channelId) {
  contentOptionActionWatchLiveWithChannelId(channelId, currentChannelCategory_ ? currentChannelCategory_->id() : Any());
}

void KLLivePlayerViewController::p_remindersListHidden(bool hidden) {
  if (checkIfHelpIsShown() || !reminderListView_) return;
  auto panel = reminderListView_;
  View::animateWithDurationSpring(
      infoBarAnimationDuration_, 0, 1.0, infoBarAnimationVelocity_, AnimationOptionBeginFromCurrentState,
      [panel, hidden] { panel->setAlpha(hidden ? 0 : 1); }, [panel](bool) { panel->setIgnoreTimerActions(false); });
}

void KLLivePlayerViewController::p_showNextProgramInfo() {
  if (checkIfHelpIsShown() || !reminderListView_) return;
  remindersPresentedInFullscreen_ = true;
  auto panel = reminderListView_;
  panel->setAlpha(0);
  const double fadeOut = infoBarAnimationDuration_;
  View::animateWithDurationSpring(infoBarAnimationDuration_, 0, 1.0, infoBarAnimationVelocity_,
                                  AnimationOptionBeginFromCurrentState, [panel] { panel->setAlpha(1); },
                                  [panel, fadeOut](bool) {
                                    dispatch::after(5, dispatch::main(), [panel, fadeOut] {
                                      View::animateWithDuration(fadeOut, [panel] { panel->setAlpha(0); });
                                    });
                                  });
}

void KLLivePlayerViewController::playerReminderListDidUpdate() {
  if (!reminderListView_ || reminderListView_->numberOfReminders() < 1) return;
  // The banner shows once a zap; the reminders the person set show whenever
  // they fall due: after the banner has faded the panel is transparent, and
  // a list left so would never be seen until the next zap.
  const bool listed = reminderListView_->remindersMode() == 0;
  if (reminderListView_->alpha() == 0 && (!remindersPresentedInFullscreen_ || listed)) {
    if (remindersPresentedInFullscreen_) remindersListedAfterBanner_ = true;
    p_remindersListHidden(false);
  }
  if (reminderListView_->remindersMode() != 1) return;
  if (!remindersPresentedInFullscreen_) {
    p_showNextProgramInfo();
  } else if (remindersListedAfterBanner_) {
    // The list is over; the banner it showed over is not shown again.
    remindersListedAfterBanner_ = false;
    p_remindersListHidden(true);
  }
}

}  // namespace lumidor
