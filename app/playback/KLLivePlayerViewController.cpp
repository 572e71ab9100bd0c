/*
 * Runs the live television screen: plays a channel, lets the viewer step through channels and
 * programmes, and drives pause, time-shift and catch-up. Two pairs of fields carry the state:
 * currentChannel_ and currentProgram_ for what plays, nextChannel_ and nextProgram_ for what the
 * bars show; they part while the viewer browses. Look-ups of channels and programmes go to a
 * worker queue and answer on the main queue, where a request number, a generation number or an id
 * comparison can drop a late answer. A channel switch passes through playNextChannelInCategory,
 * playCurrentChannel and loadAndPlayWithChannelId, which checks locks and purchase before playing.
 * The player manager's status and progress reports then set playerState_, the buttons and the
 * bars.
 */
#include "playback/KLLivePlayerViewController.h"
#include "middleware/records/KLUserChannelInfo.h"

#include "shell/help/KLHelpOverlayView.h"

#include <algorithm>
#include <cmath>

#include "model/KLFlingData.h"
#include "middleware/records/KLMediaResource.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLMosaicData.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLStatisticsEvent.h"
#include "channeldata/KLStatisticsManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "core/Console.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/ChannelsApi.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "core/KLImageHelper.h"
#include "playback/KLInfoBarStrips.h"
#include "playback/KLMediaResourceManager.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
using platform::base::Date;
using platform::components::WeakTargetTimer;
namespace dispatch = platform::dispatch;

namespace {

std::string liveText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// Programmes are the same when their ids are (none is never the same).
bool sameProgram(const std::shared_ptr<KLProgram>& a, const std::shared_ptr<KLProgram>& b) {
  return a && b && a->isEqual(b.get());
}

// Ids are compared by their text, and a null id matches nothing, not even another null: two
// channels without ids are not taken for the same one.
bool sameId(const Any& a, const Any& b) { return !a.isNull() && !b.isNull() && a.stringValue() == b.stringValue(); }

}  // namespace

bool KLLivePlayerViewController::isCurrentChannelId(const Any& channelId) const {
  return currentChannel_ && sameId(currentChannel_->id(), channelId);
}

KLLivePlayerViewController::KLLivePlayerViewController(std::optional<std::string> nibName)
    : KLBasePlayerViewController(std::move(nibName)) {
  setShownHelpForScreen(6);
}

// The event listener was registered under this object's address in viewDidLoad, so it has to go
// before that address stops being valid. The repeating pause timer and the one-shot switch timer
// are stopped for the same end of life.
KLLivePlayerViewController::~KLLivePlayerViewController() {
  if (switchChannelTimer_) switchChannelTimer_->invalidate();
  if (onPauseEpgTimer_) onPauseEpgTimer_->invalidate();
  KLEventManager::removeListener(this);
}

void KLLivePlayerViewController::registerClass() {
  KLBaseViewController::registerScreen<KLLivePlayerViewController>(
      {"KLLivePlayerViewController", "KLLivePlayerViewController~iPhone"});
}

// Work queued from here holds this weak handle and locks it again on the main queue, so a slow
// look-up neither keeps a closed screen alive nor touches one that is gone.
std::weak_ptr<KLLivePlayerViewController> KLLivePlayerViewController::weakSelf() {
  return selfAs<KLLivePlayerViewController>();
}

// The key to the numbers that playerState_ holds and that the progress reports bring. The text is
// for the log, but the same numbers decide elsewhere whether a seek jumps, opens new content or
// does nothing.
std::string KLLivePlayerViewController::p_playerState(std::uint64_t state) {
  switch (state) {
    case 1: return "Live Streaming";
    case 2: return "Timeshifted Streaming";
    case 3: return "Timeshifted Pause";
    case 4: return "Recording Streaming";
    case 5: return "Recording Pause";
    case 6: return "Movie Playback";
    case 7: return "Movie Pause";
    default: return "Undefined";
  }
}

// ---- opening

void KLLivePlayerViewController::viewDidLoad() {
  // The base runs first: the bottom bar and the back button used below are not made in this
  // method.
  KLBasePlayerViewController::viewDidLoad();
  remindersPresentedInFullscreen_ = false;
  setScreenName("Live Player");
  playingProgramProgress_ = 0;
  playerState_ = 0;
  infoBarBottomView_->setBottomBarViewType(KLBottomBarViewTypeLive);
  infoBarBottomView_->buildIfNeeded();

  const Rect b = view()->bounds();
  const bool phone = Pavkit::isPhone();
  infoBarTopView_ = std::make_shared<KLPlayerInfoBarTopView>(Rect(0, 0, b.width(), phone ? 36 : 56));
  infoBarTopView_->setAutoresizingMask(AutoresizingFlexibleWidth);
  // Inserted under the back button, so the bar cannot cover it.
  view()->insertSubviewBelowSubview(infoBarTopView_, backButton_);
  const double side = phone ? 34 : 44;
  const double margin = phone ? 5 : 10;
  // Sits in the leading corner just above the bottom bar. On a phone with bounds of 800 by 400 and
  // a bar 60 high, the side is 34 and the margin 5: y is 400 - 60 - 5 - 34 = 301, and x is 5, or
  // 800 - 34 - 5 = 761 right to left. setInfoBarHidden works out the same y when it brings the
  // button back, so the margins there must match these.
  epgButton_ = std::make_shared<Button>(ButtonType::custom,
                                        Rect(Pavkit::isRTL() ? b.width() - side - margin : margin,
                                             b.height() - infoBarBottomView_->frame().height() - margin - side, side, side));
  epgButton_->setTitle(std::string(), ControlStateNormal);
  epgButton_->setImage(KLImageHelper::getImageForKey("showChannelsListUpButton"), ControlStateNormal);
  epgButton_->layer()->setCornerRadius(side / 2);
  epgButton_->setBackgroundColor(KLThemeManager::sharedInstance().colorPlayer());
  epgButton_->setClipsToBounds(true);
  epgButton_->setAccessibilityLabel("channel list");
  epgButton_->setAutoresizingMask((Pavkit::isRTL() ? AutoresizingFlexibleLeftMargin : AutoresizingFlexibleRightMargin) |
                                  AutoresizingFlexibleTopMargin);
  {
    // The screen owns the button and the button keeps this action, so a strong handle here would
    // be a cycle and the screen would never be freed.
    auto weakScreen = weakSelf();
    epgButton_->addTarget(
        this,
        [weakScreen](Control& sender, const Event*) {
          if (auto s = weakScreen.lock()) s->showChannelList(&sender);
        },
        ControlEventTouchUpInside);
  }
  view()->addSubview(epgButton_);
  {
    auto weakScreen = weakSelf();
    shareButton()->addTarget(
        this,
        [weakScreen](Control& sender, const Event*) {
          if (auto s = weakScreen.lock()) s->showShareView(&sender);
        },
        ControlEventTouchUpInside);
  }
  // The side panels come when the screen is first shown (viewDidAppear).
  p_remindersListHidden(true);
  initGestureRecognizers();

  auto weak = weakSelf();
  KLEventManager::listenForEvent(17, this, [weak](const Notification& notification) {
    auto s = weak.lock();
    if (!s) return;
    // The base version is called by name: this class's own showOptions would go on to open the
    // options of the programme in the bars, while here the event names the programme. Without a
    // numeric id only the base part runs.
    s->KLBasePlayerViewController::showOptions(nullptr);
    // The programme list posts the id as an entry of the user info itself,
    // not under "eventData".
    if (const Any* programId = notification.userInfo.find("programId"); programId && programId->isNumber()) {
      s->showOptionsViewForContentId(*programId, Any(), 1, s->selfAs<KLContentOptionsViewControllerDelegate>());
    }
  });
  Util::showLoaderBlocking(false, false);
  // The channel manager is asked off the main queue, with the loader up meanwhile. What follows
  // either starts the channel it reports as playing or ends in an error with the loader taken
  // down.
  dispatch::global()->async([weak] {
    auto& channels = KLChannelManager::sharedInstance();
    auto channel = channels.getCurrentPlayingChannel();
    auto category = channels.getCurrentSetCategory();
    dispatch::main()->async([weak, channel, category] {
      auto s = weak.lock();
      if (!s) return;
      if (category) s->currentChannelCategory_ = category;
      if (!channel) {
        // Nothing to play: say so rather than keep the loader up.
        Util::hideLoader();
        s->showPlaybackErrorWithMsg(std::nullopt);
        return;
      }
      // Both fields start out equal: the first swipe steps from nextChannel_, and progress reports
      // move the bar only while the two name the same channel.
      s->currentChannel_ = channel;
      s->nextChannel_ = channel;
      s->currentChannelDataLoaded();
    });
  });
}

