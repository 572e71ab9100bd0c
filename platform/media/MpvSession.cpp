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
#include <malloc.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Exit.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MpvEngine.h"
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

// The address without its query: what a log line may name (a signed
// address carries its signature there).
std::string withoutQuery(const std::string& address) {
  const std::size_t at = address.find_first_of("?#");
  return at == std::string::npos ? address : address.substr(0, at);
}

std::string lowered(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int portOf(const net::URL& url) {
  if (url.port()) return *url.port();
  return lowered(url.scheme()) == "https" ? 443 : 80;
}

// Whether an address a playlist names may reach the engine: http or https
// at the stream's own origin (scheme, host and port), nothing else.
bool fromStreamOrigin(const std::string& address, const std::string& stream) {
  auto candidate = net::URL::parse(address);
  auto origin = net::URL::parse(stream);
  if (!candidate || !origin) return false;
  const std::string scheme = lowered(candidate->scheme());
  if (scheme != "http" && scheme != "https") return false;
  return scheme == lowered(origin->scheme()) && lowered(candidate->host()) == lowered(origin->host()) &&
         portOf(*candidate) == portOf(*origin);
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
        const std::string address = resolve(uri, url);
        if (!fromStreamOrigin(address, url)) {
          base::SystemLog::write("Subtitle rendition refused, not at the stream's origin: " + withoutQuery(address));
          continue;
        }
        track.mediaType = AVMediaTypeSubtitle;
        result.subtitles.push_back(std::move(track));
        result.subtitleURIs.push_back(address);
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

// ---- subtitles: WebVTT cue files of a subtitle rendition

// The transport stream's clock wraps at 2^33 ticks of 90 kHz.
constexpr double kClockWrap = 8589934592.0 / 90000.0;
// Cues kept of a live rendition: about a minute of one-second segments.
constexpr std::size_t kMaxCues = 64;

struct Cue {
  double start = 0;  // on the stream's clock, seconds (modulo kClockWrap)
  double end = 0;
  std::string text;
};

// hh:mm:ss.mmm or mm:ss.mmm; negative when it is neither.
double cueTime(const std::string& text) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  std::size_t at = 0;
  double seconds = -1;
  while (at < text.size() && count < 3) {
    std::size_t end = text.find(':', at);
    if (end == std::string::npos) {
      seconds = std::atof(text.c_str() + at);
      break;
    }
    parts[count++] = std::atoi(text.c_str() + at);
    at = end + 1;
  }
  if (seconds < 0 || count == 0) return -1;
  return count == 2 ? parts[0] * 3600.0 + parts[1] * 60.0 + seconds : parts[0] * 60.0 + seconds;
}

double onClock(double seconds) { return std::fmod(std::fmod(seconds, kClockWrap) + kClockWrap, kClockWrap); }

// The cues of one WebVTT file, their times put on the stream's clock by its
// X-TIMESTAMP-MAP (none: the cue times are the clock's own).
std::vector<Cue> parseCueFile(const std::string& text) {
  std::vector<Cue> cues;
  const auto lines = linesOf(text);
  if (lines.empty() || lines[0].rfind("WEBVTT", 0) != 0) return cues;
  double offset = 0;
  for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
    if (lines[i].rfind("X-TIMESTAMP-MAP=", 0) != 0) continue;
    const std::string map = lines[i].substr(16);
    const std::string mpegts = attribute("X:" + map, "MPEGTS");
    const std::string local = attribute("X:" + map, "LOCAL");
    if (!mpegts.empty()) offset = std::atof(mpegts.c_str()) / 90000.0 - std::max(0.0, cueTime(local));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t arrow = lines[i].find("-->");
    if (arrow == std::string::npos) continue;
    std::string from = lines[i].substr(0, arrow);
    std::string to = lines[i].substr(arrow + 3);
    from.erase(0, from.find_first_not_of(' '));
    to.erase(0, to.find_first_not_of(' '));
    to = to.substr(0, to.find(' '));  // cue settings follow
    const double start = cueTime(from);
    const double end = cueTime(to);
    if (start < 0 || end <= start) continue;
    Cue cue;
    cue.start = onClock(start + offset);
    cue.end = cue.start + (end - start);
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
      if (!cue.text.empty()) cue.text += "\n";
      cue.text += lines[i];
    }
    cues.push_back(std::move(cue));
  }
  return cues;
}

