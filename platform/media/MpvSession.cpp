// The libmpv engine: one mpv core per asset, with no audio device and no
// window of its own. Its pictures come through libmpv's software renderer
// into memory, where the player layer's drawing finds them. A thread of the
// pool makes the core and asks it for the stream; then two threads per
// session: one waits for mpv's events and keeps the state, one renders each
// new picture (and a third reads an HLS stream's playlists while it loads);
// all are stopped and the core destroyed on a background queue once the
// session is dropped, so nothing of it blocks the main thread.
#include <curl/curl.h>
#include <mpv/client.h>
#include <mpv/render.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/MediaEngine.h"
#include "platform/net/URL.h"

namespace platform::media {

namespace {

constexpr std::size_t kMaxPlaylistBytes = 1 << 20;
constexpr int kMaxPictureSide = 4096;

// ---- what the stream's playlists say (HLS)

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (body->size() + size * count > kMaxPlaylistBytes) return 0;
  body->append(data, size * count);
  return size * count;
}

// Fetches texts over one connection, kept between its requests. Stops
// early once `cancelled` says so.
class TextFetcher {
 public:
  explicit TextFetcher(std::function<bool()> cancelled) : cancelled_(std::move(cancelled)), curl_(curl_easy_init()) {
    if (!curl_) return;
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &TextFetcher::progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
  }
  ~TextFetcher() {
    if (curl_) curl_easy_cleanup(curl_);
  }
  TextFetcher(const TextFetcher&) = delete;
  TextFetcher& operator=(const TextFetcher&) = delete;

  // The text at an address and its HTTP status (0 when nothing answered).
  std::string fetch(const std::string& url, long* status) {
    std::string body;
    *status = 0;
    if (!curl_ || cancelled_()) return body;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(curl_) == CURLE_OK) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, status);
    return body;
  }

 private:
  static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TextFetcher*>(self)->cancelled_() ? 1 : 0;
  }

  std::function<bool()> cancelled_;
  CURL* curl_;
};