void KLLivePlayerViewController::viewDidAppear(bool animated) {
  KLBasePlayerViewController::viewDidAppear(animated);
  initReminderListView();
  initRecordingListView();
  // The screen it opened from took the loader down as it went; until the
  // first picture (or a refusal) the loader says something is coming.
  if (playerState_ == 0 && !(playbackErrorView_ && !playbackErrorView_->isHidden())) Util::showLoaderBlocking(false, false);
}

void KLLivePlayerViewController::changeChannelAudio(const std::optional<std::string>& audio,
                                                    const std::optional<std::string>& subtitles) {
  if (!currentChannel_) return;
  // Kept on the profile's own record of the channel too once the middleware
  // has them, so the channel opened again plays in them before its list is
  // fetched anew (the record takes its own lock).
  std::shared_ptr<KLUserChannelInfo> record = currentChannel_->userChannelInfo();
  // The record was taken before the request went out, so an answer that comes after a channel
  // change still writes to the channel the languages were chosen for. A language that was not
  // given leaves the record's own value alone, and a failed request changes nothing in it.
  KolvaneSdk::sharedInstance().channelsApi()->changeChannelWithIdWithChannelId(
      currentChannel_->id().stringValue(), audio, subtitles, [record, audio, subtitles](bool success, platform::ErrorPtr error) {
        if (success) {
          if (record && audio) record->setAudioLanguage(audio);
          if (record && subtitles) record->setSubtitleLanguage(subtitles);
          consolePrint("channel change audio successfully made");
        } else {
          consolePrint(platform::base::format("error change channel audio %ld - %@", error ? static_cast<long>(error->code()) : 0L,
                                              error ? error->localizedDescription() : std::string()));
        }
      });
}

void KLLivePlayerViewController::viewWillDisappear(bool animated) {
  // One viewing, one event: sent once, a later appearance starts another.
  if (statisticsEvent_) {
    statisticsEvent_->stopTiming();
    p_sendStatisticsEvent(statisticsEvent_);
    statisticsEvent_.reset();
  }
  // A swipe made just before leaving would otherwise still switch the channel up to 1.5 seconds
  // later.
  invalidateSwitchChannelTimer();
  // The player's tips go with it: left on the container they would cover
  // the screen the player leaves to and take its touches.
  if (auto parent = std::dynamic_pointer_cast<KLBaseViewController>(parentViewController())) {
    const auto overlay = parent->helpOverlay();
    // The overlay hangs on the parent, which may be showing tips for another screen: it is taken
    // down only when this player is its delegate.
    if (overlay && overlay->delegate() == selfAs<KLHelpOverlayViewDelegate>()) {
      overlay->removeFromSuperview();
      parent->setHelpOverlay(nullptr);
    }
  }
  KLBasePlayerViewController::viewWillDisappear(animated);
}

// Starts whatever currentChannel_ should show: the programme asked for at opening, or the live
// channel. The first path returns early because contentOptionActionPlayFromStartWithProgramId
// fills both bars itself; going on would load the live stream over it and put the on-air programme
// back in the bars.
void KLLivePlayerViewController::currentChannelDataLoaded() {
  if (!currentChannel_) return;
  if (!programIdToStartPlayingWith_.isNull()) {
    // The programme asked for at opening plays once; later reloads go live.
    const Any programId = programIdToStartPlayingWith_;
    programIdToStartPlayingWith_ = Any();
    contentOptionActionPlayFromStartWithProgramId(programId, currentChannel_->id());
    return;
  }
  loadAndPlayWithChannelId(currentChannel_->id());
  updateInfoBarWithNext(false);
}

// Holds the play/pause button off while a channel loads and gives it back afterwards, usable only
// where the channel has time-shift. Repeated calls with the same value do nothing, so a failure
// path may release the hold whether or not it was set. The flag also makes the status handler
// ignore a pause reported during the load.
void KLLivePlayerViewController::p_setChannelLoading(bool loading) {
  if (channelLoading_ == loading) return;
  channelLoading_ = loading;
  if (!infoBarBottomView_) return;
  if (loading) {
    infoBarBottomView_->setHelperViewEnabled(false, KLHelperViewTypePlayPause);
  } else {
    updatePlaybackButtonStateAction(0, currentChannel_ && currentChannel_->isTimeshiftEnabled());
  }
}

void KLLivePlayerViewController::showRefusal(const std::string& text) {
  p_setChannelLoading(false);
  showPlaybackErrorWithMsg(text);
  if (mediaPlayerManager_) mediaPlayerManager_->stop();
}

// Loads a channel live in two steps: first the channel and its category, then the guide's
// programmes for now, and only after both are the locks and the purchase settled and the player
// started. The request number is copied, not moved on: playCurrentChannel and
// contentOptionActionWatchLiveWithChannelId move it, which makes a load begun before them drop its
// answer.
void KLLivePlayerViewController::loadAndPlayWithChannelId(const Any& channelId) {
  auto weak = weakSelf();
  const std::uint64_t request = channelRequest_;
  // The lookups may ask the middleware: off the main thread.
  dispatch::global()->async([weak, channelId, request] {
    auto channel = KLChannelManager::getChannelById(channelId, nullptr);
    auto category = KLChannelManager::sharedInstance().getCurrentSetCategory();
    // With no category set the first one in the list stands in, so that the comparison in
    // playNextChannelInCategory has a category to work with. If there is none at all,
    // currentChannelCategory_ becomes null.
    if (!category) {
      if (auto all = KLChannelManager::getChannelCategoriesWithError(nullptr); all && !all->empty()) category = all->front();
    }
    dispatch::main()->async([weak, channel, category, request] {
      auto s = weak.lock();
      // Another channel asked for since plays instead.
      if (!s || request != s->channelRequest_) return;
      s->currentChannel_ = channel;
      s->currentChannelCategory_ = category;
      if (!channel) {
        Util::hideLoader();
        s->p_setChannelLoading(false);
        s->showErrorAlert("Channel not present.");
        return;
      }
      // The reminder panel follows the channel, locked or not.
      if (s->reminderListView_) s->reminderListView_->setCurrentChannelId(channel->id());
      // The channel's own lock is settled before the guide is asked: a locked channel stops the
      // player here and offers the unlock button, without waiting for programmes.
      bool locked = channel->isParentalLocked();
      s->p_hideShareButton(locked);
      if (locked) {
        s->p_setChannelLoading(false);
        s->showPlaybackErrorWithMsg(liveText("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE"));
        s->showUnlockButton();
        if (s->mediaPlayerManager_) s->mediaPlayerManager_->stop();
        return;
      }
      s->hideUnlockButton();
      const Any id = channel->id();
      KLEpgManager::programsForChannelIdList({id}, platform::base::Clock::currentDate(), [weak, id](KLEpgManager::Programs programs) {
        auto s = weak.lock();
        // The guide's answer comes later still, so the channel is compared again, this time by id.
        // An answer for a channel that has been left must not start it.
        if (!s || !s->currentChannel_ || !sameId(s->currentChannel_->id(), id)) return;
        // Read again because the lock can have changed while the guide was asked. It counts only
        // when nothing is on air: with a programme on air, that programme's own lock replaces it
        // below.
        bool lockedNow = s->currentChannel_->isParentalLocked();
        std::shared_ptr<KLProgram> onAir;
        for (const auto& p : programs) {
          if (p && p->isCurrent()) {
            onAir = p;
            break;
          }
        }
        if (onAir) {
          lockedNow = onAir->isParentalLocked();
          // The test for an empty list matters, as p_isUnpaidPayPerView counts a pay-per-view
          // programme without products as unpaid. Here such a programme is not refused for
          // purchase and goes on to the lock check; one whose first product is listed and not
          // bought is refused.
          if (!onAir->products().empty() && p_isUnpaidPayPerView(onAir)) {
            s->showRefusal(liveText("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_PURCHASABLE"));
            return;
          }
        }
        if (lockedNow) {
          s->showRefusal(liveText("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE"));
          s->showUnlockButton();
          return;
        }
        // The refusal of the channel before goes now, not once the picture
        // comes: no lock text over a channel that is not locked.
        s->hidePlaybackError();
        // Another mosaic's grid (and its focus) goes: the new one's comes
        // with its picture.
        s->removeMosaicMatrix();
        // The handle shows only when the channel has time-shift and a programme is known to seek
        // in. If the programme is still being looked up it stays hidden here, and
        // updateInfoBarWithNext shows it once the answer is in.
        s->hideProgressSlider(!(s->currentChannel_->isTimeshiftEnabled() && s->currentProgram_));
        const auto& c = s->currentChannel_;
        // A channel of type 3 is played as content type 2, any other as type 1. playsMosaic later
        // reads this content type back from the player, so the two must agree for the tile grid to
        // appear.
        s->mediaPlayerManager_->playWithContentId(c->id(), c->type() == 3 ? 2 : 1, c->channelAudioLanguage().value_or(""),
                                                  c->channelSubtitleLanguage().value_or(""));
        s->checkAndAddHelp();
      });
    });
  });
}

