#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/ui/Geometry.h"
#include "playback/KLStream.h"

namespace platform::ui {
class View;
}

namespace lumidor {

// What a media player reports. A player sends an operation only when the
// delegate answers it (respondsTo).
class KLMediaPlayerDelegate {
 public:
  enum class Operation { playbackStateDidChange, didUpdateProgress, playbackError, didInitWithPlayerView };
  virtual ~KLMediaPlayerDelegate() = default;
  virtual bool respondsTo(Operation) const { return true; }
  // 1 the item is ready and playing, 5 it played to its end.
  virtual void mediaPlayerPlaybackStateDidChange(std::uint64_t state) {}
  virtual void mediaPlayerDidUpdateProgress(double seconds) {}
  virtual void mediaPlayerPlaybackError() {}
  virtual void mediaPlayerDidInitWithPlayerView(const std::shared_ptr<platform::ui::View>& view) {}
};

// The operations of a media player; this base does nothing but keep the
// address and write its line. Main thread only.
class KLMediaPlayer {
 public:
  using AnalyticsData = std::shared_ptr<platform::base::Dictionary>;
  using Streams = std::vector<KLStream>;

  virtual ~KLMediaPlayer() = default;

  std::shared_ptr<KLMediaPlayerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLMediaPlayerDelegate>& delegate) { delegate_ = delegate; }
  const std::string& url() const { return url_; }

  // Keeps the address and logs "Player resource url: %@, playbackTime: %ld".
  virtual void setResourceUrl(const std::string& url, double withPlaybackTime, const AnalyticsData& withAnalyticsData);
  virtual void cleanResourceUrl() {}
  // Lets go of the stream a stop and a clean left with the engine (paused,
  // it still reads ahead); the picture goes with it.
  virtual void releaseStream() {}
  virtual void destroy() {}
  virtual void play() {}
  virtual void pause() {}
  virtual void seekToTime(double seconds) {}
  virtual void stop() {}
  virtual void resume() {}
  virtual void toggleScalingMode() {}
  virtual platform::ui::Rect videoRect() const { return {}; }
  virtual std::optional<Streams> getSubtitleStreams() const { return std::nullopt; }
  virtual void setSubtitleStream(const std::string& tag) {}
  virtual std::optional<Streams> getAudioStreams() const { return std::nullopt; }
  virtual void setAudioStream(const std::string& tag) {}
  // The wall-clock date of the position shown; none when the player cannot tell.
  virtual std::optional<platform::base::Date> currentItemCurrentDate() { return std::nullopt; }

 protected:
  std::weak_ptr<KLMediaPlayerDelegate> delegate_;
  std::string url_;
};

}  // namespace lumidor
