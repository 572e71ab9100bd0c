#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Error.h"
#include "playback/KLMediaPlayer.h"

namespace platform::media {
class Player;
class PlayerItem;
class URLAsset;
class TimeObserverToken;
}  // namespace platform::media

namespace lumidor {

class KLNativeMediaPlayerView;

// The media player on the platform's native player: one player and one
// picture view for every address played, an asset and an item per address.
// It loads an address, reports readiness, progress once a second, the end of
// the item and failures, seeks, pauses, lists and selects tracks, switches
// the picture between letterboxed and filled, attaches the QoE analytics
// when they are switched on, and logs what the platform player does.
// Main thread only; its asynchronous steps hold it weakly.
class KLNativeMediaPlayer : public KLMediaPlayer, public std::enable_shared_from_this<KLNativeMediaPlayer> {
 public:
  KLNativeMediaPlayer();
  ~KLNativeMediaPlayer() override;

  const std::shared_ptr<platform::media::Player>& moviePlayer() const { return moviePlayer_; }
  const std::shared_ptr<platform::media::PlayerItem>& moviePlayerItem() const { return moviePlayerItem_; }
  const std::shared_ptr<platform::media::URLAsset>& movieUrlAsset() const { return movieUrlAsset_; }
  const std::shared_ptr<KLNativeMediaPlayerView>& moviePlayerView() const { return moviePlayerView_; }
  double initialPlaybackTime() const { return initialPlaybackTime_; }

  void setResourceUrl(const std::string& url, double withPlaybackTime, const AnalyticsData& withAnalyticsData) override;
  void cleanResourceUrl() override;
  void releaseStream() override;
  void destroy() override;
  void play() override;
  void pause() override;
  void seekToTime(double seconds) override;
  void stop() override;
  void resume() override;
  void toggleScalingMode() override;
  platform::ui::Rect videoRect() const override;
  std::optional<Streams> getSubtitleStreams() const override;
  void setSubtitleStream(const std::string& tag) override;
  std::optional<Streams> getAudioStreams() const override;
  void setAudioStream(const std::string& tag) override;
  std::optional<platform::base::Date> currentItemCurrentDate() override;

  // The steps of a load, for the tests of their order.
  void prepareToPlayAsset(const std::shared_ptr<platform::media::URLAsset>& asset, const AnalyticsData& analyticsData);
  void assetFailedToPrepareForPlayback(const platform::base::ErrorPtr& error);
  void updateProgress();
  // Whether the player's item is of the address last given (or no other was).
  bool playsAddressLastGiven() const;

 private:
  void addItemObservers();
  void removeItemObservers();
  void addPlayerObservers();
  void removePlayerObservers();
  void initPlayerTimeObserver();
  void removePlayerTimeObserver();
  void onItemStatus(long status);
  void onCurrentItem(const platform::base::Any& item);
  // A stall of the item playing is told as state 2 (the screens show the
  // loader), playing again after it as state 1.
  void onTimeControlStatus();
  // A seek the caller asked for is told as state 1 once it landed on the
  // ready item (the screens hid nothing while it went).
  void seekTo(double seconds, bool tellWhenLanded);
  void playerItemDidReachEnd();
  void logWaitingReason() const;
  void logStreamInfo() const;
  void printLog() const;
  std::optional<Streams> getStreamsForMediaCharacteristic(const char* characteristic) const;
  void setStreamForMediaCharacteristic(const char* characteristic, const std::string& tag);
  template <class Call>
  void tell(KLMediaPlayerDelegate::Operation operation, Call call);

  std::shared_ptr<platform::media::Player> moviePlayer_;
  std::shared_ptr<platform::media::PlayerItem> moviePlayerItem_;
  std::shared_ptr<platform::media::URLAsset> movieUrlAsset_;
  std::shared_ptr<KLNativeMediaPlayerView> moviePlayerView_;
  double initialPlaybackTime_ = -1;
  std::shared_ptr<const platform::media::TimeObserverToken> playerTimeObserver_;
  // The item the status observation and the end listener are on.
  platform::media::PlayerItem* observedItem_ = nullptr;
  bool playerObserved_ = false;
  bool stalled_ = false;
  // The identity the end-of-item listener is registered under.
  const char endListener_ = 0;
};

}  // namespace lumidor