// The texts come from the view model and the times from the programme itself. Without a programme
// the result is the empty default, which callers may still hand to the bar.
KLInfoBarContentData KLLivePlayerViewController::contentDataForProgram(const ProgramPtr& program) const {
  KLInfoBarContentData data;
  if (!program) return data;
  auto model = ProgramViewModel::initWithProgram(program);
  data.title = model->title();
  data.subtitle = model->subtitle();
  data.startDate = program->startDate();
  data.endDate = program->endDate();
  data.duration = program->duration();
  return data;
}

// Fetches the guide's entry for a programme by asking for its channel at its start time and
// picking the one with the same id. The callback gets null when the programme has no channel or
// start date, or when no entry matches. In the first case it runs before this method returns, so a
// caller must set up its own state before calling.
void KLLivePlayerViewController::p_enhancedProgramForProgram(const ProgramPtr& program,
                                                             std::function<void(ProgramPtr)> callback) {
  if (!program || program->channelId().isNull() || program->startDate() == platform::base::Date()) {
    callback(nullptr);
    return;
  }
  const Any programId = program->id();
  KLEpgManager::programsForChannelIdList({program->channelId()}, program->startDate(),
                                         [programId, callback](KLEpgManager::Programs programs) {
                                           for (const auto& p : programs) {
                                             if (p && sameId(p->id(), programId)) return callback(p);
                                           }
                                           callback(nullptr);
                                         });
}

// Only the first product is asked: with an unbought one first and a bought one second the
// programme counts as unpaid. An empty list or a null first product counts as unpaid too, while a
// programme that is not pay-per-view is never unpaid.
bool KLLivePlayerViewController::p_isUnpaidPayPerView(const ProgramPtr& program) {
  if (!program || !program->isPayPerView()) return false;
  const auto products = program->products();
  return products.empty() || !products.front() || !products.front()->isPurchased();
}

// No programme counts as not available, so callers need no null check of their own.
bool KLLivePlayerViewController::p_isProgramAvaialble(const ProgramPtr& program) {
  return program && !program->barred() && program->isAvailableForWatching();
}

// ---- reports of the player manager

void KLLivePlayerViewController::mediaPlayerManagerOnPlayerStatusChange(std::uint64_t status) {
  // Any report ends a drag, so progress reports may move the handle again, and stops the
  // one-second pause timer. Status 3 below starts that timer again when the programme is on air.
  isScrubbing_ = false;
  invalidateOnPauseEpgTimer();
  if (status == 5) {
    playbackDidReachEnd();
  } else if (status == 2) {
    Util::showLoaderBlocking(false, false);
  } else if (status == 1) {
    // Cleared directly rather than through p_setChannelLoading, which would set the button a first
    // time; the next line gives it its action and its enabled state in one go.
    channelLoading_ = false;
    updatePlaybackButtonStateAction(KLHelperViewActionPause, currentChannel_ && currentChannel_->isTimeshiftEnabled());
    if (isPlayerInForeground_) Util::hideLoader();
    // A mosaic gets its grid once its picture's frame is known; others none.
    if (playsMosaic()) {
      addMosaicMatrix(*currentChannel_->mosaicData()->matrix());
    } else {
      removeMosaicMatrix();
    }
    // The open channel panel keeps the bars up.
    if (!isChannelListVisible()) {
      infoBarMode_ = 0;
      initInfoBarTimer();
    }
  } else if (status == 3) {
    // While a channel loads play and pause are held: a pause told now is
    // the channel before's, which the switch paused.
    if (channelLoading_) return;
    // Paused (also a pause tapped while the channel loaded): the button
    // offers play, the bars stay, the paused position keeps moving away
    // from live.
    updatePlaybackButtonStateAction(KLHelperViewActionPlay, currentChannel_ && currentChannel_->isTimeshiftEnabled());
    if (isPlayerInForeground_) Util::hideLoader();
    invalidateInfoBarTimer();
    if (currentProgram_ && currentProgram_->isCurrent()) initOnPauseEpgTimer();
  }
}

void KLLivePlayerViewController::mediaPlayerManagerOnProgressChange(double progress, std::uint64_t state, const Any&,
                                                                    std::uint64_t) {
  // During a drag the handle belongs to the finger: a report drawn now would pull it back to the
  // playing position. playerState_ at the end is taken all the same.
  if (!isScrubbing_) {
    // The position belongs to what plays, so it is drawn only when the bars show that programme or
    // one on air, and on the same channel. After a channel swipe nextChannel_ differs from
    // currentChannel_ and reports leave the bar alone until the switch.
    const bool shownPlaying = sameProgram(currentProgram_, nextProgram_) || (nextProgram_ && nextProgram_->isCurrent());
    const bool sameChannel = currentChannel_ && nextChannel_ && sameId(currentChannel_->id(), nextChannel_->id());
    if (shownPlaying && sameChannel) {
      playingProgramProgress_ = progress;
      auto& bar = *infoBarBottomView_;
      if (nextProgram_ && nextProgram_->isCurrent() && sameProgram(nextProgram_, currentProgram_)) {
        if (state == 2) bar.updateProgress(progress, KLInfoBarProgressTypeTimeshift);
        if (state == 1) bar.updateProgress(0, KLInfoBarProgressTypeLive);
        if (state == 4) bar.updateProgress(progress, KLInfoBarProgressTypeRecording);
      } else if (nextProgram_ && nextProgram_->isCurrent()) {
        // The bar shows the programme on air while another one plays, so the reported position is
        // not its own. With an earlier programme playing at 600 and the viewer swiped on to what
        // is on air, the bar gets 0, while playingProgramProgress_ keeps the 600.
        bar.updateProgress(0, state == 2 ? KLInfoBarProgressTypeTimeshift : KLInfoBarProgressTypeLive);
      } else {
        if (state == 1) bar.updateProgress(0, KLInfoBarProgressTypeLive);
        if (state == 2) bar.updateProgress(progress, KLInfoBarProgressTypeTimeshift);
        if (state == 4) bar.updateProgress(progress, KLInfoBarProgressTypeRecording);
      }
    }
  }
  // Set before the statistics event is made, as the state decides which kind of event that is.
  playerState_ = state;
  ensureStatisticsEvent();
  // The picture's size comes with its first frame, often after the player
  // said it plays: the mosaic's grid waits for it here (no later status
  // report would bring it).
  if (!mosaicMatrixView_ && playsMosaic()) addMosaicMatrix(*currentChannel_->mosaicData()->matrix());
}