// The text of the cue showing at `clock` (seconds on the stream's clock).
std::string cueAt(const std::vector<Cue>& cues, double clock) {
  const double now = onClock(clock);
  for (const auto& cue : cues) {
    const double into = onClock(now - cue.start);
    if (into < cue.end - cue.start) return cue.text;
  }
  return {};
}

// The text as an ASS event line for mpv's overlay: bottom centre, the
// characters ASS would read as markup escaped.
std::string assEvent(const std::string& text) {
  std::string out = "{\\an2}";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "\\N";
    } else if (c == '{' || c == '}' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '<') {
      // WebVTT's own tags (<i>, <c.x>) are dropped, their text kept.
      const std::size_t close = text.find('>', i);
      if (close == std::string::npos) break;
      i = close;
    } else {
      out += c;
    }
  }
  return out;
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
  kDemuxerStart,
  kVideoBitrate,
  kFrameDrops,
  kDecoderFrameDrops,
};

// How often the event thread looks at a playing stream when mpv is quiet, seconds.
constexpr double kWatchInterval = 0.25;
// A stream asked to play that has shown nothing yet since it was opened
// gets this many times the stall time: its first picture takes longer.
constexpr double kFirstPictureAllowance = 3;

// The allocator's arenas the process may have. glibc gives threads arenas
// of their own (up to eight a core); each core's threads (mpv's decoders,
// demuxer, output, ours) come and go with every zap, and what they leave
// allocated pins their arena's pages: 60 zaps kept 170 MB more. Two arenas
// keep 60 zaps within a few tens of MB, at no cost a player can see.
constexpr int kMallocArenas = 2;
// Blocks this large or larger are mapped on their own and unmapped when
// freed. glibc raises that bound each time such a block is freed (up to
// 32 MB), after which a core's large buffers come from the arenas and leave
// them full of holes that outlive the core: 60 zaps kept 25 to 40 MB. Its
// first bound, fixed, keeps them within a few MB.
constexpr int kMallocMmapThreshold = 128 * 1024;

// A dropped core's teardown waits while another core is on its way to its
// first picture (Core::waitForStarts): a start asked for within the grace
// after the drop counts (the next channel of a zap, the ad after its film
// stops); past the bound the teardown goes ahead anyway.
constexpr auto kStartGrace = std::chrono::milliseconds(50);
constexpr auto kStartWaitBound = std::chrono::seconds(2);

// Reply ids of asynchronous commands: a seek carries its generation.
constexpr std::uint64_t kSeekReplyBase = 1ULL << 32;

std::atomic<std::size_t>& coresAlive() {
  static std::atomic<std::size_t> count{0};
  return count;
}

std::atomic<std::size_t>& coresRunning() {
  static std::atomic<std::size_t> count{0};
  return count;
}

}  // namespace

std::size_t mpvCoresAlive() { return coresAlive().load(); }
std::size_t mpvCoresRunning() { return coresRunning().load(); }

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
          // What a session holds of its stream: a few seconds ahead (up to
          // 32 MB), little behind (the player never seeks back within it).
          // mpv lends the back buffer what the forward one leaves unused: a
          // live stream, never more than a few seconds ahead, kept every
          // packet it played until the two together held 36 MB (an idle live
          // player grew by the stream's rate for ten minutes). Not lent, what
          // is behind stays within its own bound.
          {"demuxer-max-bytes", "32MiB"},
          {"demuxer-max-back-bytes", "4MiB"},
          {"demuxer-donate-buffer", "no"},
          {"network-timeout", "10"}};
}

using Steady = std::chrono::steady_clock;

