#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/ui/Geometry.h"

namespace platform::net {
class URL;
}

// The engines under the native player. The player, its items, assets and
// layer keep one interface; what plays a stream is an engine session made
// here, in one place: the scripted model (no session: the item follows its
// StreamScript by the Clock, for tests that need exact timing) or libmpv,
// which fetches, decodes and renders for real.
namespace platform::media {

// One decoded picture: 32-bit pixels, blue, green, red and an unused byte
// in memory (Cairo's RGB24 on a little-endian machine). A frame handed out
// never changes while anyone holds it; its buffer goes back to the session's
// small pool once the last holder lets go, and is drawn into again there.
struct VideoFrame {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> pixels;
  std::uint64_t serial = 0;  // grows with every new picture of a session
};
using VideoFramePtr = std::shared_ptr<const VideoFrame>;

// The pictures of a session a display may still show: the latest and the
// few made before it (kKept in all, 160 ms of a 25 fps stream). A display
// that takes them in turn loses no picture when its frames come late (a
// frame that outlasts two pictures' time on a busy machine): it shows them
// a frame or two late, one a frame, and is back with the latest within a
// few frames, as it shows pictures faster than a stream makes them. One
// further behind skips to the earliest kept. Not locked: its session's
// lock guards it.
class RecentFrames {
 public:
  static constexpr std::size_t kKept = 4;

  // `frame` is the newest; answers the one no longer kept, for the caller to
  // let go outside its lock (its buffer goes back to a pool).
  VideoFramePtr put(VideoFramePtr frame) {
    VideoFramePtr dropped = std::move(kept_[kKept - 1]);
    for (std::size_t i = kKept - 1; i > 0; --i) kept_[i] = std::move(kept_[i - 1]);
    kept_[0] = std::move(frame);
    return dropped;
  }
  // The latest; null before the first.
  const VideoFramePtr& latest() const { return kept_[0]; }
  // The earliest kept picture made after the one with `serial`; the latest
  // when none is (null before the first).
  VideoFramePtr after(std::uint64_t serial) const {
    for (std::size_t i = kKept - 1; i > 0; --i) {
      if (kept_[i] && kept_[i]->serial > serial) return kept_[i];
    }
    return kept_[0];
  }

 private:
  std::array<VideoFramePtr, kKept> kept_;  // the latest first
};

// An audio or subtitle track of a real stream, as the stream names it.
struct EngineTrack {
  std::string mediaType;  // AVMediaTypeAudio or AVMediaTypeSubtitle
  std::string name;       // the rendition's name; the language when it has none
  std::optional<std::string> language;
  bool isDefault = false;
};

// What an engine knows of its stream at one moment.
struct EngineState {
  enum class Load { idle, loading, loaded, failed };
  Load load = Load::idle;
  // Why loading or playback failed.
  base::ErrorPtr error;
  bool failedAfterLoading = false;
  bool live = false;
  double duration = 0;  // seconds of a video on demand
  double position = 0;
  bool buffering = false;  // waiting for data while asked to play
  long stalls = 0;         // times buffering interrupted playback
  long reconnects = 0;     // times the stream was opened again after a stall
  // Pictures the video output dropped (too late for the display) and the
  // decoder skipped to catch up, over the session's life, reopens included.
  std::int64_t droppedFrames = 0;
  std::int64_t decoderDroppedFrames = 0;
  bool ended = false;      // reached the end of a video on demand
  ui::Size videoSize;
  std::optional<base::Date> loadStarted;
  std::optional<base::Date> loadedAt;
  std::optional<base::Date> firstFrameAt;
  std::int64_t mediaRequests = 0;
  double bitrate = 0;
  // The tracks playing, by index in audioTracks() / subtitleTracks().
  std::optional<std::size_t> audioTrack;
  std::optional<std::size_t> subtitleTrack;
  // The subtitle cue shown over the picture now; empty when none.
  std::string subtitleText;
};

// One stream played by a real engine: made per asset, loaded once, then
// driven by the item and the player that take the asset. Thread-safe: its
// threads report through the listener on the main queue.
class EngineSession {
 public:
  virtual ~EngineSession() = default;

