// The live player's side panels: the channel list sliding up from behind the
// bottom bar.
#include <charconv>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLMosaicData.h"
#include "channeldata/KLUserChannel.h"
#include "casting/KLFlingData.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLProgram.h"
#include "pipeline/Console.h"
#include "playback/KLMediaResource.h"
#include "playback/KLMediaResourceManager.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/Button.h"
#include "playback/KLLivePlayerViewController.h"
#include "shell/help/KLHelpOverlayView.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;

bool KLLivePlayerViewController::checkIfHelpIsShown() {
  auto parent = parentViewController();
  auto holder = parent ? parent->view() : (isViewLoaded() ? view() : nullptr);
  if (!holder) return false;
  for (const auto& subview : holder->subviews()) {
    if (std::dynamic_pointer_cast<KLHelpOverlayView>(subview)) return true;
  }
  return false;
}

Rect KLLivePlayerViewController::channelListFrame(bool shown) {
  const bool pad = Pavkit::isPad();
  const double W = view()->bounds().width();
  const double H = view()->bounds().height();
  const double B = infoBarBottomView_->frame().height();
  const double width = pad ? 315 : 212;
  const double height = pad ? 600 : 250;
  double x = Pavkit::isRTL() ? W - width : 0;
  // Clear of a notch on either side: inwards from the edge it sits at.
  if (Pavkit::isPhone() && Util::isPhoneX()) x += Pavkit::isRTL() ? -44 : 44;
  const double y = shown ? H - (B - (pad ? 45 : 25)) - height - 1 : H;
  return Rect(x, y, width, height);
}

bool KLLivePlayerViewController::isChannelListVisible() {
  return channelListViewController_ && channelListViewController_->isViewLoaded() &&
         !channelListViewController_->view()->isHidden();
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
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  View::animateWithDurationSpring(
      0.3, 0, 1.0, 0.8, AnimationOptionBeginFromCurrentState,
      [&] {
        panel->setFrame(shown);
        epg->setAlpha(0);
        // The share button lies over the panel's column.
        share->setAlpha(0);
        if (phone) {
          back->setAlpha(0);
          option->setAlpha(0);
        }
      },
      [weak, panel](bool) {
        auto s = weak.lock();
        if (!s) return;
        // The panel goes above the bar, whose wave it continues.
        const auto& subviews = s->view()->subviews();
        long panelIndex = -1, barIndex = -1;
        for (long i = 0; i < static_cast<long>(subviews.size()); ++i) {
          if (subviews[i] == panel) panelIndex = i;
          if (subviews[i] == s->infoBarBottomView_) barIndex = i;
        }
        if (panelIndex >= 0 && barIndex >= 0 && panelIndex < barIndex) s->view()->exchangeSubviewAtIndex(panelIndex, barIndex);
      });
}

