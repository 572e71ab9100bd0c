/*
 * Plays one media address at a time through the platform's player and passes what happens on to a
 * delegate. A load goes from setResourceUrl, through an asset whose keys load in the background,
 * to prepareToPlayAsset on the main queue, which makes or reuses the item and the player and
 * starts it. From there the observers take over: item status, current item, stalls, the end and a
 * one-second tick become delegate calls. Three members can disagree for a while: movieUrlAsset_ is
 * what was last asked for, moviePlayerItem_ is the item held and observed here, and the player's
 * currentItem is what is on screen. Letting a stream go takes two steps in order, cleanResourceUrl
 * and then releaseStream, while destroy ends the whole object.
 */
#include "playback/KLNativeMediaPlayer.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLNetworking.h"
#include "core/Console.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/URLAsset.h"
#include "platform/net/URL.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "playback/KLMediaPlayerManager.h"
#include "playback/KLNativeMediaPlayerView.h"
#include "playback/KLNativePlayerAnalytics.h"

namespace lumidor {

namespace media = platform::media;
using platform::base::Any;
using PlayerOp = KLMediaPlayerDelegate::Operation;

namespace {

// Private contexts that tell the observations apart.
const int kItemStatusContext = 0;
// The four constants share the value 0 and it is their addresses that tell them apart, so each
// must stay an object of its own.
const int kCurrentItemContext = 0;
const int kRateContext = 0;
const int kTimeControlStatusContext = 0;

// Loaded before the item is made, because prepareToPlayAsset reads their status and then
// isPlayable; asking an asset for a value not yet loaded can block the main thread.
const std::vector<std::string> kAssetKeys = {"tracks", "playable"};

}  // namespace

// The base part keeps the address and logs it; playbackTime serves the log line alone, cut to
// whole seconds.
void KLMediaPlayer::setResourceUrl(const std::string& url, double playbackTime, const AnalyticsData&) {
  url_ = url;
  // The address names what played, so a failed play can be tried again;
  // its signature stays out of the log.
  KLLog(1, "Player resource url: %@, playbackTime: %ld", KLNetworking::redactedForLog(url),
        static_cast<long>(playbackTime));
}

// The view exists before any player does and gets one in onCurrentItem. No observer is set here,
// since weak_from_this yields nothing usable inside a constructor.
KLNativeMediaPlayer::KLNativeMediaPlayer() : moviePlayerView_(std::make_shared<KLNativeMediaPlayerView>()) {}

// The observers are registered under the raw `this`, so they must be gone before the memory is.
// The members are still alive in this body, which lets the removals reach the item and the player.
// After destroy() all three calls find nothing left to do.
KLNativeMediaPlayer::~KLNativeMediaPlayer() {
  removeItemObservers();
  removePlayerObservers();
  removePlayerTimeObserver();
}

// The delegate is taken once into a local, so it stays the same object between the question and
// the call. With no delegate, or one that does not answer the operation, the news is dropped. The
// call runs before tell returns.
template <class Call>
void KLNativeMediaPlayer::tell(PlayerOp operation, Call call) {
  if (auto d = delegate(); d && d->respondsTo(operation)) call(*d);
}

// ---- loading

void KLNativeMediaPlayer::setResourceUrl(const std::string& url, double playbackTime, const AnalyticsData& analytics) {
  // The base gets -1 because the start second is kept here: it waits in initialPlaybackTime_ until
  // prepareToPlayAsset has an item to seek in.
  KLMediaPlayer::setResourceUrl(url, -1, analytics);
  initialPlaybackTime_ = playbackTime;
  // An address that does not parse is reported before this call returns, unlike the later
  // failures, which come from callbacks.
  auto parsed = platform::net::URL::parse(url);
  if (!parsed) {
    assetFailedToPrepareForPlayback(KLError::errorWithCode(10010));
    return;
  }
  auto asset = media::URLAsset::URLAssetWithURL(*parsed);
  // This is the strong reference that keeps the asset alive while it loads, as the callbacks hold
  // it weakly. It also marks the load that is wanted: a newer address replaces it and
  // cleanResourceUrl clears it, and either makes the callback below give up.
  movieUrlAsset_ = asset;
  std::weak_ptr<KLNativeMediaPlayer> weak = weak_from_this();
  std::weak_ptr<media::URLAsset> weakAsset = asset;
  asset->loadValuesAsynchronouslyForKeys(kAssetKeys, [weak, weakAsset, analytics] {
    // The platform may finish loading on a queue of its own; the item, the player and the view are
    // touched on the main queue.
    platform::dispatch::main()->async([weak, weakAsset, analytics] {
      auto self = weak.lock();
      auto loaded = weakAsset.lock();
      // Each load prepares its own asset, and only while it is still the
      // one asked for: a later address has a load of its own.
      if (!self || !loaded || loaded != self->movieUrlAsset_) return;
      self->prepareToPlayAsset(loaded, analytics);
    });
  });
}

// Takes a loaded asset to playback. The order matters: the checks come first so that a bad asset
// leaves the current item alone, the item is in the player before its tracks are read, and the
// start seek comes before play so that the opening seconds are not shown first.
void KLNativeMediaPlayer::prepareToPlayAsset(const std::shared_ptr<media::URLAsset>& asset,
                                             const AnalyticsData& analytics) {
  for (const auto& key : kAssetKeys) {
    platform::base::ErrorPtr error;
    // A failed key ends the load at the first one found. Without an error object the failure is
    // reported with an empty text and code 0.
    if (asset->statusOfValueForKey(key, &error) == media::KeyValueStatus::Failed) {
      assetFailedToPrepareForPlayback(
          KLError::errorWithDescription(error ? error->localizedDescription() : std::string(), error ? error->code() : 0));
      return;
    }
  }
  // The keys can load without error for an asset the platform still cannot play, so this is asked
  // separately.
  if (!asset->isPlayable()) {
    assetFailedToPrepareForPlayback(KLError::errorWithCode(10011));
    return;
  }
  // Addresses are compared, not asset objects: loading the same address again makes a new asset
  // but keeps the old item with what it has buffered. The observers go before the reset, because
  // removeItemObservers needs the item to unregister its status observation.
  if (moviePlayerItem_ && moviePlayerItem_->asset() && moviePlayerItem_->asset()->url() != asset->url()) {
    removeItemObservers();
    moviePlayerItem_.reset();
  }
  // Read before an item may be made below, so it is true just for an item kept from an earlier
  // load.
  bool reused = moviePlayerItem_ != nullptr;
  if (!moviePlayerItem_) {
    moviePlayerItem_ = media::PlayerItem::playerItemWithAsset(asset);
    addItemObservers();
  }
  // The player is made once and later loads swap its item, so its observers are added here and
  // nowhere else. Adding them reports the current item at once, which is how the first item
  // reaches onCurrentItem.
  if (!moviePlayer_) {
    moviePlayer_ = media::Player::playerWithPlayerItem(moviePlayerItem_);
    addPlayerObservers();
  }
  // Does nothing for a player just made with this item. For a kept player the swap sets off
  // onCurrentItem, and the delegate is given the view again.
  if (moviePlayer_->currentItem() != moviePlayerItem_) moviePlayer_->replaceCurrentItemWithPlayerItem(moviePlayerItem_);

  // getAudioStreams reads the player's current item, so this has to follow the swap above; it also
  // has to come before the dictionary is handed to the analytics below. Tracks without a language
  // tag are left out.
  if (analytics) {
    std::vector<std::string> languages;
    for (const auto& stream : getAudioStreams().value_or(Streams{})) {
      if (!stream.language.empty()) languages.push_back(stream.language);
    }
    analytics->set("mm_language", KLMediaPlayerManager::sortAndJoinArray(languages));
  }
  if (KLConfigurationManager::sharedInstance().QOE_ANALYTICS_ENABLED()) {
    KLNativePlayerAnalytics::integrateAnalyticsTo(moviePlayer_, asset->url().absoluteString(),
                                                  analytics ? *analytics : platform::base::Dictionary{});
  }
  // A stall of the item before must not carry over, or the first Playing of the new one would be
  // told as the end of a stall.
  stalled_ = false;
  // A start of 90 seeks to 90 and a start of 0 seeks to the beginning, while -1 leaves the
  // position alone, so a reused item goes on where it is. Setting it back to -1 makes the seek
  // happen once per request.
  if (initialPlaybackTime_ > -1) {
    seekTo(initialPlaybackTime_, false);
    initialPlaybackTime_ = -1;
  }
  moviePlayer_->play();
  // The same address loaded again keeps its item, whose status observation
  // says nothing new: tell the delegate it plays, so whoever waits hears it.
  if (reused && moviePlayerItem_->status() == media::PlayerItem::Status::ReadyToPlay) {
    tell(PlayerOp::playbackStateDidChange, [](KLMediaPlayerDelegate& d) { d.mediaPlayerPlaybackStateDidChange(1); });
  }
}

// The common end of every failure here: a bad address, a key that did not load, an unplayable
// asset, a failed item or an item lost from the player. The tick stops before the delegate hears
// of it. The player and the item are kept, so the delegate decides whether to load again or clean
// up.
void KLNativeMediaPlayer::assetFailedToPrepareForPlayback(const platform::base::ErrorPtr& error) {
  KLLog(3, "Player asset failed to prepare for playback: %@", error ? error->localizedDescription() : std::string());
  stalled_ = false;
  removePlayerTimeObserver();
  tell(PlayerOp::playbackError, [](KLMediaPlayerDelegate& d) { d.mediaPlayerPlaybackError(); });
}

// ---- observers

void KLNativeMediaPlayer::addItemObservers() {
  if (!moviePlayerItem_) return;
  // Marks which item carries the observers and limits the end event to that item. It does not keep
  // the item alive and is not dereferenced in this class.
  observedItem_ = moviePlayerItem_.get();
  std::weak_ptr<KLNativeMediaPlayer> weak = weak_from_this();
  KLEventManager::listenForEvent(
      KLEventPlayerItemDidPlayToEndTime, &endListener_,
      [weak](const Notification&) {
        if (auto self = weak.lock()) self->playerItemDidReachEnd();
      },
      observedItem_);
  // The Initial option calls onItemStatus during this registration, with the status the item has
  // now. On a first load that is before moviePlayer_ exists.
  moviePlayerItem_->addObserver(this, "status",
                                media::KeyValueObservingOptionNew | media::KeyValueObservingOptionInitial,
                                &kItemStatusContext, [weak](const media::KeyValueChange& change) {
                                  if (auto self = weak.lock()) self->onItemStatus(change.newValue.intValue());
                                });
}

// Call this while moviePlayerItem_ is still the observed item: once that is reset or replaced, the
// status observation can no longer be taken off. A second call returns at once, as observedItem_
// is null by then.
void KLNativeMediaPlayer::removeItemObservers() {
  if (!observedItem_) return;
  if (moviePlayerItem_ && moviePlayerItem_.get() == observedItem_) {
    moviePlayerItem_->removeObserver(this, "status", &kItemStatusContext);
  }
  KLEventManager::removeListener(&endListener_);
  observedItem_ = nullptr;
}

// Needs moviePlayer_ and is called once for each player made. The callbacks hold this object
// weakly, so an observation that fires late does not keep it alive.
void KLNativeMediaPlayer::addPlayerObservers() {
  std::weak_ptr<KLNativeMediaPlayer> weak = weak_from_this();
  const unsigned options = media::KeyValueObservingOptionNew | media::KeyValueObservingOptionInitial;
  moviePlayer_->addObserver(this, "currentItem", options, &kCurrentItemContext,
                            [weak](const media::KeyValueChange& change) {
                              if (auto self = weak.lock()) self->onCurrentItem(change.newValue);
                            });
  moviePlayer_->addObserver(this, "rate", options, &kRateContext, [](const media::KeyValueChange&) {});
  // Without the Initial option: stalls are told from changes, and the state at registration is of
  // no interest.
  moviePlayer_->addObserver(this, "timeControlStatus", media::KeyValueObservingOptionNew, &kTimeControlStatusContext,
                            [weak](const media::KeyValueChange&) {
                              if (auto self = weak.lock()) self->onTimeControlStatus();
                            });
  playerObserved_ = true;
}

void KLNativeMediaPlayer::removePlayerObservers() {
  // The flag allows repeated calls, since the platform does not accept the removal of an observer
  // that is not registered. The keys and contexts must match those in addPlayerObservers.
  if (!playerObserved_ || !moviePlayer_) return;
  moviePlayer_->removeObserver(this, "currentItem", &kCurrentItemContext);
  moviePlayer_->removeObserver(this, "rate", &kRateContext);
  moviePlayer_->removeObserver(this, "timeControlStatus", &kTimeControlStatusContext);
  playerObserved_ = false;
}

// The number is the item's raw status, where 0 is unknown, 1 is ready and 2 is failed. Whatever
// the value, the waiting reason and the access log are written afterwards.
void KLNativeMediaPlayer::onItemStatus(long status) {
  switch (status) {
    case 0:
      KLLogger::logDebug("Player status: Unknown!");
      // A fresh item reports this as soon as it is observed, so the ticks of the item before stop
      // until the new one is ready.
      removePlayerTimeObserver();
      break;
    case 1:
      KLLogger::logDebug("Player status: Ready to Play!");
      logStreamInfo();
      // The tick starts when the item is ready, which is when its position begins to mean
      // something. It is set up before the delegate hears state 1.
      initPlayerTimeObserver();
      if (moviePlayer_) moviePlayer_->play();
      tell(PlayerOp::playbackStateDidChange, [](KLMediaPlayerDelegate& d) { d.mediaPlayerPlaybackStateDidChange(1); });
      break;
    case 2:
      KLLogger::logDebug("Player status: Failed!");
      assetFailedToPrepareForPlayback(moviePlayerItem_ ? moviePlayerItem_->error() : nullptr);
      break;
    default:
      break;
  }
  // The player can still be null here, when the first item reports its status while being
  // registered.
  if (moviePlayer_ && moviePlayer_->reasonForWaitingToPlay()) {
    KLLogger::logDebug("Player - Reason for waiting: %@", *moviePlayer_->reasonForWaitingToPlay());
  }
  // printLog uses the item and its access log without checking them, so this test is its
  // precondition.
  if (moviePlayerItem_ && moviePlayerItem_->accessLog()) {
    printLog();
  } else {
    KLLogger::logDebug("Player - No access log available.");
  }
}

// Runs when the player's observers are added and at each later change of item. A null item counts
// as a failure just when moviePlayerItem_ is still held, meaning the player lost an item this
// class did not give up.
void KLNativeMediaPlayer::onCurrentItem(const Any& item) {
  if (item.isNull()) {
    // A stream let go after a clean is no failure.
    if (moviePlayerItem_) assetFailedToPrepareForPlayback(KLError::errorWithCode(10010));
    return;
  }
  moviePlayerView_->setPlayer(moviePlayer_);
  // The delegate takes a plain View, hence the cast. The lambda may capture the local by reference
  // because tell calls it before returning.
  auto view = std::static_pointer_cast<platform::ui::View>(moviePlayerView_);
  tell(PlayerOp::didInitWithPlayerView, [&view](KLMediaPlayerDelegate& d) { d.mediaPlayerDidInitWithPlayerView(view); });
}

// Turns the platform's waiting and playing into one pair of states per stall: 2 when it begins, 1
// when it is over. Waiting, Waiting, Playing gives 2 and then 1; Playing after an ordinary pause
// gives nothing. A pause during a stall leaves stalled_ set, so the next Playing still tells 1.
void KLNativeMediaPlayer::onTimeControlStatus() {
  if (!moviePlayer_) return;
  const auto status = moviePlayer_->timeControlStatus();
  const auto& reason = moviePlayer_->reasonForWaitingToPlay();
  // Waiting before the item is ready is the normal start-up, not a stall. The comparison also
  // leaves out an item that was cleaned away here but is still in the player.
  const bool ready = moviePlayerItem_ && moviePlayer_->currentItem() == moviePlayerItem_ &&
                     moviePlayerItem_->status() == media::PlayerItem::Status::ReadyToPlay;
  if (status == media::Player::TimeControlStatus::WaitingToPlayAtSpecifiedRate && ready && reason &&
      *reason == media::AVPlayerWaitingToMinimizeStallsReason) {
    // The platform may report the same wait more than once; the delegate hears of a stall once.
    if (stalled_) return;
    stalled_ = true;
    KLLog(2, "Player - Playback stalled: waiting for the stream's data");
    tell(PlayerOp::playbackStateDidChange, [](KLMediaPlayerDelegate& d) { d.mediaPlayerPlaybackStateDidChange(2); });
  } else if (status == media::Player::TimeControlStatus::Playing && stalled_) {
    stalled_ = false;
    KLLog(1, "Player - Playback goes on after a stall");
    tell(PlayerOp::playbackStateDidChange, [](KLMediaPlayerDelegate& d) { d.mediaPlayerPlaybackStateDidChange(1); });
  }
}

// Tells state 5 and changes nothing else: the item stays loaded and the player keeps its position,
// so what follows is up to the delegate.
void KLNativeMediaPlayer::playerItemDidReachEnd() {
  tell(PlayerOp::playbackStateDidChange, [](KLMediaPlayerDelegate& d) { d.mediaPlayerPlaybackStateDidChange(5); });
}

// ---- progress

void KLNativeMediaPlayer::initPlayerTimeObserver() {
  // An item that becomes ready again would otherwise leave two observers ticking, and only the
  // last handle could be removed.
  removePlayerTimeObserver();
  if (!moviePlayer_) return;
  std::weak_ptr<KLNativeMediaPlayer> weak = weak_from_this();
  playerTimeObserver_ = moviePlayer_->addPeriodicTimeObserverForInterval(
      media::Time::makeWithSeconds(1), platform::dispatch::main(), [weak](media::Time) {
        if (auto self = weak.lock()) self->updateProgress();
      });
}

// The handle belongs to the player that gave it out, so this must run before moviePlayer_ is
// reset.
void KLNativeMediaPlayer::removePlayerTimeObserver() {
  if (playerTimeObserver_ && moviePlayer_) moviePlayer_->removeTimeObserver(playerTimeObserver_);
  playerTimeObserver_.reset();
}

// Whether what is on screen belongs to the address last asked for. With A playing and B loading it
// is false until B's item is swapped in. Addresses are compared because a reload of A makes a new
// asset while the item keeps its old one. With no address pending, as after a clean, whatever item
// the player has counts; without an item the answer is false.
bool KLNativeMediaPlayer::playsAddressLastGiven() const {
  if (!moviePlayer_ || !moviePlayer_->currentItem()) return false;
  const auto playing = moviePlayer_->currentItem()->asset();
  return !movieUrlAsset_ || !playing || playing->url() == movieUrlAsset_->url();
}

void KLNativeMediaPlayer::updateProgress() {
  // Without an item there is no position to report (it would be NaN).
  if (!moviePlayer_ || !moviePlayer_->currentItem()) return;
  // While a new address loads, the item before it plays on: its position
  // (and picture) is not the new content's, which is reported from its own.
  if (!playsAddressLastGiven()) return;
  const double seconds = moviePlayer_->currentItem()->currentTime().seconds();
  // A time that is not valid converts to NaN, which would spoil comparisons and sums in the
  // delegate.
  if (std::isnan(seconds)) return;
  tell(PlayerOp::didUpdateProgress, [seconds](KLMediaPlayerDelegate& d) { d.mediaPlayerDidUpdateProgress(seconds); });
}

// ---- controls

void KLNativeMediaPlayer::play() {
  KLLogger::logDebug("Player - Play");
  if (moviePlayer_) moviePlayer_->play();
  logWaitingReason();
}

void KLNativeMediaPlayer::pause() {
  KLLogger::logDebug("Player - Pause");
  if (moviePlayer_) moviePlayer_->pause();
  logWaitingReason();
}

// Stopping is a pause: the item, the position and the observers stay, so resume goes on from the
// same second. Giving up the stream is left to cleanResourceUrl and releaseStream.
void KLNativeMediaPlayer::stop() {
  KLLogger::logDebug("Player - Stop");
  if (moviePlayer_) moviePlayer_->pause();
  logWaitingReason();
}

void KLNativeMediaPlayer::resume() {
  KLLogger::logDebug("Player - Resume");
  if (moviePlayer_) moviePlayer_->play();
  logWaitingReason();
}

// A seek asked for from outside tells state 1 once it has landed, so whoever waits for the picture
// hears of it.
void KLNativeMediaPlayer::seekToTime(double seconds) { seekTo(seconds, true); }

// The start seek of a load passes false for tellWhenLanded, because that load is announced by the
// ready status or, for a reused item, by prepareToPlayAsset itself. Without a player the seek is
// dropped.
void KLNativeMediaPlayer::seekTo(double seconds, bool tellWhenLanded) {
  KLLogger::logDebug("Player - Seek to time: %f", seconds);
  const auto time = media::Time::makeWithSeconds(seconds);
  if (moviePlayer_) {
    media::Player::SeekCompletion landed;
    if (tellWhenLanded) {
      std::weak_ptr<KLNativeMediaPlayer> weak = weak_from_this();
      landed = [weak](bool finished) {
        auto self = weak.lock();
        // A seek cut short by a newer one comes back unfinished, so of several quick seeks just
        // the one that lands is told. An item that is not ready yet says so later through
        // onItemStatus.
        if (!finished || !self || !self->moviePlayerItem_ ||
            self->moviePlayerItem_->status() != media::PlayerItem::Status::ReadyToPlay) {
          return;
        }
        self->tell(PlayerOp::playbackStateDidChange, [](KLMediaPlayerDelegate& d) { d.mediaPlayerPlaybackStateDidChange(1); });
      };
    }
    // With the platform's own tolerance a seek to 90 may land somewhat beside it, which is
    // quicker; the zero tolerances below ask for that exact second, which can take longer because
    // more has to be decoded.
    if (KLConfigurationManager::sharedInstance().MEDIA_PLAYER_SEEK_TOLERANCE_ENABLED()) {
      moviePlayer_->seekToTime(time, std::move(landed));
    } else {
      moviePlayer_->seekToTime(time, media::Time::zero(), media::Time::zero(), std::move(landed));
    }
  }
  logWaitingReason();
}

void KLNativeMediaPlayer::toggleScalingMode() {
  if (!moviePlayerView_) return;
  // Switches between fitting the whole picture and filling the view. A mode that is neither goes
  // to fitting.
  moviePlayerView_->setVideoFillMode(moviePlayerView_->videoFillMode() == media::AVLayerVideoGravityResizeAspect
                                         ? media::AVLayerVideoGravityResizeAspectFill
                                         : media::AVLayerVideoGravityResizeAspect);
}

platform::ui::Rect KLNativeMediaPlayer::videoRect() const {
  // The layer shows the item before while the address last given loads:
  // that picture (and its size) is not the new content's.
  if (!moviePlayerView_ || !playsAddressLastGiven()) return platform::ui::Rect();
  return moviePlayerView_->videoRect();
}

// First step of letting a stream go: this object forgets the item, and a load still under way is
// dropped when it finishes. The player itself keeps its current item until releaseStream or the
// next load. The observers go before the reset, as removeItemObservers needs the item.
void KLNativeMediaPlayer::cleanResourceUrl() {
  stalled_ = false;
  movieUrlAsset_.reset();
  removeItemObservers();
  moviePlayerItem_.reset();
}

// Second step, after cleanResourceUrl. Emptying the player sets off onCurrentItem with a null
// item, which stays quiet because moviePlayerItem_ is already null.
void KLNativeMediaPlayer::releaseStream() {
  // Only a stream the player was cleaned of: one it still plays stays.
  if (moviePlayer_ && !moviePlayerItem_ && moviePlayer_->currentItem()) moviePlayer_->replaceCurrentItemWithPlayerItem(nullptr);
}

// The observers go first, so that neither the pause nor the teardown is reported to the delegate,
// and while the item and the player they hang on still exist. The view is made only in the
// constructor, so this object is not to be loaded again afterwards.
void KLNativeMediaPlayer::destroy() {
  removeItemObservers();
  removePlayerObservers();
  removePlayerTimeObserver();
  if (moviePlayer_) moviePlayer_->pause();
  if (moviePlayerView_) {
    // Walks a copy, since each removal changes the view's own list.
    for (const auto& recognizer : std::vector(moviePlayerView_->gestureRecognizers())) {
      moviePlayerView_->removeGestureRecognizer(recognizer);
    }
    // The layer holds the player too; without this, resetting moviePlayer_ would not let it go
    // while the layer lives.
    moviePlayerView_->playerLayer()->setPlayer(nullptr);
    moviePlayerView_->removeFromSuperview();
  }
  moviePlayerView_.reset();
  moviePlayer_.reset();
  moviePlayerItem_.reset();
  movieUrlAsset_.reset();
  initialPlaybackTime_ = -1;
  if (KLConfigurationManager::sharedInstance().QOE_ANALYTICS_ENABLED()) KLNativePlayerAnalytics::cleanAnalytics();
  KLMediaPlayer::destroy();
}

// The date the stream gives for the current position, as live streams may carry. Without a player,
// an item or such a date it is the clock's present time, and the caller cannot tell the two apart.
std::optional<platform::base::Date> KLNativeMediaPlayer::currentItemCurrentDate() {
  std::optional<platform::base::Date> date;
  if (moviePlayer_ && moviePlayer_->currentItem()) date = moviePlayer_->currentItem()->currentDate();
  if (date) {
    // The date as the platform describes one: "2026-12-13 20:10:00 +0000".
    const std::time_t t = static_cast<std::time_t>(std::floor(date->timeIntervalSince1970()));
    std::tm tm{};
    // UTC, to agree with the fixed +0000 in the text below. The text takes 25 characters and its
    // end mark, which the 40 hold.
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
    consolePrint(platform::base::format("[DEBUG] Player offsetDate %@", std::string(text)));
  }
  return date ? *date : platform::base::Clock::currentDate();
}

// ---- tracks

std::optional<KLMediaPlayer::Streams> KLNativeMediaPlayer::getStreamsForMediaCharacteristic(
    const char* characteristic) const {
  // Nothing to read gives an empty list, not an empty optional, and so does a stream without such
  // a group.
  if (!moviePlayer_ || !moviePlayer_->currentItem() || !moviePlayer_->currentItem()->asset()) return Streams{};
  auto group = moviePlayer_->currentItem()->asset()->mediaSelectionGroupForMediaCharacteristic(characteristic);
  Streams streams;
  if (!group) return streams;
  // tolower is defined for unsigned char values, so a byte of a non-ASCII name must not reach it
  // as a negative char.
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  long index = 0;
  for (const auto& option : group->options()) {
    // Counted before anything is skipped, so the number is the option's place in the platform's
    // group: of three options with the second skipped, the kept ones have 0 and 2.
    const long at = index++;
    if (!option->isPlayable() || lower(option->displayName()) == "unknown") continue;
    std::uint64_t type;
    // Both the characteristic and the media type must fit: 0 is an audio track and 1 a subtitle
    // track. Legible options of another media type are left out.
    if (option->hasMediaCharacteristic(media::AVMediaCharacteristicAudible) &&
        option->mediaType() == media::AVMediaTypeAudio) {
      type = 0;
    } else if (option->hasMediaCharacteristic(media::AVMediaCharacteristicLegible) &&
               option->mediaType() == media::AVMediaTypeSubtitle) {
      type = 1;
    } else {
      continue;
    }
    std::string title;
    // The first title item names the track; one that is no text leaves the display name.
    for (const auto& item : option->commonMetadata()) {
      if (item.commonKey != media::AVMetadataCommonKeyTitle) continue;
      if (item.stringValue) title = *item.stringValue;
      break;
    }
    if (title.empty()) title = option->displayName();
    // A track without a language tag gets an empty one. The last field marks the group's default;
    // a group without a default marks none.
    streams.push_back(KLStream{type, at, title, option->extendedLanguageTag().value_or(""),
                               group->defaultOption() && group->defaultOption() == option});
  }
  // Stable, so tracks of one language keep the group's order: en, de, en with places 0, 1, 2
  // become de 1, en 0, en 2. Untagged tracks come first. The place stored in each entry does not
  // change.
  std::stable_sort(streams.begin(), streams.end(),
                   [](const KLStream& a, const KLStream& b) { return a.language < b.language; });
  return streams;
}

// Picks the first option whose tag is exactly the one given, case included, so a second track of
// the same language cannot be reached this way. A tag that no option has leaves the selection as
// it is.
void KLNativeMediaPlayer::setStreamForMediaCharacteristic(const char* characteristic, const std::string& tag) {
  if (!moviePlayer_ || !moviePlayer_->currentItem() || !moviePlayer_->currentItem()->asset()) return;
  const auto& item = moviePlayer_->currentItem();
  auto group = item->asset()->mediaSelectionGroupForMediaCharacteristic(characteristic);
  if (!group) return;
  for (const auto& option : group->options()) {
    if (option->extendedLanguageTag() && *option->extendedLanguageTag() == tag) {
      item->selectMediaOption(option, group);
      return;
    }
  }
}

std::optional<KLMediaPlayer::Streams> KLNativeMediaPlayer::getSubtitleStreams() const {
  return getStreamsForMediaCharacteristic(media::AVMediaCharacteristicLegible);
}
std::optional<KLMediaPlayer::Streams> KLNativeMediaPlayer::getAudioStreams() const {
  return getStreamsForMediaCharacteristic(media::AVMediaCharacteristicAudible);
}
void KLNativeMediaPlayer::setSubtitleStream(const std::string& tag) {
  setStreamForMediaCharacteristic(media::AVMediaCharacteristicLegible, tag);
}
void KLNativeMediaPlayer::setAudioStream(const std::string& tag) {
  setStreamForMediaCharacteristic(media::AVMediaCharacteristicAudible, tag);
}

// ---- log lines

void KLNativeMediaPlayer::logWaitingReason() const {
  // The control status is logged along with a reason for waiting, so a player that is not waiting
  // writes nothing.
  if (!moviePlayer_ || !moviePlayer_->reasonForWaitingToPlay()) return;
  KLLogger::logDebug("Player - WaitingReason: %@", *moviePlayer_->reasonForWaitingToPlay());
  switch (moviePlayer_->timeControlStatus()) {
    case media::Player::TimeControlStatus::Paused:
      KLLogger::logDebug("Player - ControlStatus: AVPlayerTimeControlStatusPaused");
      break;
    case media::Player::TimeControlStatus::WaitingToPlayAtSpecifiedRate:
      KLLogger::logDebug("Player - ControlStatus: AVPlayerTimeControlStatusWaitingToPlayAtSpecifiedRate");
      break;
    case media::Player::TimeControlStatus::Playing:
      KLLogger::logDebug("Player - ControlStatus: AVPlayerTimeControlStatusPlaying");
      break;
  }
}

// Called once the item is ready, when the player has a current item whose tracks can be listed.
void KLNativeMediaPlayer::logStreamInfo() const {
  const auto audio = getAudioStreams().value_or(Streams{});
  const auto subtitles = getSubtitleStreams().value_or(Streams{});
  KLLogger::logDebug("Audio Streams Count: %lu", static_cast<unsigned long>(audio.size()));
  for (const auto& s : audio) KLLogger::logDebug("Audio: %@", s.title);
  KLLogger::logDebug("Subtitles Count: %lu", static_cast<unsigned long>(subtitles.size()));
  for (const auto& s : subtitles) KLLogger::logDebug("Subtitle: %@", s.title);
}

// Needs an item with an access log; onItemStatus checks both before calling.
void KLNativeMediaPlayer::printLog() const {
  const std::string version = platform::ui::Device::currentDevice().systemVersion();
  // atof reads the leading number, so "9.3.5" gives 9.3 and stops here, while "10.3.1" gives 10.3
  // and goes on.
  if (std::atof(version.c_str()) < 10) return;
  // Each pair is a key looked up in a log event and the line its value is put into, so a new line
  // needs a key the events know and one %@.
  static const std::pair<const char*, const char*> kLines[] = {
      {"segmentsDownloadedDuration", "SegmentsDownloadedDuration: %@ (s) - accumulated duration of the media downloaded"},
      {"downloadOverdue", "DownloadOverdue: %@  - times the download of the segments took too long"},
      {"startupTime", "StartupTime: %@ (s) - accumulated duration until player item is ready to play"},
      {"transferDuration", "TransferDuration: %@ (s) - accumulated duration of active network transfer of bytes"},
      {"numberOfStalls", "NumberOfStalls: %@ - total number of playback stalls encountered"},
      {"numberOfMediaRequests", "NumberOfMediaRequests: %@ - of media read requests from the server to this client"},
      {"playbackType", "PlaybackType: %@ - playback type: live, VOD, or from a file"},
      {"numberOfDroppedVideoFrames", "NumberOfDroppedVideoFrames %@ - total number of dropped video frames"},
      {"indicatedAverageBitrate",
       "IndicatedAverageBitrate: %@ (bit/s) -  average throughput in bits per second required to play the stream, as "
       "advertised by the server"},
      {"averageVideoBitrate", "AverageVideoBitrate: %@ (bit/s) - video track\u2019s average bitrate"},
      {"serverAddress", "ServerAddress %@ - IP address of the server that was the source of the last delivered media segment."},
      {"numberOfServerAddressChanges",
       "NumberOfServerAddressChanges %@ - count of changes to the server address over the last uninterrupted period of "
       "playback"},
  };
  const auto log = moviePlayerItem_->accessLog();  // a snapshot: keep it while walking it
  for (const auto& event : log->events()) {
    std::string text;
    // The values of one event are joined into a single log entry, each on a line of its own.
    for (const auto& [key, line] : kLines) text += "\n" + platform::base::format(line, event.valueForKey(key));
    KLLogger::logDebug("Player - Access Log: %@", text);
  }
}

}  // namespace lumidor