  // Starts loading (once); `whenLoaded` runs on a background queue when
  // loading ended, loaded or failed (at once on that queue when it already
  // had). Loading fetches the stream's description and its first data.
  virtual void load(std::function<void()> whenLoaded) = 0;
  virtual EngineState state() const = 0;
  // Known once loaded, in the stream's order.
  virtual std::vector<EngineTrack> audioTracks() const = 0;
  virtual std::vector<EngineTrack> subtitleTracks() const = 0;

  // Runs on the main queue after anything but the position changed.
  virtual void setListener(std::function<void()> listener) = 0;
  // 0 pauses; a positive rate plays at that speed.
  virtual void setRate(double rate) = 0;
  // `done` runs on the main queue: true once playback restarted at the new
  // position, false when a later seek replaced it or it could not be made.
  virtual void seek(double seconds, bool exact, std::function<void(bool)> done) = 0;
  // By index in audioTracks() / subtitleTracks(); none turns subtitles off.
  virtual void selectAudioTrack(std::size_t index) = 0;
  virtual void selectSubtitleTrack(std::optional<std::size_t> index) = 0;
  // The latest picture; null before the first.
  virtual VideoFramePtr currentFrame() const = 0;
  // The earliest picture still kept that was made after the one with
  // `serial` (RecentFrames), for a display that shows every picture; the
  // latest when the session keeps no earlier one.
  virtual VideoFramePtr frameAfter(std::uint64_t serial) const { return currentFrame(); }
};
using EngineSessionPtr = std::shared_ptr<EngineSession>;

enum class MediaEngineKind { scripted, mpv };

// Without new media for this long while asked to play, a stream is lost and
// its item fails, so the app can try another resource or say so.
inline constexpr double kLostStreamSeconds = 30;

// How a real engine rides out a stream that stops delivering: a position
// that stands still while playing is a stall (buffering, counted, told);
// the same stream is opened again after a pause that doubles each time;
// without new media for `lostAfterSeconds` the item fails.
struct EngineOptions {
  double stallAfterSeconds = 2;
  double retryPauseSeconds = 1;
  double maxRetryPauseSeconds = 8;
  double lostAfterSeconds = kLostStreamSeconds;
};

// Chooses the engine of every asset made from now on. The scripted model is
// the default (tests); the app's program chooses libmpv. With libmpv chosen,
// an address the StreamCatalogue holds a script for (exact or by prefix)
// still plays scripted. Usable from any thread.
class MediaEngineFactory {
 public:
  static MediaEngineFactory& shared();

  MediaEngineKind kind() const;
  void setKind(MediaEngineKind kind);
  // libmpv's audio output: "null" (none, the default: headless) or a list
  // of drivers tried in turn, such as kDesktopAudioOutput.
  // A person at a desktop: its sound server, or else no device. mpv has no
  // driver "auto"; with no output at all a stream lost its audio track, and
  // a language chosen then jumped it to where it had read ahead.
  static constexpr const char* kDesktopAudioOutput = "pulse,null";
  std::string audioOutput() const;
  void setAudioOutput(std::string output);
  // For sessions made from now on (tests shorten the bounds).
  EngineOptions options() const;
  void setOptions(EngineOptions options);

  // Another engine in place of libmpv (a benchmark's or a test's own
  // session); empty puts libmpv back. Used while the kind is mpv.
  using SessionMaker = std::function<EngineSessionPtr(const net::URL& url)>;
  void setSessionMaker(SessionMaker maker);

  // The real engine, used while the kind is mpv and no session maker is set.
  // libmpv and its codecs are a library of their own (lumidor_mpv,
  // platform/media/MpvEngine.h) that a program which plays for real links
  // (or opens at run time, lumidor_mpv_module) and installs: every other
  // program, most tests among them, starts without loading them. Without
  // one, the scripted model plays.
  using EngineMaker =
      std::function<EngineSessionPtr(const net::URL& url, const std::string& audioOutput, const EngineOptions& options)>;
  void setEngine(EngineMaker engine);

  // The session that plays `url`, or null when the scripted model plays it.
  EngineSessionPtr sessionForURL(const net::URL& url) const;

 private:
  MediaEngineFactory() = default;
  mutable std::mutex mutex_;
  MediaEngineKind kind_ = MediaEngineKind::scripted;
  std::string audioOutput_ = "null";
  EngineOptions options_;
  SessionMaker maker_;
  EngineMaker engine_;
};

}  // namespace platform::media