void KLLivePlayerViewController::hideChannelListWithInfoBarTimerEnabled(bool enabled) {
  if (checkIfHelpIsShown() || !channelListViewController_) return;
  auto panel = channelListViewController_->view();
  const auto& subviews = view()->subviews();
  long panelIndex = -1, barIndex = -1;
  for (long i = 0; i < static_cast<long>(subviews.size()); ++i) {
    if (subviews[i] == panel) panelIndex = i;
    if (subviews[i] == infoBarBottomView_) barIndex = i;
  }
  if (panelIndex >= 0 && barIndex >= 0 && panelIndex > barIndex) view()->exchangeSubviewAtIndex(panelIndex, barIndex);
  const bool phone = Pavkit::isPhone();
  if (phone) infoBarBottomView_->setHelperViewHidden(false, KLHelperViewTypePlayPause);
  const double H = view()->bounds().height();
  auto epg = epgButton_;
  auto back = backButton_;
  auto option = optionButton();
  auto list = channelListViewController_;
  auto share = shareButton();
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  View::animateWithDurationSpring(
      0.3, 0, 1.0, 0.5, AnimationOptionBeginFromCurrentState,
      [&] {
        Rect f = panel->frame();
        panel->setFrame(Rect(f.minX(), H, f.width(), f.height()));
        epg->setAlpha(1);
        if (!share->isHidden()) share->setAlpha(1);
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

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
namespace dispatch = platform::dispatch;

// ---- the mosaic

namespace {
// The channel of a mosaic's tile; none when the mosaic's data names none there.
std::optional<Any> mosaicTileChannelId(const std::shared_ptr<KLUserChannel>& mosaic, long index) {
  if (!mosaic || !mosaic->mosaicData()) return std::nullopt;
  const auto ids = mosaic->mosaicData()->channelIds();
  if (index < 0 || index >= static_cast<long>(ids.size())) return std::nullopt;
  const std::string& id = ids[static_cast<std::size_t>(index)];
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
  if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return Any(value);
}
}  // namespace

void KLLivePlayerViewController::addMosaicMatrix(const std::string& matrix) {
  if (mosaicMatrixView_) return;
  const Rect frame = mediaPlayerManager_->videoFrame();
  KLLog(0, "VideoFrame: %@",
        "{{" + std::to_string(frame.minX()) + ", " + std::to_string(frame.minY()) + "}, {" +
            std::to_string(frame.width()) + ", " + std::to_string(frame.height()) + "}}");
  if (frame.width() <= 0 || frame.height() <= 0) return;
  mosaicMatrixView_ = std::make_shared<KLPlayerMosaicMatrixView>(frame);
  mosaicMatrixView_->setDelegate(selfAs<KLPlayerMosaicMatrixViewDelegate>());
  view()->insertSubviewBelowSubview(mosaicMatrixView_, infoBarBottomView_);
  mosaicMatrixView_->setMatrix(matrix);
}

void KLLivePlayerViewController::removeMosaicMatrix() {
  if (mosaicMatrixView_) mosaicMatrixView_->removeFromSuperview();
  mosaicMatrixView_.reset();
}

void KLLivePlayerViewController::mosaicMatrixViewDidFocusItemAtIndex(long index) {
  if (isChannelListVisible()) {
    hideChannelListWithInfoBarTimerEnabled(true);
  } else if (infoBarBottomView_->isHidden()) {
    infoBarMode_ = 1;
    showInfoBar();
  }
  initInfoBarTimer();
  // A tile the mosaic's data names no channel for shows nothing new.
  const auto tile = mosaicTileChannelId(currentChannel_, index);
  if (!tile) return;
  const Any channelId = *tile;
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  dispatch::global()->async([weak, channelId] {
    auto channel = KLChannelManager::getChannelById(channelId, nullptr);
    auto program = channel ? KLEpgManager::getCurrentProgramForChannelId(channelId) : nullptr;
    dispatch::main()->async([weak, channel, program] {
      auto s = weak.lock();
      if (!s || !channel) return;
      s->infoBarTopView_->setChannel(channel, 0);
      if (program) s->infoBarBottomView_->setContentData(s->contentDataForProgram(program), 0);
    });
  });
}

void KLLivePlayerViewController::mosaicMatrixViewDidSelectAtIndex(long index) {
  mosaicMatrixViewDidFocusItemAtIndex(index);
  if (const auto tile = mosaicTileChannelId(currentChannel_, index)) contentOptionActionWatchLiveWithChannelId(*tile, Any());
}

}  // namespace lumidor

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
namespace dispatch = platform::dispatch;

// ---- the recording and reminder panels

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
  view()->addSubview(recordingListView_);
}

void KLLivePlayerViewController::initReminderListView() {
  if (!reminderListView_) {
    reminderListView_ = KLPlayerReminderListView::make(reminderListFrame());
    reminderListView_->setDelegate(selfAs<KLPlayerReminderListViewDelegate>());
    view()->addSubview(reminderListView_);
  }
  reminderListView_->reloadRemindersData();
  if (currentChannel_) reminderListView_->setCurrentChannelId(currentChannel_->id());
}

void KLLivePlayerViewController::playerRecordingListDidSelectChannelById(const Any& channelId) {
  contentOptionActionSwitchToChannelWithChannelId(channelId, Any());
}

void KLLivePlayerViewController::playerReminderListDidSelectChannelById(const Any& channelId) {
  contentOptionActionSwitchToChannelWithChannelId(channelId, Any());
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
  if (reminderListView_->alpha() == 0 && !remindersPresentedInFullscreen_) p_remindersListHidden(false);
  if (reminderListView_->remindersMode() == 1 && !remindersPresentedInFullscreen_) p_showNextProgramInfo();
}

// ---- sharing and fling

void KLLivePlayerViewController::showShareView(const View*) {
  KLBasePlayerViewController::showShareView(shareButton(), p_shareItemsForProgram());
}

std::vector<Any> KLLivePlayerViewController::p_shareItemsForProgram() {
  std::vector<Any> items;
  if (!currentProgram_) return items;
  // The programme as the guide has it now (it may have been refreshed).
  auto program = KLEpgManager::getProgramById(currentProgram_->id(), nullptr);
  if (!program) program = currentProgram_;
  items.push_back(Any::object(ProgramViewModel::initWithProgram(program)));
  return items;
}

void KLLivePlayerViewController::showFlingView() {
  auto refuse = [](bool hideLater) {
    Util::showStatus(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_FLING_OF_CONTENT_NOT_POSSIBLE_TEXT",
                                                                                   std::nullopt));
    if (hideLater) dispatch::after(1, dispatch::main(), [] { Util::hideLoader(); });
  };
  if (playerState_ == 0) {
    refuse(true);
    return;
  }
  if (!currentProgram_) {
    if (currentChannel_ && !currentChannel_->isParentalLocked() && currentChannel_->isAvailableForWatching()) {
      KLBasePlayerViewController::showFlingView();
    } else {
      refuse(false);
    }
    return;
  }
  Util::showLoaderBlocking(true, false);
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  p_enhancedProgramForProgram(currentProgram_, [weak, refuse](ProgramPtr program) {
    Util::hideLoader();
    auto s = weak.lock();
    if (!s || !program) return;
    bool refused = (s->currentProgram_ && s->currentProgram_->isParentalLocked()) || program->isParentalLocked() ||
                   !program->isAvailableForWatching() || !p_isProgramAvaialble(program);
    if (!refused && program->isPayPerView()) {
      const auto products = program->products();
      refused = products.empty() || !products.front() || !products.front()->isPurchased();
    }
    if (!refused) {
      s->KLBasePlayerViewController::showFlingView();
      return;
    }
    consolePrint("Could not show fling view. Content parentaly locked");
    refuse(true);
  });
}