std::string attribute(const std::string& line, const std::string& name) {
  // NAME=value or NAME="value", after the tag's colon or a comma.
  std::size_t at = 0;
  while ((at = line.find(name + "=", at)) != std::string::npos) {
    if (at > 0 && line[at - 1] != ':' && line[at - 1] != ',') {
      at += name.size();
      continue;
    }
    std::size_t start = at + name.size() + 1;
    if (start < line.size() && line[start] == '"') {
      std::size_t end = line.find('"', start + 1);
      return line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    std::size_t end = line.find(',', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return {};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string resolve(const std::string& reference, const std::string& base) {
  auto baseURL = net::URL::parse(base);
  if (!baseURL) return reference;
  auto url = net::URL::parse(reference, *baseURL);
  return url ? url->absoluteString() : reference;
}

struct Playlists {
  long status = 0;
  std::vector<EngineTrack> audio;      // renditions carried in the main stream
  std::vector<EngineTrack> subtitles;  // renditions of their own
  std::vector<std::string> subtitleURIs;
  bool live = false;
  double targetDuration = 0;
};

// Reads an HLS address's master playlist (and its first variant) as the
// native player does, for what mpv's demuxer leaves out: the renditions'
// names and languages, subtitle renditions, and whether the stream is live.
Playlists readPlaylists(const std::string& url, std::function<bool()> cancelled) {
  Playlists result;
  TextFetcher fetcher(std::move(cancelled));
  std::string text = fetcher.fetch(url, &result.status);
  if (result.status < 200 || result.status >= 300 || text.rfind("#EXTM3U", 0) != 0) return result;
  std::string mediaText = text;
  std::string mediaURL = url;
  for (const auto& line : linesOf(text)) {
    if (line.rfind("#EXT-X-MEDIA:", 0) == 0) {
      EngineTrack track;
      const std::string type = attribute(line, "TYPE");
      track.name = attribute(line, "NAME");
      std::string language = attribute(line, "LANGUAGE");
      if (!language.empty()) track.language = language;
      if (track.name.empty()) track.name = language;
      track.isDefault = attribute(line, "DEFAULT") == "YES";
      const std::string uri = attribute(line, "URI");
      if (type == "AUDIO" && uri.empty()) {
        track.mediaType = AVMediaTypeAudio;
        result.audio.push_back(std::move(track));
      } else if (type == "SUBTITLES" && !uri.empty()) {
        track.mediaType = AVMediaTypeSubtitle;
        result.subtitles.push_back(std::move(track));
        result.subtitleURIs.push_back(resolve(uri, url));
      }
    }
  }
  // A master playlist: whether it is live is told by its first variant.
  const auto lines = linesOf(text);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("#EXT-X-STREAM-INF", 0) == 0) {
      mediaURL = resolve(lines[i + 1], url);
      long status = 0;
      mediaText = fetcher.fetch(mediaURL, &status);
      if (status < 200 || status >= 300) result.status = status;
      break;
    }
  }
  result.live = mediaText.find("#EXT-X-ENDLIST") == std::string::npos;
  for (const auto& line : linesOf(mediaText)) {
    if (line.rfind("#EXT-X-TARGETDURATION:", 0) == 0) result.targetDuration = std::atof(line.c_str() + 22);
  }
  return result;
}

bool isPlaylistAddress(const std::string& url) {
  auto parsed = net::URL::parse(url);
  if (!parsed) return false;
  const std::string path = parsed->path();
  return path.size() >= 5 && path.compare(path.size() - 5, 5, ".m3u8") == 0;
}

base::ErrorPtr playbackError(const std::string& reason) {
  base::Dictionary info;
  info.set(base::kLocalizedDescriptionKey, std::string("The operation could not be completed"));
  info.set("NSLocalizedFailureReason", reason);
  return base::Error::make(AVFoundationErrorDomain, AVErrorUnknown, std::move(info));
}

enum Observed : std::uint64_t {
  kTimePos = 1,
  kDuration,
  kPausedForCache,
  kEofReached,
  kWidth,
  kHeight,
  kAudioId,
  kSubtitleId,
  kVideoBitrate,
};

// Reply ids of asynchronous commands: a seek carries its generation.
constexpr std::uint64_t kSeekReplyBase = 1ULL << 32;

std::atomic<std::size_t>& coresAlive() {
  static std::atomic<std::size_t> count{0};
  return count;
}

}  // namespace

std::size_t mpvCoresAlive() { return coresAlive().load(); }

std::vector<std::pair<std::string, std::string>> mpvCoreOptions(const std::string& audioOutput, bool playAtOnce) {
  return {{"config", "no"},
          {"terminal", "no"},
          {"load-scripts", "no"},
          {"ytdl", "no"},
          {"osc", "no"},
          {"input-default-bindings", "no"},
          {"input-vo-keyboard", "no"},
          {"vo", "libmpv"},
          {"ao", audioOutput},
          {"hwdec", "no"},
          {"pause", playAtOnce ? "no" : "yes"},
          {"keep-open", "yes"},
          {"idle", "yes"},
          {"sub-auto", "no"},
          {"audio-file-auto", "no"},
          {"network-timeout", "10"}};
}

class MpvSession final : public EngineSession {
 public:
  MpvSession(std::string url, std::string audioOutput)
      : core_(std::make_shared<Core>(std::move(url), std::move(audioOutput))) {}
  ~MpvSession() override { Core::close(core_); }

  void load(std::function<void()> whenLoaded) override { core_->load(std::move(whenLoaded)); }
  EngineState state() const override {
    std::lock_guard lock(core_->mutex);
    return core_->state;
  }
  std::vector<EngineTrack> audioTracks() const override {
    std::lock_guard lock(core_->mutex);
    return core_->audio;
  }
  std::vector<EngineTrack> subtitleTracks() const override {
    std::lock_guard lock(core_->mutex);
    return core_->subtitles;
  }
  void setListener(std::function<void()> listener) override {
    std::lock_guard lock(core_->mutex);
    core_->listener = std::move(listener);
  }
  void setRate(double rate) override { core_->setRate(rate); }
  void seek(double seconds, bool exact, std::function<void(bool)> done) override {
    core_->seek(seconds, exact, std::move(done));
  }
  void selectAudioTrack(std::size_t index) override { core_->selectAudio(index); }
  void selectSubtitleTrack(std::optional<std::size_t> index) override { core_->selectSubtitle(index); }
  VideoFramePtr currentFrame() const override {
    std::lock_guard lock(core_->frameMutex);
    return core_->frame;
  }

 private:
  struct Core : std::enable_shared_from_this<Core> {
    Core(std::string url, std::string audioOutput) : url(std::move(url)), audioOutput(std::move(audioOutput)) {
      ++coresAlive();
    }
    ~Core() { --coresAlive(); }

    const std::string url;
    const std::string audioOutput;

    mutable std::mutex mutex;
    EngineState state;
    std::vector<EngineTrack> audio;
    std::vector<EngineTrack> subtitles;
    std::vector<std::string> subtitleURIs;
    double targetDuration = 0;
    // What mpv found once it loaded the stream, kept while the playlists
    // are still being read beside it: loading ends once both are known.
    struct LoadedFile {
      std::vector<EngineTrack> audio;
      bool hasLength = false;
      double length = 0;
    };
    bool playlistsPending = false;
    std::optional<LoadedFile> fileReady;
    std::optional<std::string> endedEarly;  // why mpv gave up before the playlists were read
    base::ErrorPtr loadError;               // what the playlists told
    std::vector<std::function<void()>> whenLoaded;
    std::function<void()> listener;
    bool notifyPosted = false;
    bool started = false;
    bool closing = false;
    mpv_handle* mpv = nullptr;  // published once made, under the mutex
    double rate = 0;
    double coreRate = 0;  // the rate the core was started at: 0 paused, else playing at 1
    bool userPaused = true;
    // The seek under way: its generation, completion and whether mpv took it.
    std::uint64_t seekGeneration = 0;
    std::function<void(bool)> seekDone;
    std::optional<std::pair<double, bool>> seekBeforeLoad;
    std::optional<std::size_t> audioBeforeLoad;
    std::optional<std::optional<std::size_t>> subtitleBeforeLoad;
    std::vector<std::int64_t> subtitleIds;  // mpv's id of each added subtitle rendition, 0 when not added
    std::optional<std::size_t> subtitleWanted;

    std::thread eventThread;  // handed over under the mutex once started
    bool startDone = false;
    std::condition_variable startWake;  // told once startDone
    std::thread renderThread;
    mpv_render_context* render = nullptr;  // made and used by the event and render threads
    std::mutex renderMutex;
    std::condition_variable renderWake;
    bool frameWanted = false;
    bool redrawWanted = false;  // a picture came before its size: draw it again once known
    bool frameMissed = false;
    bool renderStop = false;

    mutable std::mutex frameMutex;
    VideoFramePtr frame;

    // ---- from the session's owner

    void load(std::function<void()> done) {
      std::unique_lock lock(mutex);
      if (state.load == EngineState::Load::loaded || state.load == EngineState::Load::failed) {
        lock.unlock();
        if (done) dispatch::global()->async(std::move(done));
        return;
      }
      if (done) whenLoaded.push_back(std::move(done));
      if (started) return;
      started = true;
      state.load = EngineState::Load::loading;
      state.loadStarted = base::Clock::currentDate();
      // A waiting thread of the pool makes the core: a thread made now would
      // wait for its first turn on a busy machine, and the event thread's
      // own wait falls while mpv fetches the stream.
      dispatch::global()->async([self = shared_from_this()] { self->start(); });
    }

    void setRate(double value) {
      std::lock_guard lock(mutex);
      rate = value;
      applyRateLocked();
    }

    void applyRateLocked() {
      if (!mpv || state.load != EngineState::Load::loaded) return;
      int pause = rate > 0 ? 0 : 1;
      userPaused = pause != 0;
      mpv_set_property_async(mpv, 0, "pause", MPV_FORMAT_FLAG, &pause);
      if (rate > 0) {
        double speed = rate;
        mpv_set_property_async(mpv, 0, "speed", MPV_FORMAT_DOUBLE, &speed);
      }
    }

    void seek(double seconds, bool exact, std::function<void(bool)> done) {
      std::function<void(bool)> replaced;
      {
        std::lock_guard lock(mutex);
        replaced = std::move(seekDone);
        seekDone = std::move(done);
        ++seekGeneration;
        if (state.load == EngineState::Load::loaded && mpv) {
          issueSeekLocked(seconds, exact);
        } else if (state.load == EngineState::Load::failed) {
          auto cut = std::move(seekDone);
          seekDone = nullptr;
          if (cut) dispatch::main()->async([cut] { cut(false); });
        } else {
          seekBeforeLoad = std::make_pair(seconds, exact);
        }
      }
      if (replaced) dispatch::main()->async([replaced] { replaced(false); });
    }

    void issueSeekLocked(double seconds, bool exact) {
      std::string target = std::to_string(std::max(0.0, seconds));
      const char* args[] = {"seek", target.c_str(), exact ? "absolute+exact" : "absolute+keyframes", nullptr};
      mpv_command_async(mpv, kSeekReplyBase + seekGeneration, args);
      state.ended = false;
    }

    void selectAudio(std::size_t index) {
      std::lock_guard lock(mutex);
      if (state.load != EngineState::Load::loaded || !mpv) {
        audioBeforeLoad = index;
        return;
      }
      std::int64_t id = static_cast<std::int64_t>(index) + 1;  // mpv counts a stream's tracks from 1
      mpv_set_property_async(mpv, 0, "aid", MPV_FORMAT_INT64, &id);
    }

    void selectSubtitle(std::optional<std::size_t> index) {
      std::lock_guard lock(mutex);
      if (state.load != EngineState::Load::loaded || !mpv) {
        subtitleBeforeLoad = index;
        return;
      }
      applySubtitleLocked(index);
    }

    void applySubtitleLocked(std::optional<std::size_t> index) {
      subtitleWanted = index;
      if (!index || *index >= subtitleURIs.size()) {
        const char* off = "no";
        mpv_set_property_async(mpv, 0, "sid", MPV_FORMAT_STRING, &off);
        return;
      }
      if (subtitleIds[*index] > 0) {
        mpv_set_property_async(mpv, 0, "sid", MPV_FORMAT_INT64, &subtitleIds[*index]);
        return;
      }
      // mpv reads an added subtitle rendition whole before it shows it,
      // which a live one never is: a live stream's subtitles stay unshown.
      if (state.live) return;
      // A subtitle rendition is fetched only once it is chosen.
      const auto& track = subtitles[*index];
      std::string language = track.language.value_or("");
      const char* args[] = {"sub-add", subtitleURIs[*index].c_str(), "select", track.name.c_str(),
                            language.c_str(), nullptr};
      mpv_command_async(mpv, 0, args);
    }

    static void close(const std::shared_ptr<Core>& core) {
      {
        std::lock_guard lock(core->mutex);
        core->closing = true;
        core->listener = nullptr;
        if (core->mpv) {
          // Unloading at once stops the decoding and the fetching, so the
          // core's teardown is short and the next channel's start does not
          // share the machine with a stream nobody watches.
          const char* stop[] = {"stop", nullptr};
          mpv_command_async(core->mpv, 0, stop);
          mpv_wakeup(core->mpv);
        }
      }
      // Joining and destroying the core can take a while: never on the caller's thread.
      dispatch::global()->async([core] { core->shutDown(); });
    }

    void shutDown() {
      std::thread events;
      {
        std::unique_lock lock(mutex);
        startWake.wait(lock, [this] { return !started || startDone; });
        events = std::move(eventThread);
      }
      if (events.joinable()) events.join();
      std::function<void(bool)> cut;
      std::vector<std::function<void()>> waiting;
      {
        std::lock_guard lock(mutex);
        cut = std::move(seekDone);
        seekDone = nullptr;
        waiting.swap(whenLoaded);
      }
      if (cut) dispatch::main()->async([cut] { cut(false); });
      for (auto& done : waiting) dispatch::global()->async(std::move(done));
    }

    // ---- on a thread of the pool: the core is made and asked for the stream

    void start() {
      {
        std::lock_guard lock(mutex);
        if (closing) {
          startDone = true;
          startWake.notify_all();
          return;
        }
      }
      mpv_handle* handle = makeCore();
      std::thread events;
      if (!handle) {
        finishLoading(playbackError("The media engine could not start"));
      } else {
        bool closed;
        {
          std::lock_guard lock(mutex);
          closed = closing;
          if (!closed) mpv = handle;
        }
        std::thread reader;
        if (!closed) {
          // The stream is asked for first: everything else happens while
          // mpv fetches it, and the playlists are read on a thread of their
          // own, so the event thread answers mpv's events (the picture's
          // size among them) at once.
          const char* args[] = {"loadfile", url.c_str(), nullptr};
          mpv_command_async(handle, 0, args);
          if (isPlaylistAddress(url)) {
            {
              std::lock_guard lock(mutex);
              playlistsPending = true;
            }
            reader = std::thread([this] { readPlaylistsBeside(); });
          }
        }
        if (render) renderThread = std::thread([this] { renderLoop(); });
        events = std::thread([self = shared_from_this(), handle, closed, reader = std::move(reader)]() mutable {
          self->run(handle, closed, reader);
        });
      }
      std::lock_guard lock(mutex);
      eventThread = std::move(events);
      startDone = true;
      startWake.notify_all();
    }

    // ---- the event thread

    void run(mpv_handle* handle, bool closed, std::thread& reader) {
      if (!closed) {
        observe(handle);
        eventLoop(handle);
      }
      if (reader.joinable()) reader.join();
      stopRendering();
      if (render) mpv_render_context_free(render);
      render = nullptr;
      {
        std::lock_guard lock(mutex);
        mpv = nullptr;
      }
      mpv_terminate_destroy(handle);
    }

    mpv_handle* makeCore() {
      // When a core ends, libmpv hands FFmpeg's log back to its default
      // printer, which writes to the terminal while other cores still play:
      // the terminal shows the app, never FFmpeg's chatter.
      av_log_set_level(AV_LOG_QUIET);
      mpv_handle* handle = mpv_create();
      if (!handle) return nullptr;
      // Asked to play already (and not to start elsewhere): the core starts
      // playing as soon as it has the stream, as libmpv does by itself,
      // rather than loading paused and being told to play afterwards.
      bool playAtOnce;
      {
        std::lock_guard lock(mutex);
        playAtOnce = rate > 0 && !seekBeforeLoad;
        coreRate = playAtOnce ? 1 : 0;
      }
      for (const auto& [name, value] : mpvCoreOptions(audioOutput, playAtOnce)) {
        mpv_set_option_string(handle, name.c_str(), value.c_str());
      }
      if (mpv_initialize(handle) < 0) {
        mpv_terminate_destroy(handle);
        return nullptr;
      }
      mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      if (mpv_render_context_create(&render, handle, params) >= 0) {
        mpv_render_context_set_update_callback(render, &Core::renderUpdate, this);
      } else {
        render = nullptr;
      }
      return handle;
    }

    // Each observed property is told once at once, so observing after the
    // load was asked for misses nothing.
    void observe(mpv_handle* handle) {
      // LUMIDOR_MPV_LOG=warn (or info, v, debug) copies mpv's own log to standard error.
      if (const char* level = std::getenv("LUMIDOR_MPV_LOG"); level && *level) mpv_request_log_messages(handle, level);
      mpv_observe_property(handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
      mpv_observe_property(handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
      mpv_observe_property(handle, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
      mpv_observe_property(handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
      mpv_observe_property(handle, kWidth, "dwidth", MPV_FORMAT_INT64);
      mpv_observe_property(handle, kHeight, "dheight", MPV_FORMAT_INT64);
      mpv_observe_property(handle, kAudioId, "aid", MPV_FORMAT_INT64);
      mpv_observe_property(handle, kSubtitleId, "sid", MPV_FORMAT_INT64);
      mpv_observe_property(handle, kVideoBitrate, "video-bitrate", MPV_FORMAT_DOUBLE);
    }

    // ---- the playlists' reader

    void readPlaylistsBeside() {
      Playlists playlists = readPlaylists(url, [this] {
        std::lock_guard lock(mutex);
        return closing;
      });
      {
        std::lock_guard lock(mutex);
        audio = std::move(playlists.audio);
        subtitles = std::move(playlists.subtitles);
        subtitleURIs = std::move(playlists.subtitleURIs);
        subtitleIds.assign(subtitleURIs.size(), 0);
        state.live = playlists.live;
        if (state.live) state.duration = 0;
        targetDuration = playlists.targetDuration;
        if (playlists.status == 403 || playlists.status == 404 || playlists.status == 410) {
          loadError = playbackError("The server answered " + std::to_string(playlists.status));
        }
        playlistsPending = false;
      }
      settleLoading();
    }

    void eventLoop(mpv_handle* handle) {
      for (;;) {
        {
          std::lock_guard lock(mutex);
          if (closing) return;
        }
        mpv_event* event = mpv_wait_event(handle, -1);
        switch (event->event_id) {
          case MPV_EVENT_SHUTDOWN:
            return;
          case MPV_EVENT_FILE_LOADED:
            fileLoaded(handle);
            break;
          case MPV_EVENT_END_FILE: {
            auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR || end->reason == MPV_END_FILE_REASON_EOF) {
              std::string reason = end->reason == MPV_END_FILE_REASON_ERROR ? mpv_error_string(end->error)
                                                                             : "The stream ended early";
              base::ErrorPtr error;
              {
                std::lock_guard lock(mutex);
                if (playlistsPending) {
                  // The playlists may tell why (an expired signature): told once they are read.
                  if (!endedEarly) endedEarly = std::move(reason);
                  break;
                }
                error = loadError;
              }
              failed(error ? error : playbackError(reason));
            }
            break;
          }
          case MPV_EVENT_VIDEO_RECONFIG:
            videoReconfigured(handle);
            break;
          case MPV_EVENT_PLAYBACK_RESTART:
            playbackRestarted();
            break;
          case MPV_EVENT_COMMAND_REPLY:
            commandReplied(event);
            break;
          case MPV_EVENT_PROPERTY_CHANGE:
            propertyChanged(event);
            break;
          case MPV_EVENT_LOG_MESSAGE: {
            auto* message = static_cast<mpv_event_log_message*>(event->data);
            std::fprintf(stderr, "mpv [%s] %s", message->prefix, message->text);
            break;
          }
          default:
            break;
        }
      }
    }

    void fileLoaded(mpv_handle* handle) {
      // Audio tracks as mpv found them in the stream, named by the playlist
      // where it names them.
      std::vector<EngineTrack> found;
      mpv_node list;
      if (mpv_get_property(handle, "track-list", MPV_FORMAT_NODE, &list) >= 0) {
        if (list.format == MPV_FORMAT_NODE_ARRAY) {
          for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node& entry = list.u.list->values[i];
            if (entry.format != MPV_FORMAT_NODE_MAP) continue;
            EngineTrack track;
            bool isAudio = false;
            bool external = false;
            for (int k = 0; k < entry.u.list->num; ++k) {
              const char* key = entry.u.list->keys[k];
              const mpv_node& value = entry.u.list->values[k];
              if (!std::strcmp(key, "type") && value.format == MPV_FORMAT_STRING) {
                isAudio = !std::strcmp(value.u.string, "audio");
              } else if (!std::strcmp(key, "lang") && value.format == MPV_FORMAT_STRING) {
                track.language = value.u.string;
              } else if (!std::strcmp(key, "title") && value.format == MPV_FORMAT_STRING) {
                track.name = value.u.string;
              } else if (!std::strcmp(key, "default") && value.format == MPV_FORMAT_FLAG) {
                track.isDefault = value.u.flag != 0;
              } else if (!std::strcmp(key, "external") && value.format == MPV_FORMAT_FLAG) {
                external = value.u.flag != 0;
              }
            }
            if (!isAudio || external) continue;
            track.mediaType = AVMediaTypeAudio;
            found.push_back(std::move(track));
          }
        }
        mpv_free_node_contents(&list);
      }
      LoadedFile file;
      file.audio = std::move(found);
      file.hasLength = mpv_get_property(handle, "duration", MPV_FORMAT_DOUBLE, &file.length) >= 0;
      {
        std::lock_guard lock(mutex);
        fileReady = std::move(file);
      }
      settleLoading();
    }

    // Ends loading once mpv loaded the stream (or gave up on it) and the
    // playlists were read, whichever came last; from the event thread or
    // the playlists' reader.
    void settleLoading() {
      std::vector<std::function<void()>> done;
      std::optional<std::string> ended;
      base::ErrorPtr error;
      {
        std::lock_guard lock(mutex);
        if (playlistsPending) return;
        if (fileReady) {
          LoadedFile file = std::move(*fileReady);
          fileReady.reset();
          if (state.load == EngineState::Load::loading) loadedLocked(std::move(file), done);
        }
        ended = std::move(endedEarly);
        endedEarly.reset();
        error = loadError;
      }
      for (auto& d : done) dispatch::global()->async(std::move(d));
      if (ended) failed(error ? error : playbackError(*ended));
    }

    void loadedLocked(LoadedFile file, std::vector<std::function<void()>>& done) {
      std::vector<EngineTrack>& found = file.audio;
      if (audio.size() == found.size()) {
        for (std::size_t i = 0; i < found.size(); ++i) {
          if (!audio[i].language) audio[i].language = found[i].language;
        }
      } else {
        for (auto& track : found) {
          if (track.name.empty()) track.name = track.language.value_or("");
        }
        audio = std::move(found);
      }
      if (file.hasLength && !state.live) {
        state.duration = file.length;
      } else if (!isPlaylistAddress(url)) {
        state.live = true;  // nothing tells its length
      }
      state.load = EngineState::Load::loaded;
      state.loadedAt = base::Clock::currentDate();
      state.mediaRequests = 1;
      // A core started as asked is not told again: that would only give it
      // work while its first picture is on its way.
      if ((rate > 0 ? rate : 0) != coreRate) {
        applyRateLocked();
      } else {
        userPaused = !(rate > 0);
      }
      if (audioBeforeLoad) {
        std::int64_t id = static_cast<std::int64_t>(*audioBeforeLoad) + 1;
        mpv_set_property_async(mpv, 0, "aid", MPV_FORMAT_INT64, &id);
        audioBeforeLoad.reset();
      }
      if (subtitleBeforeLoad) {
        applySubtitleLocked(*subtitleBeforeLoad);
        subtitleBeforeLoad.reset();
      }
      if (seekBeforeLoad) {
        issueSeekLocked(seekBeforeLoad->first, seekBeforeLoad->second);
        seekBeforeLoad.reset();
      }
      done.swap(whenLoaded);
      notifyLocked();
    }

    void finishLoading(base::ErrorPtr error) {
      std::vector<std::function<void()>> done;
      std::function<void(bool)> cut;
      {
        std::lock_guard lock(mutex);
        state.load = EngineState::Load::failed;
        state.error = std::move(error);
        done.swap(whenLoaded);
        cut = std::move(seekDone);
        seekDone = nullptr;
        seekBeforeLoad.reset();
        notifyLocked();
      }
      if (cut) dispatch::main()->async([cut] { cut(false); });
      for (auto& d : done) dispatch::global()->async(std::move(d));
    }

    void failed(base::ErrorPtr error) {
      bool loading;
      std::function<void(bool)> cut;
      {
        std::lock_guard lock(mutex);
        loading = state.load == EngineState::Load::loading;
        if (!loading) {
          if (state.error) return;  // the first failure is the one told
          state.error = error;
          state.failedAfterLoading = true;
          state.buffering = false;
          cut = std::move(seekDone);
          seekDone = nullptr;
          notifyLocked();
        }
      }
      if (cut) dispatch::main()->async([cut] { cut(false); });
      if (loading) finishLoading(std::move(error));
    }

    void playbackRestarted() {
      std::function<void(bool)> done;
      {
        std::lock_guard lock(mutex);
        done = std::move(seekDone);
        seekDone = nullptr;
        notifyLocked();
      }
      if (done) dispatch::main()->async([done] { done(true); });
    }

    void commandReplied(mpv_event* event) {
      if (event->reply_userdata < kSeekReplyBase || event->error >= 0) return;
      std::function<void(bool)> done;
      {
        std::lock_guard lock(mutex);
        if (event->reply_userdata - kSeekReplyBase != seekGeneration) return;
        done = std::move(seekDone);
        seekDone = nullptr;
      }
      if (done) dispatch::main()->async([done] { done(false); });
    }

    void propertyChanged(mpv_event* event) {
      auto* property = static_cast<mpv_event_property*>(event->data);
      const bool none = property->format == MPV_FORMAT_NONE;
      auto asDouble = [&] { return none ? 0.0 : *static_cast<double*>(property->data); };
      auto asFlag = [&] { return !none && *static_cast<int*>(property->data) != 0; };
      auto asInt = [&] { return none ? std::int64_t{0} : *static_cast<std::int64_t*>(property->data); };
      std::lock_guard lock(mutex);
      switch (event->reply_userdata) {
        case kTimePos: {
          if (none) return;
          state.position = asDouble();
          if (targetDuration > 0) {
            auto played = static_cast<std::int64_t>(state.position / targetDuration) + 1;
            state.mediaRequests = std::max(state.mediaRequests, played);
          }
          return;  // too frequent to tell the main thread each time
        }
        case kDuration:
          if (!state.live && !playlistsPending && !none) state.duration = asDouble();
          return;
        case kPausedForCache: {
          bool buffering = asFlag();
          if (buffering == state.buffering) return;
          state.buffering = buffering;
          if (buffering && state.load == EngineState::Load::loaded && !userPaused) ++state.stalls;
          break;
        }
        case kEofReached: {
          bool ended = asFlag() && !state.live;
          if (ended == state.ended) return;
          state.ended = ended;
          break;
        }
        case kWidth:
        case kHeight:
          (event->reply_userdata == kWidth ? state.videoSize.width : state.videoSize.height) =
              static_cast<double>(asInt());
          if (state.videoSize.width > 0 && state.videoSize.height > 0) redrawIfMissed();
          break;
        case kSubtitleId: {
          std::int64_t id = asInt();
          if (id > 0 && subtitleWanted && *subtitleWanted < subtitleIds.size()) subtitleIds[*subtitleWanted] = id;
          state.subtitleTrack = id > 0 ? subtitleWanted : std::nullopt;
          break;
        }
        case kAudioId: {
          std::int64_t id = asInt();
          state.audioTrack = id > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(id - 1)) : std::nullopt;
          break;
        }
        case kVideoBitrate:
          if (!none) state.bitrate = asDouble();
          return;
        default:
          return;
      }
      notifyLocked();
    }

    // Tells the listener on the main queue, once for changes that come together.
    void notifyLocked() {
      if (notifyPosted || closing) return;
      notifyPosted = true;
      std::weak_ptr<Core> weak = weak_from_this();
      dispatch::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::function<void()> tell;
        {
          std::lock_guard lock(self->mutex);
          self->notifyPosted = false;
          tell = self->listener;
        }
        if (tell) tell();
      });
    }

    // The first picture is drawn only once its size is known: read here at
    // once rather than waiting for the observed sizes, which come later.
    void videoReconfigured(mpv_handle* handle) {
      std::int64_t width = 0;
      std::int64_t height = 0;
      if (mpv_get_property(handle, "dwidth", MPV_FORMAT_INT64, &width) < 0 ||
          mpv_get_property(handle, "dheight", MPV_FORMAT_INT64, &height) < 0) {
        return;
      }
      std::lock_guard lock(mutex);
      if (state.videoSize.width == static_cast<double>(width) && state.videoSize.height == static_cast<double>(height)) {
        return;
      }
      state.videoSize.width = static_cast<double>(width);
      state.videoSize.height = static_cast<double>(height);
      if (width > 0 && height > 0) redrawIfMissed();
      notifyLocked();
    }

    // ---- the render thread

    static void renderUpdate(void* context) {
      auto* self = static_cast<Core*>(context);
      {
        std::lock_guard lock(self->renderMutex);
        self->frameWanted = true;
      }
      self->renderWake.notify_one();
    }

    void redrawIfMissed() {
      {
        std::lock_guard lock(renderMutex);
        if (!frameMissed) return;
        frameMissed = false;
        redrawWanted = true;
      }
      renderWake.notify_one();
    }

    void stopRendering() {
      {
        std::lock_guard lock(renderMutex);
        renderStop = true;
      }
      renderWake.notify_one();
      if (renderThread.joinable()) renderThread.join();
    }

    void renderLoop() {
      for (;;) {
        bool redraw = false;
        {
          std::unique_lock lock(renderMutex);
          renderWake.wait(lock, [this] { return frameWanted || redrawWanted || renderStop; });
          if (renderStop) return;
          frameWanted = false;
          redraw = redrawWanted;
          redrawWanted = false;
        }
        if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME) && !redraw) continue;
        int width;
        int height;
        bool sized;
        {
          std::lock_guard lock(mutex);
          width = static_cast<int>(state.videoSize.width);
          height = static_cast<int>(state.videoSize.height);
          sized = width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
          if (!sized) {
            // Marked while the size cannot change, so its arrival sees the mark.
            std::lock_guard renderLock(renderMutex);
            frameMissed = true;
          }
        }
        if (!sized) {
          // No size known yet: this one is drawn again once the size is.
          int size[2] = {1, 1};
          std::uint8_t pixel[64];
          std::size_t stride = 64;
          mpv_render_param skip[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, pixel},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
          mpv_render_context_render(render, skip);
          continue;
        }
        auto picture = std::make_shared<VideoFrame>();
        picture->width = width;
        picture->height = height;
        picture->stride = (width * 4 + 63) / 64 * 64;
        picture->pixels.resize(static_cast<std::size_t>(picture->stride) * static_cast<std::size_t>(height));
        int size[2] = {width, height};
        std::size_t stride = static_cast<std::size_t>(picture->stride);
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, picture->pixels.data()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_render(render, params) < 0) continue;
        bool first = false;
        {
          std::lock_guard lock(frameMutex);
          picture->serial = frame ? frame->serial + 1 : 1;
          first = !frame;
          frame = std::move(picture);
        }
        std::lock_guard lock(mutex);
        if (first) {
          state.firstFrameAt = base::Clock::currentDate();
          notifyLocked();
        }
      }
    }
  };

  std::shared_ptr<Core> core_;
};

EngineSessionPtr makeMpvSession(const net::URL& url, const std::string& audioOutput) {
  return std::make_shared<MpvSession>(url.absoluteString(), audioOutput);
}

}  // namespace platform::media