// Asks the player as well as the channel: a channel with a mosaic counts only while the player
// really plays content type 2. Callers take the matrix straight out of the channel when this is
// true, so the tests for the data and its matrix have to stay.
bool KLLivePlayerViewController::playsMosaic() const {
  return mediaPlayerManager_ && mediaPlayerManager_->contentType() == 2 && currentChannel_ &&
         currentChannel_->mosaicData() && currentChannel_->mosaicData()->matrix();
}

// Called with every progress report, but only the first one makes an event; the rest return at
// once until viewWillDisappear has sent it. The state at that first report picks the kind: 2 makes
// a recording-watched event, any other a live one. Without a channel none is made, and a later
// report tries again.
void KLLivePlayerViewController::ensureStatisticsEvent() {
  if (statisticsEvent_ || !currentChannel_) return;
  if (playerState_ == 2) {
    statisticsEvent_ = KLRecordingWatchedStatisticsEvent::initWithProgramUid(currentChannel_->uid(), 3);
  } else {
    statisticsEvent_ = KLLiveTVWatchedStatisticsEvent::initWithChannelUid(currentChannel_->uid(), currentChannel_->type(), 1);
  }
  statisticsEvent_->startTiming();
}

void KLLivePlayerViewController::p_sendStatisticsEvent(const std::shared_ptr<KLStatisticsEvent>& event) {
  KLStatisticsManager::sharedInstance().sendEvent(event);
}

void KLLivePlayerViewController::mediaPlayerManagerDidFail() {
  p_setChannelLoading(false);
  if (mediaPlayerManager_) mediaPlayerManager_->stop();
  // A tile's channel that cannot play leaves no mosaic: its tiles go with it.
  if (!playsMosaic()) removeMosaicMatrix();
  showPlaybackErrorWithMsg(std::nullopt);
  // The bars come up with no timer running, so they stay over the error text instead of sliding
  // away.
  invalidateInfoBarTimer();
  showInfoBar();
  resetInfoBar();
  // Must follow showInfoBar, which sets the share button by the channel's lock alone and could
  // bring it back for a stream that failed.
  p_hideShareButton(true);
  updateCurrentInfoBarProgressStatus();
}

void KLLivePlayerViewController::mediaPlayerManagerDidFailWithErrorMessage(const std::string& message) {
  // The general failure comes first because it shows its own text without a message and resets the
  // bars; the message then takes that text's place.
  mediaPlayerManagerDidFail();
  showPlaybackErrorWithMsg(message);
  p_hideShareButton(true);
}

// ---- parental locks

bool KLLivePlayerViewController::respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const {
  using A = KLContentOptionsViewControllerDelegate::Action;
  switch (action) {
    case A::watchLiveWithChannelId:
    case A::switchToChannelWithChannelId:
    case A::playFromStartWithProgramId:
    case A::parentalLocked:
    case A::parentalUnLocked: return true;
    default: return KLBasePlayerViewController::respondsToAction(action);
  }
}

bool KLLivePlayerViewController::respondsToSearchAction(KLContentSearchViewControllerDelegate::Action action) const {
  using A = KLContentSearchViewControllerDelegate::Action;
  return action == A::switchToChannelWithChannelId || action == A::playFromStartWithProgramId;
}

void KLLivePlayerViewController::contentOptionActionParentalLocked() {
  if ((currentChannel_ && currentChannel_->isParentalLocked()) || (currentProgram_ && currentProgram_->isParentalLocked())) {
    showPlaybackErrorWithMsg(liveText("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE"));
    updateInfoBarWithNext(false);
    showUnlockButton();
  }
  // Reloaded even when nothing current is locked, since the lock may have fallen on another
  // channel in the open list.
  if (channelListViewController_) channelListViewController_->reloadData();
}

void KLLivePlayerViewController::contentOptionActionParentalUnLocked() {
  parentalControlDidUnlock();
  if (channelListViewController_) channelListViewController_->reloadData();
}

// The channel is loaded anew through loadAndPlayWithChannelId, so its lock and purchase checks run
// again: if the programme on air has a lock of its own, the refusal and the unlock button come
// back.
void KLLivePlayerViewController::parentalControlDidUnlock() {
  if (!currentChannel_) return;
  loadAndPlayWithChannelId(currentChannel_->id());
  updateInfoBarWithNext(false);
  hideUnlockButton();
  if (mediaPlayerManager_) mediaPlayerManager_->resume();
}

// ---- zapping

void KLLivePlayerViewController::initGestureRecognizers() {
  auto weak = weakSelf();
  // Up and down step through channels, right and left through programmes. A channel swipe ends in
  // a switch once the swipes stop; a programme swipe changes only the bars until play is tapped or
  // the handle is dragged.
  const std::pair<std::uint32_t, std::function<void(KLLivePlayerViewController&)>> swipes[] = {
      {SwipeGestureRecognizerDirectionUp, [](KLLivePlayerViewController& s) { s.swipeChannelInDirection(KLInfoBarScrollDirectionUp); }},
      {SwipeGestureRecognizerDirectionDown, [](KLLivePlayerViewController& s) { s.swipeChannelInDirection(KLInfoBarScrollDirectionDown); }},
      {SwipeGestureRecognizerDirectionRight, [](KLLivePlayerViewController& s) { s.swipeProgramInDirection(KLInfoBarScrollDirectionPrevious); }},
      {SwipeGestureRecognizerDirectionLeft, [](KLLivePlayerViewController& s) { s.swipeProgramInDirection(KLInfoBarScrollDirectionNext); }},
  };
  // A drag of the progress handle is the handle's, as a control's own
  // gesture goes before its screen's: it is no programme swipe.
  struct HandleKeepsItsDrag : platform::ui::GestureRecognizerDelegate {
    std::weak_ptr<KLLivePlayerViewController> screen;
    // Refuses only touches that land on the progress slider or a view inside it. Without a screen,
    // a touched view or a bar there is nothing to protect, and the swipe gets the touch.
    bool shouldReceiveTouch(GestureRecognizer&, const platform::ui::Touch& touch) override {
      auto s = screen.lock();
      auto hit = touch.view();
      if (!s || !hit || !s->infoBarBottomView_) return true;
      auto slider = s->infoBarBottomView_->progressSlider();
      return !(slider && hit->isDescendantOfView(slider.get()));
    }
  };
  auto guard = std::make_shared<HandleKeepsItsDrag>();
  guard->screen = weak;
  swipeGuard_ = guard;
  for (const auto& [direction, action] : swipes) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>(this, [weak, action](GestureRecognizer&) {
      if (auto s = weak.lock()) action(*s);
    });
    swipe->setDirection(direction);
    swipe->setDelegate(guard);
    view()->addGestureRecognizer(swipe);
  }
}

// Swipes are queued and answered one at a time. Three quick swipes up from channel A make a queue
// of three; only the first, which finds the queue empty, starts p_walkSwipes, and the walk then
// lands on the three following channels in turn. Each swipe restarts the switch timer, so the
// switch waits for 1.5 seconds after the last one.
void KLLivePlayerViewController::swipeChannelInDirection(std::uint64_t direction) {
  invalidateInfoBarTimer();
  showInfoBar();
  p_resetReminderList();
  startSwitchChannelTimer();
  if (!nextChannel_) return;
  pendingSwipes_.push_back(direction);
  if (pendingSwipes_.size() == 1) p_walkSwipes();
}

