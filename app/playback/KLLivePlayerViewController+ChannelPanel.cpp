// The live player's channel panel: the channel list sliding up from behind
// the bottom bar, and back down.
#include <algorithm>

#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/Button.h"
#include "playback/KLLivePlayerViewController.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;

namespace {

// Puts the panel above the bar or back below it by swapping the two in the
// holder's subviews; nothing when they already lie that way.
void placePanel(View& holder, const std::shared_ptr<View>& panel, const std::shared_ptr<View>& bar, bool above) {
  const auto& subviews = holder.subviews();
  long panelIndex = -1, barIndex = -1;
  for (long i = 0; i < static_cast<long>(subviews.size()); ++i) {
    if (subviews[i] == panel) panelIndex = i;
    if (subviews[i] == bar) barIndex = i;
  }
  if (panelIndex < 0 || barIndex < 0) return;
  if (above ? panelIndex < barIndex : panelIndex > barIndex) holder.exchangeSubviewAtIndex(panelIndex, barIndex);
}

}  // namespace

Rect KLLivePlayerViewController::channelListFrame(bool shown) {
  const bool pad = Pavkit::isPad();
  const double W = view()->bounds().width();
  const double H = view()->bounds().height();
  const double B = infoBarBottomView_->frame().height();
  const double width = pad ? 315 : 212;
  double height = pad ? 600 : 250;
  double x = Pavkit::isRTL() ? W - width : 0;
  // Clear of a notch on either side: inwards from the edge it sits at.
  if (Pavkit::isPhone() && Util::isPhoneX()) x += Pavkit::isRTL() ? -44 : 44;
  const double bottom = H - (B - (pad ? 45 : 25)) - 1;
  // In a window lower than the device's screen the column is shortened to
  // start below the top bar: its heading lay under the bar.
  const double top = infoBarTopView_ ? infoBarTopView_->frame().height() : 0;
  if (bottom - height < top) height = std::max(0.0, bottom - top);
  const double y = shown ? bottom - height : H;
  return Rect(x, y, width, height);
}

bool KLLivePlayerViewController::isChannelListVisible() {
  return channelListViewController_ && channelListViewController_->isViewLoaded() &&
         !channelListViewController_->view()->isHidden();
}

bool KLLivePlayerViewController::accessibilityPerformEscape() {
  // The device picker lies over the panel: it goes first, by the base.
  const bool pickerShown = flingView_ && flingView_->superview();
  if (!pickerShown && isChannelListVisible() && channelListViewController_->view()->frame().minY() < view()->bounds().height()) {
    hideChannelListWithInfoBarTimerEnabled(true);
    return true;
  }
  return KLBasePlayerViewController::accessibilityPerformEscape();
}

void KLLivePlayerViewController::showChannelList(const View*) {
  invalidateInfoBarTimer();
  showInfoBar();
  resetInfoBar();
  if (!channelListViewController_) {
    channelListViewController_ = std::make_shared<KLLivePlayerChannelListViewController>();
    channelListViewController_->setChannelListDelegate(selfAs<KLLivePlayerChannelListViewControllerDelegate>());
    auto panel = channelListViewController_->view();
    panel->setFrame(channelListFrame(false));
    panel->setHidden(true);
    view()->insertSubviewBelowSubview(panel, infoBarBottomView_);
    channelListViewController_->setupWithWaveOffset(infoBarBottomView_->titleContainerViewOffset());
  }
  if (isChannelListVisible()) {
    hideChannelListWithInfoBarTimerEnabled(true);
    return;
  }
  const bool phone = Pavkit::isPhone();
  if (phone) infoBarBottomView_->setHelperViewHidden(true, KLHelperViewTypePlayPause);
  channelListViewController_->setChannel(currentChannel_, currentChannelCategory_);
  auto panel = channelListViewController_->view();
  // Opened afresh at the column's width and place.
  Rect f = channelListFrame(false);
  panel->setFrame(f);
  panel->setHidden(false);
  const Rect shown = channelListFrame(true);
  auto epg = epgButton_;
  auto back = backButton_;
  auto option = optionButton();
  auto share = shareButton();
  auto recordings = recordingListView_;
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  View::animateWithDurationSpring(
      0.3, 0, 1.0, 0.8, AnimationOptionBeginFromCurrentState,
      [&] {
        panel->setFrame(shown);
        epg->setAlpha(0);
        // The share button lies over the panel's column, the running
        // recordings over the programme list it opens beside it.
        share->setAlpha(0);
        if (recordings) recordings->setAlpha(0);
        if (phone) {
          back->setAlpha(0);
          option->setAlpha(0);
        }
      },
      [weak, panel](bool) {
        auto s = weak.lock();
        if (!s) return;
        // The panel goes above the bar, whose wave it continues.
        placePanel(*s->view(), panel, s->infoBarBottomView_, true);
      });
}

void KLLivePlayerViewController::hideChannelListWithInfoBarTimerEnabled(bool enabled) {
  if (checkIfHelpIsShown() || !channelListViewController_) return;
  auto panel = channelListViewController_->view();
  placePanel(*view(), panel, infoBarBottomView_, false);
  const bool phone = Pavkit::isPhone();
  if (phone) infoBarBottomView_->setHelperViewHidden(false, KLHelperViewTypePlayPause);
  const double H = view()->bounds().height();
  auto epg = epgButton_;
  auto back = backButton_;
  auto option = optionButton();
  auto list = channelListViewController_;
  auto share = shareButton();
  auto recordings = recordingListView_;
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  View::animateWithDurationSpring(
      0.3, 0, 1.0, 0.5, AnimationOptionBeginFromCurrentState,
      [&] {
        Rect f = panel->frame();
        panel->setFrame(Rect(f.minX(), H, f.width(), f.height()));
        epg->setAlpha(1);
        if (!share->isHidden()) share->setAlpha(1);
        if (recordings) recordings->setAlpha(1);
        if (phone) {
          back->setAlpha(1);
          option->setAlpha(1);
        }
      },
      [weak, panel, list, enabled](bool) {
        panel->setHidden(true);
        list->hideProgramList();
        if (auto s = weak.lock(); s && enabled) s->initInfoBarTimer();
      });
}

}  // namespace lumidor
