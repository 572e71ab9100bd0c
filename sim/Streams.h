// The simulated middleware's real media: short test streams made with
// ffmpeg on first use and kept in a cache folder (a test pattern with the
// stream's title and a running clock, 320x180, two audio tracks in English
// and Slovenian), served as HLS with a WebVTT subtitle rendition:
//
//   live       /streams/live/{channelId}/index.m3u8: a sliding window by the
//              clock (one-second segments, the media sequence advancing with
//              it); with begin=/end= (yyyy-MM-ddTHH:mm:ss, UTC) the same
//              segments of that window: catch-up (ended) or time-shift (running)
//   recordings /streams/recordings/{id}/index.m3u8, video on demand
//   films      /vod/{contentInfoId}/{mediaId}/film.m3u8 and trailer.m3u8, of the film's length
//   ads        /streams/ads/{adId}/index.m3u8, short clips
//   hd         /streams/hd/{channelId}/index.m3u8: the live channel at
//              1920x1080, unsigned (for benchmarks that need big pictures)
//
// Subtitles are WebVTT segments beside the media segments, each cue file
// with its X-TIMESTAMP-MAP; the loop's joins keep every elementary stream's
// continuity counter going, so a player reads no corrupt packet there.
//
// The address a media resource carries is its origin: a request to it
// signed with an access token answers the signed address and its expiry
// ({"url","expiresAt"}, sim/PlaybackRoutes.cpp): the stream's playlist
// beside it (/streams/live/{channelId}/playlist.m3u8, film-playlist.m3u8)
// with token= and expires= appended, which serves the stream until it
// expires, then 403. Trailers and ads play unsigned at their origin.
#pragma once
#include <chrono>
#include <map>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumidor::sim {

// (PID, shift): what one pass through a loop moves each PID's continuity counter by
// (0...15), from its first segment and its last; the PIDs a transport
// stream carries tables on (PAT 0, PMT 0x1000) too.
using ContinuityShift = std::vector<std::pair<unsigned, unsigned>>;

class Streams {
 public:
  static constexpr int kSegmentSeconds = 1;
  static constexpr int kLoopSegments = 30;  // the generated loop: 30 one-second segments
  static constexpr int kLiveWindow = 8;     // segments in a live playlist

  explicit Streams(std::string cacheDir);
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;

  const std::string& cacheDir() const { return cacheDir_; }

  // How long a signed address plays: the middleware's signature lifetime
  // (sim::setSignatureLifetime, an hour by default), one for every stream.
  void setSignatureLifetime(std::chrono::seconds lifetime);
  std::chrono::seconds signatureLifetime() const;

  // Live playlists stop advancing for `duration` from now (a stalled
  // origin): they answer the window of this moment until then.
  void stallLivePlaylists(std::chrono::milliseconds duration);
  // The live clock's moment for playlists: now, or the stall's start.
  std::chrono::system_clock::time_point livePlaylistTime() const;

  // A signature for the stream at `base` (a path): the query the signed
  // address adds (token= and expires=, in milliseconds since 1970) and
  // when it expires.
  struct Signature {
    std::string query;
    long long expiresAtMs = 0;
  };
  Signature sign(const std::string& base) const;
  std::string signedQuery(const std::string& base) const { return sign(base).query; }
  // Whether a request's expires= and token= let it play `base`:
  // "" when they do, else why not.
  std::string refusal(const std::string& base, const std::string& expires, const std::string& token) const;

  // The pictures of a loop.
  enum class Picture { Small, FullHD };  // 320x180 at 250 kbit/s, 1920x1080 at 4 Mbit/s

  // The folder of the generated loop for `title` (seg000.ts ... seg029.ts),
  // made now when it is not there yet; nullopt when ffmpeg failed.
  std::optional<std::string> loopFolder(const std::string& title, Picture picture = Picture::Small);
  // Segment `sequence` of the stream titled `title`: the loop's segment
  // (sequence mod the loop) with its clock moved on by whole loops, so the
  // timestamps keep growing, and its continuity counters by whole loops, so
  // the join is seamless. Empty when the loop could not be made.
  std::string segment(const std::string& title, std::int64_t sequence, Picture picture = Picture::Small);

 private:
  std::string secret_;
  std::string cacheDir_;
  mutable std::mutex mutex_;
  std::optional<std::chrono::system_clock::time_point> stallStart_;
  std::chrono::system_clock::time_point stallEnd_;
  std::map<std::string, ContinuityShift> continuity_;  // by loop folder
};

ContinuityShift loopContinuityShift(const std::string& firstSegment, const std::string& lastSegment);
// Moves every packet's continuity counter of each PID in `shift` on by
// `times` its shift, in place.
void shiftContinuity(std::string& ts, const ContinuityShift& shift, std::int64_t times);

// Adds `offset` ticks of 90 kHz to every timestamp (PTS, DTS, PCR) of an
// MPEG transport stream's elementary streams, in place, modulo 2^33.
void shiftTransportStreamTime(std::string& ts, std::int64_t offset);

}  // namespace lumidor::sim