void KLLivePlayerViewController::p_walkSwipes() {
  if (pendingSwipes_.empty() || !nextChannel_) {
    pendingSwipes_.clear();
    return;
  }
  // The swipe is read but stays in the queue until its answer is in. Each step starts from the
  // channel the step before it landed on, so two look-ups at once would both start from the same
  // channel and one swipe would be lost.
  const std::uint64_t direction = pendingSwipes_.front();
  const Any shownId = nextChannel_->id();
  auto weak = weakSelf();
  dispatch::global()->async([weak, shownId, direction] {
    auto& channels = KLChannelManager::sharedInstance();
    auto channel = direction == KLInfoBarScrollDirectionUp ? channels.getNextChannelWithId(shownId)
                                                            : channels.getPreviousChannelWithId(shownId);
    dispatch::main()->async([weak, channel, direction] {
      auto s = weak.lock();
      if (!s) return;
      // Removed only now: until here the queue was not empty, which told swipeChannelInDirection
      // that a walk was under way and playNextChannelInCategory that the channel was not settled.
      // When no neighbour was found, nextChannel_ stays and the next swipe steps from there.
      if (!s->pendingSwipes_.empty()) s->pendingSwipes_.pop_front();
      if (!channel) {
        KLLog(3, "Could not swipe to %@ channel!", direction == KLInfoBarScrollDirectionUp ? "next" : "previous");
      } else {
        s->nextChannel_ = channel;
        s->infoBarTopView_->setChannel(channel, direction);
        // The programme on air comes from the guide, which may be slow: the
        // next swipe does not wait for it.
        const std::uint64_t lookup = ++s->programLookupGeneration_;
        const Any channelId = channel->id();
        dispatch::global()->async([weak, channelId, direction, lookup] {
          auto program = KLEpgManager::getCurrentProgramForChannelId(channelId);
          dispatch::main()->async([weak, channelId, program, direction, lookup] {
            auto s = weak.lock();
            if (!s || lookup != s->programLookupGeneration_ || !s->nextChannel_ ||
                !sameId(s->nextChannel_->id(), channelId)) {
              return;
            }
            // A channel with nothing on air shows nothing of the one before it.
            s->nextProgram_ = program;
            if (program) {
              s->infoBarBottomView_->setContentData(s->contentDataForProgram(program), direction);
              s->infoBarBottomView_->updateProgress(0, KLInfoBarProgressTypeLive);
              s->infoBarBottomView_->updateProgressStatusWithType(KLInfoBarProgressTypeLive);
            } else {
              KLInfoBarContentData none;
              none.title = liveText("RAZIV_EPG_NO_PROGRAM_AVAILABLE");
              s->infoBarBottomView_->setContentData(none, direction);
            }
          });
        });
      }
      if (!s->pendingSwipes_.empty()) {
        s->p_walkSwipes();
      } else if (s->switchWhenLanded_) {
        s->switchWhenLanded_ = false;
        s->playNextChannelInCategory();
      }
    });
  });
}

// Fires once, 1.5 seconds after the latest swipe, as each start cancels the one before. Passing
// over several channels therefore loads only the last.
void KLLivePlayerViewController::startSwitchChannelTimer() {
  invalidateSwitchChannelTimer();
  switchChannelTimer_ = WeakTargetTimer::scheduledTimerWithTimeInterval<KLLivePlayerViewController>(
      1.5, selfAs<KLLivePlayerViewController>(),
      [](KLLivePlayerViewController& s, WeakTargetTimer&) { s.playNextChannelInCategory(); }, Any(), false);
}

void KLLivePlayerViewController::invalidateSwitchChannelTimer() {
  if (switchChannelTimer_) switchChannelTimer_->invalidate();
}

void KLLivePlayerViewController::playNextChannelInCategory() {
  if (!pendingSwipes_.empty()) {
    // The channel swiped to is not known yet: switch once it is.
    switchWhenLanded_ = true;
    return;
  }
  auto weak = weakSelf();
  dispatch::global()->async([weak] {
    auto& channels = KLChannelManager::sharedInstance();
    // The channel manager is asked what plays, not currentChannel_: playChannel has already set
    // that field to the wanted channel, so comparing with it would find no difference and never
    // switch.
    auto playing = channels.getCurrentPlayingChannel();
    auto category = playing ? channels.getCurrentSetCategory() : nullptr;
    dispatch::main()->async([weak, playing, category] {
      auto s = weak.lock();
      if (!s || !playing || !category) return;
      const bool sameChannel = s->nextChannel_ && sameId(playing->id(), s->nextChannel_->id());
      const bool sameCategory = s->currentChannelCategory_ && sameId(category->id(), s->currentChannelCategory_->id());
      // Swiping up and then down again ends on the playing channel: nothing is reloaded and only
      // the timer of the bars restarts. The same channel under another category still counts as a
      // switch.
      if (sameChannel && sameCategory) {
        // The open channel panel keeps the bars up.
        if (!s->isChannelListVisible()) s->initInfoBarTimer();
        return;
      }
      // The reminder panel learns the channel as it loads.
      s->playCurrentChannel();
      s->p_resetReminderList();
    });
  });
}

void KLLivePlayerViewController::playCurrentChannel() {
  if (!nextChannel_) return;
  // Moving the number on makes every load still under way drop its answer. The load started at the
  // end of this method copies the new number and so passes its own check.
  const std::uint64_t request = ++channelRequest_;
  currentChannel_ = nextChannel_;
  // The bars name the channel once the channel manager has it (below): until
  // then the play/pause tab, held, does not belong to the channel named.
  Util::showLoaderBlocking(false, false);
  p_setChannelLoading(true);
  const Any channelId = currentChannel_->id();
  const Any categoryId = currentChannelCategory_ ? currentChannelCategory_->id() : Any();
  auto weak = weakSelf();
  dispatch::global()->async([weak, channelId, categoryId, request] {
    // The manager learns the channel before the bars and the load go on. playNextChannelInCategory
    // compares with the manager's answer, and loadAndPlayWithChannelId reads the current category
    // from it.
    KLChannelManager::sharedInstance().setCurrentChannel(channelId, categoryId);
    dispatch::main()->async([weak, channelId, request] {
      auto s = weak.lock();
      if (!s || !s->currentChannel_ || request != s->channelRequest_) return;
      s->infoBarBottomView_->resetHelperViewType(KLHelperViewTypePlayPause);
      s->hideProgressSlider(!s->currentChannel_->isTimeshiftEnabled());
      s->updateInfoBarWithNext(false);
      s->loadAndPlayWithChannelId(channelId);
    });
  });
}

void KLLivePlayerViewController::playChannel(const ChannelPtr& channel, const CategoryPtr& category) {
  // Another channel: the loader from the tap, over the picture that plays on
  // until the new one comes.
  const bool other = !channel || !currentChannel_ || !sameId(channel->id(), currentChannel_->id()) ||
                     !category || !currentChannelCategory_ || !sameId(category->id(), currentChannelCategory_->id());
  if (other) Util::showLoaderBlocking(false, false);
  currentChannel_ = channel;
  nextChannel_ = channel;
  currentChannelCategory_ = category;
  playNextChannelInCategory();
  updateInfoBarWithNext(false);
}