std::shared_ptr<KLFlingData> KLLivePlayerViewController::getFlingData() {
  auto data = std::make_shared<KLFlingData>();
  std::shared_ptr<KLProgram> program;
  auto lookUp = [&] {
    if (!currentProgram_) return;
    platform::base::ErrorPtr error;
    program = KLEpgManager::getProgramById(currentProgram_->id(), &error);
    if (!program) KLLog(3, "Failed to get program by id. Error: %@", error ? error->localizedDescription() : std::string());
  };
  const std::int64_t seconds = static_cast<std::int64_t>(playingProgramProgress_);
  if (playerState_ == 1 && currentChannel_) {
    data->contentId = currentChannel_->id();
    data->contentType = 1;
    data->seekPosition = 0;
    program = KLEpgManager::getCurrentProgramForChannelId(currentChannel_->id());
  } else if ((playerState_ == 2 || playerState_ == 3) && currentChannel_) {
    data->contentId = currentChannel_->id();
    data->contentType = 1;
    data->seekPosition = seconds;
    lookUp();
  } else if ((playerState_ == 4 || playerState_ == 5) && currentProgram_) {
    data->contentId = currentProgram_->id();
    data->contentType = 4;
    data->seekPosition = seconds;
    lookUp();
  }
  // The address the player took for this content, signed as it plays (a
  // receiver plays only a signed address); else the content's first.
  // A recording's streams are those of the programme's time-shift
  // recording: the resource manager serves type 4 by uid only.
  const std::uint64_t resourceType = data->contentType == 4 ? 3 : data->contentType;
  if (mediaPlayerManager_ && mediaPlayerManager_->currentMediaResource() && data->contentType != 0) {
    data->contentSourceUrl = mediaPlayerManager_->currentMediaResource()->src();
  } else if (auto resources = KLMediaResourceManager::sharedInstance().getMediaResourcesForContentType(resourceType, data->contentId, nullptr);
      resources && !resources->empty() && resources->front()) {
    data->contentSourceUrl = resources->front()->src();
  }
  if (program) {
    auto model = ProgramViewModel::initWithProgram(program);
    data->title = model->title();
    data->flingDataDescription = model->programDescription();
    if (auto cover = model->coverUrl(); cover && !cover->empty()) data->contentImageUrl = *cover;
  }
  KLLog(1, "%@", data->description());
  return data;
}

}  // namespace lumidor
