#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Geometry.h"
#include "playback/KLMediaPlayer.h"

namespace platform::ui {
class View;
}

namespace lumidor {

class KLMediaResource;
class KLProgram;
class KLRecordingInfo;
class KOLContent;

// What a player manager reports to the screens. Each report goes to the
// delegates that answer it (respondsTo), in the order they registered.
class KLMediaPlayerManagerDelegate {
 public:
  enum class Operation { didInitializeWithPlayerView, didFail, didFailWithErrorMessage, onPlayerStatusChange, onProgressChange };
  virtual ~KLMediaPlayerManagerDelegate() = default;
  virtual bool respondsTo(Operation) const { return true; }
  virtual void mediaPlayerManagerDidInitializeWithPlayerView(const std::shared_ptr<platform::ui::View>& view) {}
  virtual void mediaPlayerManagerDidFail() {}
  virtual void mediaPlayerManagerDidFailWithErrorMessage(const std::string& message) {}
  // 1 ready and playing, 2 reloading before a resume, 3 ready but held
  // paused (a pause came while the item loaded), 5 played to the end.
  virtual void mediaPlayerManagerOnPlayerStatusChange(std::uint64_t status) {}
  virtual void mediaPlayerManagerOnProgressChange(double progress, std::uint64_t withPlayerState,
                                                  const platform::base::Any& contentId, std::uint64_t andContentType) {}
};

// Player states.
enum KLPlayerState : std::uint64_t {
  KLPlayerStateUndefined = 0,
  KLPlayerStateLiveStreaming = 1,
  KLPlayerStateTimeshiftedStreaming = 2,
  KLPlayerStateTimeshiftedPause = 3,
  KLPlayerStateRecordingStreaming = 4,
  KLPlayerStateRecordingPause = 5,
  KLPlayerStateMoviePlayback = 6,
  KLPlayerStateMoviePause = 7,
};

// Stands between a player screen and the native player: checks the
// viewer's rights, fetches the content's media resources in protocol order,
// signs the one to play when it must be signed, hands it to the native
// player, moves on to the next resource when playback fails, turns pause
// and resume into time-shift, and tells its delegates. Every player screen
// owns one (make()).
//
// Threads: requests, reports and the delegates live on the main thread.
// The rights checks, the resource fetch and the signing of a resource run
// on a global queue (they may wait for the network) and hand the result to
// the main queue; a request answered after a newer one was made is dropped.
// Delegates are held weakly.
class KLMediaPlayerManager : public KLMediaPlayerDelegate, public std::enable_shared_from_this<KLMediaPlayerManager> {
 public:
  using Any = platform::base::Any;
  using Date = platform::base::Date;
  using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;
  using DelegatePtr = std::shared_ptr<KLMediaPlayerManagerDelegate>;

  static std::shared_ptr<KLMediaPlayerManager> make();
  ~KLMediaPlayerManager() override;

  // ---- requests ----
  void playWithContentId(const Any& contentId, std::uint64_t andContentType, const std::string& audioLanguage,
                         const std::string& subtitleLanguage);
  void playWithContentId(const Any& contentId, std::uint64_t andContentType, const std::string& audioLanguage,
                         const std::string& subtitleLanguage, double fromStartPosition);
  void playWithContentUid(const std::string& contentUid, std::uint64_t andContentType, const std::string& audioLanguage,
                          const std::string& subtitleLanguage, double fromStartPosition);
  // A film (5: the selected variant's resources) or trailer (6: the first
  // item's promo resources) of a content record, its resources as they are.
  // Languages given (a resume point's) are the ones to choose.
  void playWithContent(const std::shared_ptr<KOLContent>& content, std::uint64_t andContentType, double fromStartPosition,
                       const std::string& audioLanguage = std::string(), const std::string& subtitleLanguage = std::string());
  void playURL(const std::string& url);
  void preparePlayerWithCurrentResource(bool keep);

  // ---- control ----
  void pause();
  void resume();
  void jumpToTime(double seconds, std::uint64_t type);
  void stop();
  // After a stop: the engine lets go of the stopped stream too (see
  // KLMediaPlayer::releaseStream).
  void releaseStream();
  void destroy();
  void play();
  void toggleScalingMode();
  // The picture's frame in the player's view; none until the content last
  // asked for shows its own picture.
  platform::ui::Rect videoFrame() const;
  std::vector<KLStream> getAudioStreams() const;
  std::vector<KLStream> getSubtitleStreams() const;
  void setAudioStream(const std::string& tag);
  void setSubtitleStream(const std::string& tag);
  std::string getStreamTagForAudioIn(const std::vector<KLStream>& streams) const;
  std::string getStreamTagForSubtitleIn(const std::vector<KLStream>& streams) const;
  void applicationWillGoToSleep();
  void applicationDidResume();
  void networkChanged();
  void resetInternetStatusWith(long status);

  // ---- delegates ----
  void addDelegate(const DelegatePtr& delegate);
  void removeDelegate(const KLMediaPlayerManagerDelegate* delegate);
  void notifyDelegates(KLMediaPlayerManagerDelegate::Operation operation,
                       const std::function<void(KLMediaPlayerManagerDelegate&)>& block);