void KLLivePlayerViewController::swipeProgramInDirection(std::uint64_t direction) {
  invalidateInfoBarTimer();
  showInfoBar();
  // Steps from the programme in the bars, not from the one that plays, so repeated swipes walk on
  // through the guide. Only nextProgram_ moves; bottomBarViewDidPerformAction later finds the two
  // different and starts the shown one on play. At the end of the guide nothing changes.
  auto shown = nextProgram_;
  if (!shown) return;
  auto weak = weakSelf();
  dispatch::global()->async([weak, shown, direction] {
    auto program = direction == KLInfoBarScrollDirectionNext ? KLEpgManager::getNextProgramFrom(shown, nullptr)
                                                             : KLEpgManager::getPreviousProgramFrom(shown, nullptr);
    if (!program) return;
    dispatch::main()->async([weak, program, direction] {
      auto s = weak.lock();
      if (!s) return;
      s->nextProgram_ = program;
      if (!s->isChannelListVisible()) s->initInfoBarTimer();
      s->infoBarBottomView_->setContentData(s->contentDataForProgram(program), direction);
      s->updateCurrentInfoBarProgressStatus();
    });
  });
}

void KLLivePlayerViewController::contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any&) {
  if (mediaPlayerManager_) mediaPlayerManager_->pause();
  p_setChannelLoading(true);
  // Moved on at the tap, before the look-up, so a load already under way cannot start its channel
  // while this one is being found. playCurrentChannel moves it once more when the channel is
  // known.
  const std::uint64_t request = ++channelRequest_;
  auto weak = weakSelf();
  dispatch::global()->async([weak, channelId, request] {
    auto channel = KLChannelManager::getChannelById(channelId, nullptr);
    dispatch::main()->async([weak, channel, request] {
      auto s = weak.lock();
      if (!s || request != s->channelRequest_) return;
      if (!channel) {
        // An unknown channel says so and the stream goes on.
        s->showErrorAlert("Channel not present.");
        s->p_setChannelLoading(false);
        if (s->mediaPlayerManager_) s->mediaPlayerManager_->resume();
        return;
      }
      s->currentChannel_ = channel;
      s->nextChannel_ = channel;
      s->playCurrentChannel();
    });
  });
}

void KLLivePlayerViewController::contentOptionActionSwitchToChannelWithChannelId(const Any& channelId,
                                                                                const Any& categoryId) {
  contentOptionActionWatchLiveWithChannelId(channelId, categoryId);
}

// ---- pause, time-shift and seek

void KLLivePlayerViewController::bottomBarViewDidPerformAction(std::uint64_t action, const Any& value) {
  KLBasePlayerViewController::bottomBarViewDidPerformAction(action, value);
  switch (action) {
    case KLBottomBarViewActionPlay:
      invalidateOnPauseEpgTimer();
      // The same programme in the bars and in the player means a plain resume. A different one is
      // started instead: live through its channel when it is on air, otherwise from its beginning
      // as catch-up. Both paths need currentProgram_ set to the shown programme first.
      if (sameProgram(currentProgram_, nextProgram_)) {
        mediaPlayerManager_->resume();
        if (!isChannelListVisible()) {
          infoBarMode_ = 0;
          initInfoBarTimer();
        }
      } else if (nextProgram_) {
        Util::showLoaderBlocking(false, false);
        currentProgram_ = nextProgram_;
        if (currentProgram_->isCurrent()) {
          currentChannelDataLoaded();
        } else {
          loadAndSeekToTime(0, nextProgram_);
          infoBarBottomView_->updateProgress(0, KLInfoBarProgressTypeRecording);
        }
      }
      break;
    case KLBottomBarViewActionPause:
      // Started at the tap, so the paused bar moves without waiting for the player's report. That
      // report stops this timer and starts a new one.
      if (currentProgram_ && currentProgram_->isCurrent()) initOnPauseEpgTimer();
      mediaPlayerManager_->pause();
      invalidateInfoBarTimer();
      break;
    case KLBottomBarViewActionSeekStarted:
      isScrubbing_ = true;
      invalidateOnPauseEpgTimer();
      invalidateInfoBarTimer();
      infoBarBottomView_->setHelperViewEnabled(false, KLHelperViewTypePlayPause);
      break;
    case KLBottomBarViewActionSeekEnded: {
      const double seconds = value.doubleValue();
      bool changed = false;
      // A drag on a programme other than the playing one chooses it. The flag remembers this,
      // because after the assignment the two fields are equal and the branch below could no longer
      // tell.
      if (!sameProgram(nextProgram_, currentProgram_)) {
        currentProgram_ = nextProgram_;
        changed = true;
      }
      consolePrint(platform::base::format(
          "===== Seek Ended =========\nPlaying: %@ (%@)\nShown: %@ (%@)\nState: %@\nProgram changed: %@",
          currentProgram_ ? currentProgram_->title() : std::string(), currentProgram_ ? currentProgram_->id() : Any(),
          nextProgram_ ? nextProgram_->title() : std::string(), nextProgram_ ? nextProgram_->id() : Any(),
          p_playerState(playerState_), changed ? "YES" : "NO"));
      // Past this line nextProgram_ is set too: had it been null, the comparison above would have
      // failed and copied the null into currentProgram_. playCatchup relies on that when it takes
      // the id from nextProgram_.
      if (!currentProgram_) break;
      auto model = ProgramViewModel::initWithProgram(currentProgram_);
      // A drag never plays what a lock or the barring hides: any one of
      // them refuses it.
      if (model->isParentalyLocked() || (currentChannel_ && currentChannel_->isParentalLocked()) || model->isBarred()) {
        break;
      }
      Util::showLoaderBlocking(false, false);
      auto playCatchup = [this, seconds] {
        mediaPlayerManager_->playWithContentId(nextProgram_->id(), 3, currentChannel_->channelAudioLanguage().value_or(""),
                                               currentChannel_->channelSubtitleLanguage().value_or(""), seconds);
      };
      // The live stream is not sought in: the programme is opened as content type 3 at the chosen
      // position. A drag to 900 in state 1 opens it at 900; the same drag in state 2 on the
      // playing programme is a jump to 900 within the open stream, and on another programme it
      // opens that one.
      if (playerState_ == 1 || (playerState_ == 2 && changed)) {
        playCatchup();
      } else if (playerState_ == 2 || playerState_ == 3 || playerState_ == 4) {
        mediaPlayerManager_->jumpToTime(seconds, 1);
      } else {
        // In any other state nothing is started, so no report would come to take down the loader
        // put up above.
        Util::hideLoader();
      }
      break;
    }
    case KLBottomBarViewActionSeekToEnd:
      Util::showLoaderBlocking(false, false);
      // Dragged to the end, the shown programme's channel is loaded live again, with its lock and
      // purchase checks.
      if (nextProgram_) loadAndPlayWithChannelId(nextProgram_->channelId());
      break;
    case KLBottomBarViewActionTitleLongPressed: showOptions(nullptr); break;
    case KLBottomBarViewActionLiveProgramEnded: currentLiveProgramDidReachEnd(); break;
    case KLBottomBarViewActionSubtitles:
      if (currentChannel_) showSubtitlesAndAudioListViewForContentId(currentChannel_->id());
      break;
    default: break;
  }
}

void KLLivePlayerViewController::initOnPauseEpgTimer() {
  invalidateOnPauseEpgTimer();
  onPauseEpgTimer_ = WeakTargetTimer::scheduledTimerWithTimeInterval<KLLivePlayerViewController>(
      1.0, selfAs<KLLivePlayerViewController>(),
      [](KLLivePlayerViewController& s, WeakTargetTimer&) { s.onPauseEpgTimerFired(); }, Any(), true);
  // A repeating timer first fires after its interval; fired by hand, the bar shows the paused
  // state at once and then every second.
  onPauseEpgTimer_->fire();
}

void KLLivePlayerViewController::invalidateOnPauseEpgTimer() {
  if (onPauseEpgTimer_) onPauseEpgTimer_->invalidate();
  onPauseEpgTimer_.reset();
}

void KLLivePlayerViewController::onPauseEpgTimerFired() {
  infoBarBottomView_->updateProgress(0, KLInfoBarProgressTypeLivePause);
}