// The picture buffers of one session: drawn into, handed out as frames, and
// taken back when the last holder lets go, so playing allocates no picture
// per frame (at 1080p each is 8 MB, and a fresh one is zero-filled too).
// Frames outlive the pool: one let go after it is gone is simply freed.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  // The recent pictures, one drawn, one with the window: more are freed.
  static constexpr std::size_t kKept = RecentFrames::kKept + 2;

  std::unique_ptr<VideoFrame> take(int width, int height, int stride) {
    std::unique_ptr<VideoFrame> frame;
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        frame = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (!frame) frame = std::make_unique<VideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->stride = stride;
    frame->pixels.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    return frame;
  }

  VideoFramePtr share(std::unique_ptr<VideoFrame> frame) {
    std::weak_ptr<FramePool> weak = weak_from_this();
    return VideoFramePtr(frame.release(), [weak](const VideoFrame* released) {
      std::unique_ptr<VideoFrame> owned(const_cast<VideoFrame*>(released));
      if (auto pool = weak.lock()) pool->giveBack(std::move(owned));
    });
  }

  void giveBack(std::unique_ptr<VideoFrame> frame) {
    std::lock_guard lock(mutex_);
    if (free_.size() < kKept) free_.push_back(std::move(frame));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<VideoFrame>> free_;
};