  // ---- state ----
  const std::shared_ptr<KLMediaPlayer>& mediaPlayer() const { return mediaPlayer_; }
  std::uint64_t playerType() const { return playerType_; }
  std::uint64_t playerState() const { return playerState_; }
  void setPlayerState(std::uint64_t state) { playerState_ = state; }
  const Any& contentId() const { return contentId_; }
  void setContentId(Any id) { contentId_ = std::move(id); }
  const std::string& contentUid() const { return contentUid_; }
  std::uint64_t contentType() const { return contentType_; }
  void setContentType(std::uint64_t type) { contentType_ = type; }
  double pausedPlaybackTime() const { return pausedPlaybackTime_; }
  const std::optional<Date>& pauseTime() const { return pauseTime_; }
  long LIVE_RESUME_WINDOW() const { return liveResumeWindow_; }
  const std::string& audioLanguage() const { return audioLanguage_; }
  const std::string& subtitleLanguage() const { return subtitleLanguage_; }
  const MediaResources& playerResources() const { return playerResources_; }
  const std::string& currentPlayerResource() const { return currentPlayerResource_; }
  const std::shared_ptr<KLMediaResource>& currentMediaResource() const { return currentMediaResource_; }
  long lastKnownInternetStatus() const { return lastKnownInternetStatus_; }

  // "hls", "http,hls", "hls,http", "mp4" for the native player (1), else "hls", "mp4".
  static std::vector<std::string> protocolsForPlayer(std::uint64_t playerType);
  static std::uint64_t playerTypeFromString(const std::string& text);
  // Sorted case-insensitively in the current locale, joined with "_".
  static std::string sortAndJoinArray(const std::vector<std::string>& texts);
  // Moves "begin=" and "end=" of each address by the recording's deltas and
  // sets each window's length (copies: the cached records stay as they were).
  static MediaResources correctedCatchupResources(const MediaResources& resources, const KLRecordingInfo& recording);
  static std::string p_errorMessageForPurchaseStatus(std::uint64_t status);

  // ---- the native player's reports ----
  void mediaPlayerPlaybackStateDidChange(std::uint64_t state) override;
  void mediaPlayerDidUpdateProgress(double seconds) override;
  void mediaPlayerPlaybackError() override;
  void mediaPlayerDidInitWithPlayerView(const std::shared_ptr<platform::ui::View>& view) override;

 private:
  KLMediaPlayerManager();
  void registerObservers();
  void p_unregisterObservers();
  // A new request: nothing of the content played before is reused, and the
  // observers a stop removed are back.
  void p_beginRequest();
  // The refusal's message when the rights refuse the content (run off the main thread).
  // A channel's programme on air, looked up for the check, goes to `onAir`.
  static std::optional<std::string> p_rightsRefusal(const Any& contentId, std::uint64_t contentType,
                                                    std::shared_ptr<KLProgram>* onAir = nullptr);
  static bool p_isContentInUserSubscription(const Any& contentId, std::uint64_t type, std::string* errorMessage);
  // The resources a request found become the ones to walk; none fails the request.
  bool p_takeResources(const std::optional<MediaResources>& resources, double startPosition);
  std::string p_tokenizedURLForMediaResource(const std::shared_ptr<KLMediaResource>& resource);
  void reportStatus(std::uint64_t status);
  void goLive(const Any& channelId, bool cleanFirst);
  void p_handlePlayerURLOnConnectionChanged(bool changed);

  std::shared_ptr<KLMediaPlayer> mediaPlayer_;
  std::string audioLanguage_, subtitleLanguage_;
  std::uint64_t playerType_ = 0;
  MediaResources playerResources_;
  std::string currentPlayerResource_;
  Any contentId_;
  std::string contentUid_;
  std::uint64_t contentType_ = 0;
  std::uint64_t playerState_ = KLPlayerStateUndefined;
  double pausedPlaybackTime_ = -1;
  std::optional<Date> pauseTime_;
  long liveResumeWindow_ = 0;
  std::vector<std::weak_ptr<KLMediaPlayerManagerDelegate>> delegates_;
  std::shared_ptr<KLMediaResource> currentMediaResource_;
  long lastKnownInternetStatus_ = 0;
  std::function<bool(long)> networkDidChangeBlock_;
  std::weak_ptr<KOLContent> content_;
  // Each request or pause/resume step numbers itself; an answer for an
  // older number is dropped. A pause or resume also drops the answer of
  // the one before it, so a late pause never undoes a later resume.
  std::uint64_t requestGeneration_ = 0;
  std::uint64_t controlGeneration_ = 0;
  // A request whose address has not reached the native player yet, and a
  // seek asked meanwhile (it becomes the request's start position).
  bool preparing_ = false;
  std::optional<double> seekWhenPrepared_;
  // What the native player's item plays: a seek for other content (live
  // paused into catch-up) is a request for that content, not a seek of it.
  std::uint64_t loadedContentType_ = 0;
  Any loadedContentId_;
  bool destroyed_ = false;
  bool observing_ = false;
  // The last position the native player reported.
  double lastProgress_ = 0;
  // The preparation under way signs again the resource that played (the
  // network changed): when that fails, the next resource is taken.
  bool resigning_ = false;
  // The programme on air the rights check of the request under way found:
  // its first preparation describes it to the analytics while it is still
  // on air, rather than asking the guide again a moment later.
  std::shared_ptr<KLProgram> checkedOnAir_;
  platform::foundation::NotificationToken reachabilityToken_;
};

}  // namespace lumidor