// Sets the bar's look and its play button from how the shown programme relates to the playing one:
// the same, another on air, another in the past, or neither. It starts nothing itself.
void KLLivePlayerViewController::updateCurrentInfoBarProgressStatus() {
  auto& bar = *infoBarBottomView_;
  if (nextProgram_ && sameProgram(currentProgram_, nextProgram_)) {
    // The pause action is the starting point for the playing programme; state 3, a time-shift
    // pause, turns it into play further down.
    bar.setHelperViewAction(KLHelperViewActionPause, KLHelperViewTypePlayPause);
    if (currentProgram_->isCurrent()) {
      bar.updateProgressStatusWithType(KLInfoBarProgressTypeLive);
      if (currentProgram_->isTimeshiftAvailable()) updatePlaybackButtonStateAction(2, !currentProgram_->barred());
    } else {
      bar.updateProgressStatusWithType(KLInfoBarProgressTypePast);
    }
    if (playerState_ == 1) bar.updateProgress(0, KLInfoBarProgressTypeLive);
    if (playerState_ == 2) bar.updateProgress(playingProgramProgress_, KLInfoBarProgressTypeTimeshift);
    if (playerState_ == 4) bar.updateProgress(playingProgramProgress_, KLInfoBarProgressTypeRecording);
    if (playerState_ == 3) {
      bar.setHelperViewAction(KLHelperViewActionPlay, KLHelperViewTypePlayPause);
    } else {
      updatePlaybackButtonStateAction(2, !currentProgram_->barred());
    }
  } else if (nextProgram_ && nextProgram_->isCurrent()) {
    bar.updateProgressStatusWithType(KLInfoBarProgressTypeLive);
    bar.setHelperViewAction(KLHelperViewActionPlay, KLHelperViewTypePlayPause);
    bar.updateProgress(0, KLInfoBarProgressTypeLive);
    updatePlaybackButtonStateAction(2, currentProgram_ && currentProgram_->isTimeshiftAvailable());
  } else if (nextProgram_ && nextProgram_->isPast()) {
    consolePrint("\n\n PROGRAM IN PAST \n\n");
    bar.updateProgressStatusWithType(KLInfoBarProgressTypePast);
    bar.setHelperViewAction(KLHelperViewActionPlay, KLHelperViewTypePlayPause);
    // A past programme can be started only if it is not barred, has time-shift and may be watched.
    // One failed test turns the button off, though the programme is still shown.
    updatePlaybackButtonStateAction(0, !nextProgram_->barred() && nextProgram_->isTimeshiftAvailable() &&
                                           nextProgram_->isAvailableForWatching());
  } else {
    // Reached for a programme that has not begun, and also when the bars have no programme at all:
    // in both cases there is nothing to play and the button is off.
    bar.updateProgressStatusWithType(KLInfoBarProgressTypeFuture);
    updatePlaybackButtonStateAction(2, false);
  }
}

// Plays a programme as catch-up from the given position, after checks in a fixed order: the guide
// must know it, the lock check must not fail, then the lock, then the purchase. The guide's entry
// is used for the checks, but the id played is that of nextProgram_, so a caller has to have set
// nextProgram_ to the same programme.
void KLLivePlayerViewController::loadAndSeekToTime(double seconds, const ProgramPtr& program) {
  auto weak = weakSelf();
  // Set before the call, because the callback can run before the call returns and clears the flag;
  // set afterwards it would stay true. While it is true, currentLiveProgramDidReachEnd does
  // nothing, so the old live stream's reports cannot move the chosen programme on.
  catchupPending_ = true;
  p_enhancedProgramForProgram(program, [weak, seconds](ProgramPtr found) {
    auto s = weak.lock();
    if (!s) return;
    s->catchupPending_ = false;
    if (!found) {
      Util::showLoaderWithError(liveText("RAZIV_CONTENT_OPTION_TRIGGER_ACTION_ERROR"));
      return;
    }
    platform::base::ErrorPtr error;
    const bool locked = s->parentalCheckForContent(found.get(), &error);
    // An error outranks the answer: if the lock could not be determined, the error is shown and
    // nothing is played.
    if (error) {
      s->showErrorAlert(error->localizedDescription());
      return;
    }
    if (locked) {
      Util::hideLoader();
      s->showParentalControlViewControllerWithParentalDelegate(s->selfAs<KLParentalControlViewControllerDelegate>());
      s->showPlaybackErrorWithMsg(liveText("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE"));
      return;
    }
    if (p_isUnpaidPayPerView(found)) {
      s->showRefusal(liveText("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_PURCHASABLE"));
      return;
    }
    if (!s->nextProgram_ || !s->currentChannel_) return;
    // A refusal shown before does not stand over the programme played now.
    s->hidePlaybackError();
    s->mediaPlayerManager_->playWithContentId(s->nextProgram_->id(), 3,
                                              s->currentChannel_->channelAudioLanguage().value_or(""),
                                              s->currentChannel_->channelSubtitleLanguage().value_or(""), seconds);
  });
}

void KLLivePlayerViewController::contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any&) {
  auto weak = weakSelf();
  dispatch::global()->async([weak, programId] {
    auto program = KLEpgManager::getProgramById(programId, nullptr);
    std::shared_ptr<KLUserChannel> channel;
    if (program) {
      // The channel is taken from the programme itself. If it cannot be found, the failure is
      // logged and the current channel stays, with its languages used for the play.
      channel = KLChannelManager::getChannelById(program->channelId(), nullptr);
      if (!channel) KLLog(3, "Failed to find channel with id: %@", program->channelId());
    }
    dispatch::main()->async([weak, program, channel] {
      auto s = weak.lock();
      if (!s || !program) return;
      if (channel) {
        s->currentChannel_ = channel;
        s->nextChannel_ = channel;
      }
      // Both fields are set before loadAndSeekToTime, which plays nextProgram_; with the two
      // equal, the bar also follows this programme's progress reports.
      s->currentProgram_ = program;
      s->nextProgram_ = program;
      if (program->barred()) {
        s->showPlaybackErrorWithMsg(liveText("RAZIV_PROGRAM_BARRED_NOTIFICATION_TEXT"));
      } else {
        s->loadAndSeekToTime(0.1, program);
      }
      s->infoBarTopView_->setChannel(s->currentChannel_, 0);
      s->infoBarBottomView_->updateProgress(0, KLInfoBarProgressTypeRecording);
      s->infoBarBottomView_->setContentData(s->contentDataForProgram(program), 0);
    });
  });
}

// The live stream runs on across the end of a programme, so the player is not touched: only the
// two programme fields and the bar move on to the next entry of the guide.
void KLLivePlayerViewController::currentLiveProgramDidReachEnd() {
  if (!currentProgram_ || !sameProgram(currentProgram_, nextProgram_)) return;
  // Only the end of what the live stream plays rolls on: an earlier
  // programme chosen to play (its end long past) drawn against a live
  // report before its own stream starts has not just ended.
  if (catchupPending_ || !mediaPlayerManager_ || mediaPlayerManager_->contentType() != KLPlayerContentTypeLive) return;
  auto playing = currentProgram_;
  auto weak = weakSelf();
  dispatch::global()->async([weak, playing] {
    auto next = KLEpgManager::getNextProgramFrom(playing, nullptr);
    dispatch::main()->async([weak, playing, next] {
      auto s = weak.lock();
      if (!s || !next) return;
      // The bar tells the end at every report past it: an answer for a
      // programme that no longer plays (an earlier answer moved on, or
      // another channel or programme was chosen) would move it on again.
      if (!sameProgram(s->currentProgram_, playing)) return;
      s->currentProgram_ = next;
      s->nextProgram_ = next;
      s->infoBarBottomView_->setContentData(s->contentDataForProgram(next), KLInfoBarScrollDirectionNext);
    });
  });
}