double secondsBetween(Steady::time_point from, Steady::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

class MpvSession final : public EngineSession {
 public:
  MpvSession(std::string url, std::string audioOutput, const EngineOptions& options)
      : core_(std::make_shared<Core>(std::move(url), std::move(audioOutput), options)) {
    Core::enlist(core_);
  }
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
    return core_->frames.latest();
  }
  VideoFramePtr frameAfter(std::uint64_t serial) const override {
    std::lock_guard lock(core_->frameMutex);
    return core_->frames.after(serial);
  }

 private:
  struct Core : std::enable_shared_from_this<Core> {
    Core(std::string url, std::string audioOutput, const EngineOptions& options)
        : url(std::move(url)), audioOutput(std::move(audioOutput)), options(options) {
      ++coresAlive();
    }
    ~Core() { --coresAlive(); }

    // Every session's core, for the exit (which closes those still open),
    // and the cores on their way to their first picture, for the teardowns
    // that wait for them. Taken after a core's own mutex, never before.
    struct Cores {
      std::mutex mutex;
      std::condition_variable changed;  // a start ended, or the exit began
      std::vector<std::weak_ptr<Core>> all;
      std::size_t starting = 0;
      bool finishing = false;
    };
    static Cores& cores() {
      static auto* cores = new Cores;
      return *cores;
    }

    static void enlist(const std::shared_ptr<Core>& core) {
      static std::once_flag hook;
      // An app that quits with a player open never drops its session: the
      // exit closes it, so its threads are joined and its core destroyed
      // before the process ends (bounded by the exit's own wait).
      std::call_once(hook, [] { dispatch::beforeFinishingWorkers([] { closeAll(); }); });
      auto& registry = cores();
      std::lock_guard lock(registry.mutex);
      std::erase_if(registry.all, [](const std::weak_ptr<Core>& weak) { return weak.expired(); });
      registry.all.push_back(core);
    }

    static void closeAll() {
      std::vector<std::shared_ptr<Core>> open;
      {
        auto& registry = cores();
        std::lock_guard lock(registry.mutex);
        registry.finishing = true;
        for (const auto& weak : registry.all) {
          if (auto core = weak.lock()) open.push_back(std::move(core));
        }
      }
      cores().changed.notify_all();
      for (const auto& core : open) close(core);
    }

    // Counted from the load until the first picture, a failure or the close.
    bool countedStarting = false;  // under cores().mutex

    void beginStarting() {
      auto& registry = cores();
      std::lock_guard lock(registry.mutex);
      if (countedStarting) return;
      countedStarting = true;
      ++registry.starting;
    }

    void endStarting() {
      auto& registry = cores();
      {
        std::lock_guard lock(registry.mutex);
        if (!countedStarting) return;
        countedStarting = false;
        --registry.starting;
      }
      registry.changed.notify_all();
    }

    // Destroying a core and giving its memory back hold the allocator's
    // arenas while another core's threads allocate in them: done beside a
    // start, they slowed an ad's first picture after its film by a fifth. A
    // dropped core (stopped at once, idle meanwhile) is torn down once no
    // start is under way, counting one asked for just after the drop; at
    // the exit, at once.
    static void waitForStarts(Steady::time_point dropped) {
      auto& registry = cores();
      std::unique_lock lock(registry.mutex);
      registry.changed.wait_until(lock, dropped + kStartGrace, [&] { return registry.finishing; });
      registry.changed.wait_until(lock, dropped + kStartWaitBound,
                                  [&] { return registry.finishing || registry.starting == 0; });
    }

    const std::string url;
    const std::string audioOutput;
    const EngineOptions options;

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
    Steady::time_point closedAt;
    mpv_handle* mpv = nullptr;  // published once made, under the mutex
    double rate = 0;
    double coreRate = 0;  // the rate the core was started at: 0 paused, else playing at 1
    bool userPaused = true;
    // The seek under way: its generation, completion and whether mpv took it.
    std::uint64_t seekGeneration = 0;
    // Whether mpv took the seek of `seekGeneration` (its command replied):
    // a restart before that one is the end of an earlier start or seek, not
    // of this seek, and leaves it waiting.
    bool seekTaken = false;
    std::function<void(bool)> seekDone;
    std::optional<std::pair<double, bool>> seekBeforeLoad;
    std::optional<std::size_t> audioBeforeLoad;
    std::optional<std::optional<std::size_t>> subtitleBeforeLoad;
    std::optional<std::size_t> subtitleWanted;
    // The chosen rendition's reader (started at the first choice, joined at
    // teardown) and the cues it read, by segment.
    std::thread subtitleThread;
    std::condition_variable subtitleWake;
    bool subtitlesStop = false;
    std::uint64_t subtitleGeneration = 0;
    std::map<long long, std::vector<Cue>> cueSegments;
    double demuxerStart = 0;  // the file's first time on the stream's clock
    // mpv's drop counts of the file open now, as last told.
    std::int64_t reportedFrameDrops = 0;
    std::int64_t reportedDecoderFrameDrops = 0;

    // The watch over a stream asked to play (the event thread looks every
    // kWatchInterval): when its position last moved, whether it stands
    // still for too long (a stall of ours, beside mpv's paused-for-cache),
    // and the next time the same stream is opened again.
    Steady::time_point lastProgress = Steady::now();
    bool progressedSinceOpen = false;
    bool cacheBuffering = false;
    bool watchStalled = false;
    int retries = 0;
    std::optional<Steady::time_point> nextRetry;
    // A live stream opened again counts its time from zero: its position
    // goes on from where it stood.
    bool rebasePending = false;
    double positionOffset = 0;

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
    RecentFrames frames;
    std::shared_ptr<FramePool> framePool = std::make_shared<FramePool>();
    std::unique_ptr<VideoFrame> drawing;  // the render thread's buffer, kept when a drawing failed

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
      beginStarting();
      state.load = EngineState::Load::loading;
      state.loadStarted = base::Clock::currentDate();
      // A waiting thread of the pool makes the core: a thread made now would
      // wait for its first turn on a busy machine, and the event thread's
      // own wait falls while mpv fetches the stream.
      dispatch::global()->async([self = shared_from_this()] { self->start(); });
    }

    void setRate(double value) {
      std::lock_guard lock(mutex);
      // The watch counts from the moment the stream is asked to play.
      if (value > 0 && !(rate > 0)) lastProgress = Steady::now();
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
        seekTaken = false;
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
      seekTaken = false;
      state.ended = false;
      lastProgress = Steady::now();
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

    // A chosen rendition's cues are read by a thread of the session's own
    // and shown by mpv over the picture (its overlay, drawn into each frame
    // the renderer gives), a live one as its cue files come.
    void applySubtitleLocked(std::optional<std::size_t> index) {
      subtitleWanted = index && *index < subtitleURIs.size() ? index : std::nullopt;
      ++subtitleGeneration;
      cueSegments.clear();
      showCueLocked({});
      state.subtitleTrack = subtitleWanted;
      if (subtitleWanted && !subtitleThread.joinable() && !subtitlesStop) {
        subtitleThread = std::thread([this] { readSubtitles(); });
      }
      subtitleWake.notify_all();
      notifyLocked();
    }

    void showCueLocked(const std::string& text) {
      if (text == state.subtitleText || !mpv) return;
      state.subtitleText = text;
      if (text.empty()) {
        const char* args[] = {"osd-overlay", "1", "none", "", nullptr};
        mpv_command_async(mpv, 0, args);
      } else {
        const std::string event = assEvent(text);
        const char* args[] = {"osd-overlay", "1", "ass-events", event.c_str(), "0", "720", nullptr};
        mpv_command_async(mpv, 0, args);
      }
      notifyLocked();
    }

    // The cue of the stream's clock now (the file's position and its start).
    void showCurrentCueLocked(double reported) {
      if (!subtitleWanted) return;
      std::string text;
      const double clock = reported + demuxerStart;
      for (const auto& [sequence, cues] : cueSegments) {
        text = cueAt(cues, clock);
        if (!text.empty()) break;
      }
      showCueLocked(text);
    }

    void readSubtitles() {
      TextFetcher fetcher([this] {
        std::lock_guard lock(mutex);
        return closing || subtitlesStop;
      });
      std::uint64_t generation = 0;
      std::string playlistURL;
      struct Segment {
        long long sequence;
        std::string uri;
        double start;  // from the rendition's first segment, seconds
        double length;
      };
      std::vector<Segment> segments;
      bool ended = false;
      double target = 1;
      for (;;) {
        double position = 0;
        {
          std::unique_lock lock(mutex);
          subtitleWake.wait(lock, [&] { return closing || subtitlesStop || subtitleWanted; });
          if (closing || subtitlesStop) return;
          if (generation != subtitleGeneration) {
            generation = subtitleGeneration;
            playlistURL = subtitleURIs[*subtitleWanted];
            segments.clear();
            ended = false;
          }
          position = state.position;
        }
        if (!ended || segments.empty()) {
          long status = 0;
          const std::string text = fetcher.fetch(playlistURL, &status);
          if (status >= 200 && status < 300 && text.rfind("#EXTM3U", 0) == 0) {
            segments.clear();
            long long sequence = 0;
            double start = 0;
            double length = 0;
            for (const auto& line : linesOf(text)) {
              if (line.rfind("#EXT-X-MEDIA-SEQUENCE:", 0) == 0) sequence = std::atoll(line.c_str() + 22);
              else if (line.rfind("#EXT-X-TARGETDURATION:", 0) == 0) target = std::max(0.5, std::atof(line.c_str() + 22));
              else if (line.rfind("#EXTINF:", 0) == 0) length = std::atof(line.c_str() + 8);
              else if (line == "#EXT-X-ENDLIST") ended = true;
              else if (!line.empty() && line[0] != '#') {
                segments.push_back({sequence++, resolve(line, playlistURL), start, length});
                start += length;
              }
            }
          }
        }
        // A live rendition's new cue files; a video on demand's around the position.
        std::vector<const Segment*> wanted;
        for (const auto& segment : segments) {
          if (ended && (segment.start + segment.length < position - 1 || segment.start > position + 6)) continue;
          wanted.push_back(&segment);
        }
        for (const Segment* segment : wanted) {
          {
            std::lock_guard lock(mutex);
            if (generation != subtitleGeneration || closing || subtitlesStop) break;
            if (cueSegments.count(segment->sequence)) continue;
          }
          if (!fromStreamOrigin(segment->uri, url)) {
            base::SystemLog::write("Subtitle cues refused, not at the stream's origin: " + withoutQuery(segment->uri));
            continue;
          }
          long status = 0;
          const std::string text = fetcher.fetch(segment->uri, &status);
          if (status < 200 || status >= 300) continue;
          std::lock_guard lock(mutex);
          if (generation != subtitleGeneration) break;
          cueSegments[segment->sequence] = parseCueFile(text);
          while (cueSegments.size() > kMaxCues) {
            // Live: the oldest go; a video on demand: the farthest from here.
            auto first = cueSegments.begin();
            auto last = std::prev(cueSegments.end());
            const bool dropLast = ended && !first->second.empty() && !last->second.empty() &&
                                  std::fabs(last->second.front().start - position) >
                                      std::fabs(first->second.front().start - position);
            cueSegments.erase(dropLast ? last : first);
          }
        }
        std::unique_lock lock(mutex);
        subtitleWake.wait_for(lock, std::chrono::duration<double>(ended ? 1.0 : target / 2),
                              [&] { return closing || subtitlesStop || generation != subtitleGeneration; });
      }
    }

    static void close(const std::shared_ptr<Core>& core) {
      {
        std::lock_guard lock(core->mutex);
        core->closing = true;
        core->closedAt = Steady::now();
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
      core->endStarting();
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
      if (events.joinable()) {
        events.join();
        --coresRunning();
      }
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
        ++coresRunning();  // until shutDown joins the event thread, which destroys the core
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
      endStarting();
      Steady::time_point dropped;
      {
        std::lock_guard lock(mutex);
        dropped = closedAt;
      }
      waitForStarts(dropped);
      if (reader.joinable()) reader.join();
      std::thread subtitleReader;
      {
        std::lock_guard lock(mutex);
        subtitlesStop = true;
        subtitleReader = std::move(subtitleThread);
      }
      subtitleWake.notify_all();
      if (subtitleReader.joinable()) subtitleReader.join();
      stopRendering();
      if (render) mpv_render_context_free(render);
      render = nullptr;
      {
        std::lock_guard lock(mutex);
        mpv = nullptr;
      }
      mpv_terminate_destroy(handle);
      // The core ended gave FFmpeg's log back to its default printer: quiet
      // (the cores still playing would write their decoders' chatter to the
      // terminal).
      silenceFfmpegLog();
      // What the core's threads freed stays with their allocator's arenas,
      // scattered between what lives on: given back now, or each zap would
      // keep a core's worth of pages.
      malloc_trim(0);
    }

    // FFmpeg's log goes nowhere: the terminal shows the app, never FFmpeg's
    // chatter, and the player's failures come as its own events.
    static void silenceFfmpegLog() {
      av_log_set_level(AV_LOG_QUIET);
      av_log_set_callback([](void*, int, const char*, va_list) {});
    }

    mpv_handle* makeCore() {
      silenceFfmpegLog();
      static std::once_flag arenas;
      std::call_once(arenas, [] {
        mallopt(M_ARENA_MAX, kMallocArenas);
        mallopt(M_MMAP_THRESHOLD, kMallocMmapThreshold);
      });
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
        silenceFfmpegLog();
        return nullptr;
      }
      // The first core of several takes FFmpeg's log into its own, which
      // prints whatever comes to the terminal, all levels, while that core
      // ends and another still plays: FFmpeg's log stays with none of them.
      silenceFfmpegLog();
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
      mpv_observe_property(handle, kDemuxerStart, "demuxer-start-time", MPV_FORMAT_DOUBLE);
      mpv_observe_property(handle, kVideoBitrate, "video-bitrate", MPV_FORMAT_DOUBLE);
      mpv_observe_property(handle, kFrameDrops, "frame-drop-count", MPV_FORMAT_INT64);
      mpv_observe_property(handle, kDecoderFrameDrops, "decoder-frame-drop-count", MPV_FORMAT_INT64);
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
        watch(handle);
        mpv_event* event = mpv_wait_event(handle, kWatchInterval);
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
                if (state.load == EngineState::Load::loaded) {
                  // A stream that played and ended (the origin gone, a
                  // segment that never came): the watch opens it again
                  // until the bound, rather than failing at once or
                  // leaving the last picture up as if it played.
                  stallNowLocked();
                  break;
                }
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
            playbackRestarted(handle);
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
      lastProgress = Steady::now();
      progressedSinceOpen = false;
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
        endStarting();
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
          endStarting();
          cut = std::move(seekDone);
          seekDone = nullptr;
          notifyLocked();
        }
      }
      if (cut) dispatch::main()->async([cut] { cut(false); });
      if (loading) finishLoading(std::move(error));
    }

    void playbackRestarted(mpv_handle* handle) {
      // The position's own change may come after this event: read it now,
      // so whoever hears the seek finish reads the time it landed on.
      double reported = 0;
      const bool known = mpv_get_property(handle, "time-pos", MPV_FORMAT_DOUBLE, &reported) >= 0;
      std::function<void(bool)> done;
      {
        std::lock_guard lock(mutex);
        if (known) positionReportedLocked(reported);
        if (seekTaken) {
          done = std::move(seekDone);
          seekDone = nullptr;
        }
        notifyLocked();
      }
      if (done) dispatch::main()->async([done] { done(true); });
    }

    void commandReplied(mpv_event* event) {
      if (event->reply_userdata < kSeekReplyBase) return;
      std::function<void(bool)> done;
      {
        std::lock_guard lock(mutex);
        if (event->reply_userdata - kSeekReplyBase != seekGeneration) return;
        if (event->error >= 0) {
          seekTaken = true;
          return;
        }
        done = std::move(seekDone);
        seekDone = nullptr;
      }
      if (done) dispatch::main()->async([done] { done(false); });
    }

    // mpv's time-pos, `reported`: the stream's position (a live stream
    // opened again goes on counting from where it stood).
    void positionReportedLocked(double reported) {
      if (rebasePending) {
        positionOffset = state.position - reported;
        rebasePending = false;
      }
      const double position = reported + positionOffset;
      if (std::fabs(position - state.position) > 1e-3) progressed();
      state.position = position;
      showCurrentCueLocked(reported);
      if (targetDuration > 0) {
        auto played = static_cast<std::int64_t>(state.position / targetDuration) + 1;
        state.mediaRequests = std::max(state.mediaRequests, played);
      }
    }

    void propertyChanged(mpv_event* event) {
      auto* property = static_cast<mpv_event_property*>(event->data);
      const bool none = property->format == MPV_FORMAT_NONE;
      auto asDouble = [&] { return none ? 0.0 : *static_cast<double*>(property->data); };
      auto asFlag = [&] { return !none && *static_cast<int*>(property->data) != 0; };
      auto asInt = [&] { return none ? std::int64_t{0} : *static_cast<std::int64_t*>(property->data); };
      std::lock_guard lock(mutex);
      switch (event->reply_userdata) {
        case kTimePos:
          if (!none) positionReportedLocked(asDouble());
          return;  // too frequent to tell the main thread each time
        case kDuration:
          if (!state.live && !playlistsPending && !none) state.duration = asDouble();
          return;
        case kPausedForCache:
          cacheBuffering = asFlag();
          updateBufferingLocked();
          return;
        case kEofReached: {
          // A live stream has no end: its end of file is a stall.
          if (asFlag() && state.live && state.load == EngineState::Load::loaded) stallNowLocked();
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
        case kDemuxerStart:
          demuxerStart = none ? 0 : asDouble();
          return;
        case kAudioId: {
          std::int64_t id = asInt();
          state.audioTrack = id > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(id - 1)) : std::nullopt;
          break;
        }
        case kVideoBitrate:
          if (!none) state.bitrate = asDouble();
          return;
        case kFrameDrops:
          addDropsLocked(asInt(), reportedFrameDrops, state.droppedFrames);
          return;
        case kDecoderFrameDrops:
          addDropsLocked(asInt(), reportedDecoderFrameDrops, state.decoderDroppedFrames);
          return;
        default:
          return;
      }
      notifyLocked();
    }

    // mpv counts drops per file and starts again at 0 when the stream is
    // opened again; the session's count goes on across reopens.
    static void addDropsLocked(std::int64_t reported, std::int64_t& last, std::int64_t& total) {
      total += reported >= last ? reported - last : reported;
      last = reported;
    }

    // ---- the watch over a stream asked to play (event thread)

    bool wantsMediaLocked() const {
      return state.load == EngineState::Load::loaded && !state.error && !closing && rate > 0 && !state.ended;
    }

    // Buffering is mpv's wait for its cache or a stall the watch found; the
    // start of each wait while asked to play is one stall.
    void updateBufferingLocked() {
      const bool buffering = (cacheBuffering || watchStalled) && !state.error;
      if (buffering == state.buffering) return;
      state.buffering = buffering;
      if (buffering && state.load == EngineState::Load::loaded && !userPaused) ++state.stalls;
      notifyLocked();
    }

    void progressed() {
      lastProgress = Steady::now();
      progressedSinceOpen = true;
      if (!watchStalled) return;
      watchStalled = false;
      retries = 0;
      nextRetry.reset();
      updateBufferingLocked();
    }

    double retryPauseLocked() const {
      return std::min(options.retryPauseSeconds * std::pow(2.0, retries), options.maxRetryPauseSeconds);
    }

    // The stream stopped for sure (its end of file, an error): a stall at
    // once, the first attempt again after the first pause.
    void stallNowLocked() {
      if (watchStalled || !wantsMediaLocked()) return;
      watchStalled = true;
      nextRetry = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                      std::chrono::duration<double>(retryPauseLocked()));
      updateBufferingLocked();
    }

    // Opens the same stream again where it stood (a video on demand at its
    // position; a live one at its edge, its position going on).
    void reopenLocked() {
      if (!mpv) return;
      std::string start;
      if (!state.live && state.position > 0) start = "start=" + std::to_string(state.position);
      const char* args[] = {"loadfile", url.c_str(), "replace", start.empty() ? nullptr : start.c_str(), nullptr};
      mpv_command_async(mpv, 0, args);
      ++state.reconnects;
      rebasePending = state.live;
      progressedSinceOpen = false;
      notifyLocked();
    }

    void watch(mpv_handle* handle) {
      std::optional<std::string> lost;
      {
        std::lock_guard lock(mutex);
        const auto now = Steady::now();
        if (!wantsMediaLocked()) {
          // Paused, ended or not yet loaded: nothing is owed, nothing watched.
          lastProgress = now;
          if (watchStalled) {
            watchStalled = false;
            retries = 0;
            nextRetry.reset();
            updateBufferingLocked();
          }
          return;
        }
        const double quiet = secondsBetween(lastProgress, now);
        if (quiet >= options.lostAfterSeconds) {
          char reason[96];
          std::snprintf(reason, sizeof reason, "No media arrived for %.0f seconds", options.lostAfterSeconds);
          lost = reason;
          // Nothing more is fetched for a stream given up.
          const char* stop[] = {"stop", nullptr};
          mpv_command_async(handle, 0, stop);
        } else {
          const double stallAfter =
              options.stallAfterSeconds * (progressedSinceOpen ? 1.0 : kFirstPictureAllowance);
          if (quiet >= stallAfter) stallNowLocked();
          if (watchStalled && nextRetry && now >= *nextRetry) {
            reopenLocked();
            ++retries;
            nextRetry = now + std::chrono::duration_cast<Steady::duration>(
                                  std::chrono::duration<double>(retryPauseLocked()));
          }
        }
      }
      if (lost) failed(playbackError(*lost));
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
        auto picture = drawing ? std::move(drawing) : framePool->take(width, height, (width * 4 + 63) / 64 * 64);
        if (picture->width != width || picture->height != height) {
          picture = framePool->take(width, height, (width * 4 + 63) / 64 * 64);
        }
        int size[2] = {width, height};
        std::size_t stride = static_cast<std::size_t>(picture->stride);
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, picture->pixels.data()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_render(render, params) < 0) {
          drawing = std::move(picture);
          continue;
        }
        bool first = false;
        VideoFramePtr dropped;  // let go outside the lock: its buffer goes back to the pool
        {
          std::lock_guard lock(frameMutex);
          const auto& latest = frames.latest();
          picture->serial = latest ? latest->serial + 1 : 1;
          first = !latest;
          dropped = frames.put(framePool->share(std::move(picture)));
        }
        std::lock_guard lock(mutex);
        if (first) {
          state.firstFrameAt = base::Clock::currentDate();
          endStarting();
          notifyLocked();
        }
      }
    }
  };

  std::shared_ptr<Core> core_;
};

EngineSessionPtr makeMpvSession(const net::URL& url, const std::string& audioOutput, const EngineOptions& options) {
  return std::make_shared<MpvSession>(url.absoluteString(), audioOutput, options);
}

void installMpvEngine() { MediaEngineFactory::shared().setEngine(&makeMpvSession); }

}  // namespace platform::media