void KLLivePlayerViewController::playbackDidReachEnd() {
  // Only a time-shift or recording stream, states 2 and 4, has an end to go on from. If the viewer
  // has browsed to another programme, its place in the bars is kept and nothing further starts.
  if ((playerState_ != 2 && playerState_ != 4) || !sameProgram(currentProgram_, nextProgram_)) return;
  auto playing = currentProgram_;
  const std::uint64_t state = playerState_;
  auto weak = weakSelf();
  dispatch::global()->async([weak, playing, state] {
    auto next = KLEpgManager::getNextProgramFrom(playing, nullptr);
    dispatch::main()->async([weak, next, state] {
      auto s = weak.lock();
      if (!s || !next) return;
      // Both fields move before loadAndSeekToTime, which plays nextProgram_: left at the old value
      // it would play the finished programme once more. Without a next programme everything stays
      // as it is.
      s->currentProgram_ = next;
      s->nextProgram_ = next;
      s->infoBarBottomView_->setContentData(s->contentDataForProgram(next), KLInfoBarScrollDirectionNext);
      s->loadAndSeekToTime(0, next);
      s->infoBarBottomView_->updateProgress(0, state == 4 ? KLInfoBarProgressTypeTimeshift : KLInfoBarProgressTypeRecording);
    });
  });
}

// ---- the bars

void KLLivePlayerViewController::updateInfoBarWithNext(bool next) {
  // Brings the bars back to what is on air on the current channel. Both programme fields are set
  // to it, so a programme the viewer had swiped to is given up. When next is true the titles in
  // the bars are left as drawn and only progress and buttons are refreshed.
  if (!currentChannel_) return;
  const Any channelId = currentChannel_->id();
  auto weak = weakSelf();
  dispatch::global()->async([weak, channelId, next] {
    auto program = KLEpgManager::getCurrentProgramForChannelId(channelId);
    dispatch::main()->async([weak, channelId, program, next] {
      auto s = weak.lock();
      // The programme of a channel left meanwhile is not this one's.
      if (!s || !s->isCurrentChannelId(channelId)) return;
      if (program) {
        s->currentProgram_ = program;
        s->nextProgram_ = program;
        if (!next) {
          s->infoBarTopView_->setChannel(s->currentChannel_, 0);
          s->infoBarBottomView_->setContentData(s->contentDataForProgram(program), 0);
        }
        s->infoBarBottomView_->updateProgress(0, KLInfoBarProgressTypeLive);
        s->infoBarBottomView_->updateProgressStatusWithType(KLInfoBarProgressTypeLive);
        // The play's own check may have run before the programme was known
        // and hidden the handle: with the programme, time-shift decides.
        s->hideProgressSlider(!(s->currentChannel_ && s->currentChannel_->isTimeshiftEnabled()));
        s->updateCurrentInfoBarProgressStatus();
      } else {
        // With nothing on air both fields are cleared, so no method goes on working with the
        // previous channel's programme. The title then tells whether the channel is locked or
        // simply has no programme.
        s->currentProgram_.reset();
        s->nextProgram_.reset();
        s->infoBarTopView_->setChannel(s->currentChannel_, 0);
        auto user = KLUserManager::sharedInstance().getCurrentUser();
        KLInfoBarContentData data;
        data.title = user && s->currentChannel_ && user->isParentalyLockedForContent(s->currentChannel_.get())
                         ? liveText("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE")
                         : liveText("RAZIV_EPG_NO_PROGRAM_AVAILABLE");
        s->infoBarBottomView_->setContentData(data, 0);
      }
    });
  });
}

void KLLivePlayerViewController::resetInfoBar() {
  // Two missing programmes also count as different here, so a bar without any programme is looked
  // up again. The look-up answers later; the assignment below puts the playing programme back as
  // the shown one at once.
  if (!sameProgram(currentProgram_, nextProgram_)) {
    updateInfoBarWithNext(false);
    nextProgram_ = currentProgram_;
  }
}

void KLLivePlayerViewController::showInfoBar() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  p_hideShareButton(user && currentChannel_ && user->isParentalyLockedForContent(currentChannel_.get()));
  KLBasePlayerViewController::showInfoBar();
}

void KLLivePlayerViewController::setInfoBarHidden(bool hidden) {
  if (checkIfHelpIsShown()) {
    // The tips keep the bars up; bars whose time ran out under them hide
    // after their time once the tips have gone.
    if (hidden) initInfoBarTimer();
    return;
  }
  KLBasePlayerViewController::setInfoBarHidden(hidden);
  if (!infoBarTopView_ || infoBarTopView_->isHidden() == hidden) return;
  // The recordings panel goes straight away, without waiting for the bars to finish sliding out.
  if (hidden && recordingListView_) recordingListView_->setHidden(true);
  // A hidden view would not be seen moving, so both are made visible before the slide in. On the
  // way out they are hidden only once the animation is done.
  if (!hidden) {
    infoBarTopView_->setHidden(false);
    epgButton_->setHidden(false);
  }
  const double H = view()->bounds().height();
  // The height of the bottom bar plus the margin used in viewDidLoad. With a height of 400, a bar
  // of 60 and a phone's 5, K is 65 and a button 34 high returns to 400 - 65 - 34 = 301, where it
  // was first placed. Hidden, it moves to 400, just below the edge, while the top bar goes up by
  // its own height.
  const double K = infoBarBottomView_->frame().height() + (Pavkit::isPhone() ? 5 : 10);
  auto top = infoBarTopView_;
  auto epg = epgButton_;
  View::animateWithDurationSpring(
      infoBarAnimationDuration_, 0, 1.0, infoBarAnimationVelocity_, AnimationOptionBeginFromCurrentState,
      [&] {
        Rect t = top->frame();
        top->setFrame(Rect(t.minX(), hidden ? -t.height() : 0, t.width(), t.height()));
        Rect e = epg->frame();
        epg->setFrame(Rect(e.minX(), hidden ? H : H - K - e.height(), e.width(), e.height()));
        top->setAlpha(hidden ? 0 : 1);
        epg->setAlpha(hidden ? 0 : 1);
      },
      [top, epg, hidden, recordings = recordingListView_, reminders = reminderListView_](bool) {
        if (!hidden) {
          // The running recordings show when no reminder does.
          if (recordings) recordings->setHidden(reminders && reminders->numberOfReminders() > 0);
          return;
        }
        if (recordings) recordings->setHidden(true);
        top->setHidden(true);
        epg->setHidden(true);
      });
}

void KLLivePlayerViewController::shouldTap() {
  if (isChannelListVisible()) {
    hideChannelListWithInfoBarTimerEnabled(true);
    return;
  }
  // Bars about to come up should show what plays: a programme swiped to earlier is dropped first.
  // Visible bars are left alone, so a tap does not undo the browsing in them.
  if (infoBarBottomView_->isHidden()) resetInfoBar();
  KLBasePlayerViewController::shouldTap();
}

void KLLivePlayerViewController::p_hideShareButton(bool hidden) {
  auto share = shareButton();
  if (share->isHidden() == hidden) return;
  if (hidden) {
    View::animateWithDuration(0.2, [share] { share->setAlpha(0); }, [share](bool) { share->setHidden(true); });
  } else {
    // Made transparent before it is unhidden, so it fades in instead of flashing up. The way out
    // is the reverse: hidden only after the fade, as hiding it first would cut the fade off.
    share->setAlpha(0);
    share->setHidden(false);
    View::animateWithDuration(0.2, [share] { share->setAlpha(1); });
  }
}

void KLLivePlayerViewController::showOptions(const View* sender) {
  KLBasePlayerViewController::showOptions(sender);
  // The options are for the programme in the bars, which need not be the one that plays. With none
  // shown only the base part runs.
  if (nextProgram_) showOptionsViewForContentId(nextProgram_->id(), Any(), 1, selfAs<KLContentOptionsViewControllerDelegate>());
}

}  // namespace lumidor

