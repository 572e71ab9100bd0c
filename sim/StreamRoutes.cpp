// The media the resources point at (see sim/Streams.h): each stream's
// origin answers a signed request with the signed address, and an unsigned
// one with the master playlist when its signature lets it play; below it
// the media playlist, the subtitle playlist, the segments and the cues.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

#include "sim/ChannelCatalogue.h"
#include "sim/FilmCatalogue.h"
#include "sim/Middleware.h"
#include "sim/Routes.h"
#include "sim/Streams.h"

namespace lumidor::sim {

namespace {

using json = nlohmann::json;

// The live clock's origin: sequence number 0 is this moment (2026-01-01 UTC).
constexpr long long kLiveEpoch = 1767225600;
// Where ffmpeg starts a transport stream's clock (its mux delay), seconds.
constexpr double kStreamStart = 1.4;
// The longest catch-up or time-shift window one playlist lists.
constexpr long long kLongestWindow = 6 * 3600;

// Answers HLS requests for live channels, recordings, films, trailers and ads. For each kind
// installStream gets a pair of paths and a resolver, which turns a request into a StreamInfo or
// into nothing, a 404. The handlers check the signature against the resolved base; then windowOf
// picks the segment numbers both playlists list, and the number in a segment's address picks its
// bytes or its cue. A playlist copies its own query onto the addresses it lists, so a signature or
// catch-up window reaches the segments. Nothing is kept here between requests; the secret, the
// stall and the loops belong to Streams.
struct StreamInfo {
  std::string title;
  // The signature is computed over this exact string and the master playlist builds its child
  // addresses from it, so a resolver must produce the same path its routes are registered under.
  std::string base;  // the path its playlists, segments and cues live under
  bool live = false;
  double seconds = 0;  // a video on demand's length
  bool signedOnly = true;
  Streams::Picture picture = Streams::Picture::Small;
};

using Resolver = std::function<std::optional<StreamInfo>(const Request&)>;

long long nowSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// yyyy-MM-ddTHH:mm:ss in UTC, as the app writes a catch-up window.
std::optional<long long> parseMoment(const std::string& text) {
  std::tm tm{};
  int y, mo, d, h, mi, s;
  char tail = 0;
  // `tail` matches only when something follows the seconds, which makes the count 7 and refuses
  // the text: "2026-01-01T00:00:10" gives 6, the same with a trailing Z gives 7.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return std::nullopt;
  // std::tm counts years from 1900 and months from 0, so 2026-01 is stored as 126 and 0.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm reads the fields as UTC; mktime would apply the machine's time zone and move the
  // window.
  return static_cast<long long>(timegm(&tm));
}

// The milliseconds can be a fixed .000 because segments start on whole seconds.
std::string isoMoment(long long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return text;
}

std::string vttTime(double seconds) {
  auto ms = static_cast<long long>(std::llround(seconds * 1000));
  char text[40];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  return text;
}

// The cue file of segment `n`: one cue over the segment, where its pictures
// are on the stream's clock. Its X-TIMESTAMP-MAP says the cue times are that
// clock's own (the transport stream's 90 kHz time, which wraps at 2^33).
std::string cueFile(const StreamInfo& info, long long n) {
  const double wrap = static_cast<double>(std::int64_t{1} << 33) / 90000.0;
  // Segment 0 starts at 1.4 s. The clock wraps after about 95443.718 s, so segment 95443 starts at
  // 95444.4 s, which is written as 00:00:00.682.
  const double start = std::fmod(kStreamStart + static_cast<double>(n * Streams::kSegmentSeconds), wrap);
  double length = Streams::kSegmentSeconds;
  // The final segment of a video on demand may be short: with 90.5 s, segment 90 gets a cue of 0.5
  // s. The caller has already refused numbers past the end, which keeps the length above zero.
  if (!info.live) length = std::min(length, info.seconds - static_cast<double>(n * Streams::kSegmentSeconds));
  return "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n" + vttTime(start) + " --> " +
         vttTime(start + length) + "\n" + info.title + " · " + std::to_string(n) + "\n";
}

// The segments a playlist lists: [first, last], and whether it ended.
struct Window {
  long long first = 0;
  long long last = -1;
  bool ended = false;
  bool event = false;  // a time-shift window that still grows
};

// Chooses between the whole of a video on demand, the sliding live window and a begin/end window.
// On a refusal it returns nullopt and fills `problem`, which must not be null; the listing sends
// that text with a 400.
std::optional<Window> windowOf(const StreamInfo& info, const Request& r, Streams& streams, std::string* problem) {
  Window w;
  if (!info.live) {
    // Rounded up so that a partial second gets its own segment: 90.5 s makes 91 segments, the last
    // being 90.
    w.last = static_cast<long long>(std::ceil(info.seconds / Streams::kSegmentSeconds)) - 1;
    w.ended = true;
    return w;
  }
  // Taken from livePlaylistTime and not from the clock, so a stall freezes the window.
  const long long edge = nowSeconds(streams.livePlaylistTime()) - kLiveEpoch;
  // Segment n covers the seconds from n up to n + 1, so at edge 100 segment 100 has only begun and
  // 99 is the newest that can be listed. The sliding window is then 92 to 99.
  const long long lastComplete = edge / Streams::kSegmentSeconds - 1;
  if (!r.hasParam("begin")) {
    w.last = lastComplete;
    w.first = w.last - Streams::kLiveWindow + 1;
    return w;
  }
  const auto begin = parseMoment(r.param("begin"));
  std::optional<long long> end;
  if (r.hasParam("end")) end = parseMoment(r.param("end"));
  // parseMoment gives nullopt for a malformed end, which looks the same as an absent one; asking
  // hasParam again tells the two apart, so a bad end is refused and not taken as an open window.
  if (!begin || (r.hasParam("end") && !end) || (end && *end <= *begin)) {
    *problem = "begin and end must be yyyy-MM-ddTHH:mm:ss, begin before end";
    return std::nullopt;
  }
  w.first = (*begin - kLiveEpoch) / Streams::kSegmentSeconds;
  // The end is exclusive: 50 s after the live origin makes 49 the last segment. An end still in
  // the future is treated as open, so the same address grows with the clock and answers an ended
  // list once the clock has passed it.
  if (end && *end - kLiveEpoch <= edge) {
    w.last = (*end - kLiveEpoch) / Streams::kSegmentSeconds - 1;
    w.ended = true;
  } else {
    w.last = lastComplete;
    w.event = true;
  }
  // Refuses a begin before segment 0 and one whose first segment is not complete yet.
  if (w.first < 0 || w.first > w.last) {
    *problem = "Nothing was broadcast in that window yet";
    return std::nullopt;
  }
  // A long window keeps its newest part: with last at 30000, first is at least 30000 - 21600 =
  // 8400.
  w.first = std::max(w.first, w.last - kLongestWindow / Streams::kSegmentSeconds);
  return w;
}

// A player does not carry a playlist's query over to the addresses inside it. Without this the
// requests for a signed stream's segments would arrive unsigned and be refused.
std::string withQuery(const std::string& uri, const std::string& query) {
  return query.empty() ? uri : uri + "?" + query;
}

Response refused(const std::string& why) { return Response::text(why + "\n", "text/plain; charset=utf-8", 403); }

// A live playlist changes every second, so a cached copy would hide new segments from the player.
Response playlist(std::string text) {
  Response out = Response::text(std::move(text), "application/vnd.apple.mpegurl");
  out.headers.emplace_back("Cache-Control", "no-cache");
  return out;
}

// The stream's routes: the master playlist at `master` (for a signed kind
// the playlist the signing answer names: sim/PlaybackRoutes.cpp signs at its
// origin; an unsigned kind plays at its origin), the media and subtitle
// playlists and the segments below `base`.
void installStream(Middleware& sim, const std::string& master, const std::string& base, const Resolver& resolve) {
  // The handlers keep this reference, so the Streams object has to outlive the routes.
  Streams& streams = sim.streams();
  const RouteOptions open{Auth::AccessTokenIfSigned, false};

  // The refusal of an address its signature does not let play, if any.
  auto check = [&streams](const StreamInfo& info, const Request& r) -> std::optional<Response> {
    if (!info.signedOnly) return std::nullopt;
    // Checked against the base and not the requested path, so one signature covers the playlists,
    // segments and cues of a stream and does not open another stream.
    std::string why = streams.refusal(info.base, r.param("expires"), r.param("token"));
    if (why.empty()) return std::nullopt;
    return refused(why);
  };

  sim.addRoute("GET", master, [resolve, check](const Request& r) {
    const auto info = resolve(r);
    if (!info) return Response::notFound("No stream at " + r.path);
    if (auto denied = check(*info, r)) return *denied;
    // What is announced for each picture has to agree with what generateLoop encodes, its size and
    // bit rate above all, because players choose a variant by these numbers.
    const bool hd = info->picture == Streams::Picture::FullHD;
    // The audio entries have no URI because both tracks are inside the segments themselves. The
    // child playlists are written as full paths because a master need not lie under its base: a
    // film's is film-playlist.m3u8 beside film/, where a relative media.m3u8 would miss the route.
    std::string text =
        "#EXTM3U\n#EXT-X-VERSION:4\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"eng\",DEFAULT=YES,AUTOSELECT=YES\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Slovenščina\",LANGUAGE=\"slv\",DEFAULT=NO,AUTOSELECT=YES\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Slovenščina\",LANGUAGE=\"slv\",DEFAULT=NO,"
        "AUTOSELECT=YES,URI=\"" + withQuery(info->base + "/subs.m3u8", r.query) + "\"\n" +
        std::string(hd ? "#EXT-X-STREAM-INF:BANDWIDTH=4800000,AVERAGE-BANDWIDTH=4100000,RESOLUTION=1920x1080,"
                       "CODECS=\"avc1.640028,mp4a.40.2\""
                    : "#EXT-X-STREAM-INF:BANDWIDTH=400000,AVERAGE-BANDWIDTH=320000,RESOLUTION=320x180,"
                      "CODECS=\"avc1.64000d,mp4a.40.2\"") +
        ",AUDIO=\"aud\",SUBTITLES=\"subs\"\n" +
        withQuery(info->base + "/media.m3u8", r.query) + "\n";
    return playlist(std::move(text));
  }, open);

  // The media playlist and the subtitle playlist list the same segments.
  auto listing = [&streams, resolve, check](const Request& r, bool cues) {
    const auto info = resolve(r);
    if (!info) return Response::notFound("No stream at " + r.path);
    if (auto denied = check(*info, r)) return *denied;
    std::string problem;
    const auto window = windowOf(*info, r, streams, &problem);
    if (!window) return Response::badRequest(problem);
    // The media sequence is the absolute segment number. As the live window slides, this is how a
    // player recognises the segments it already has.
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                       std::to_string(Streams::kSegmentSeconds) + "\n#EXT-X-MEDIA-SEQUENCE:" +
                       std::to_string(window->first) + "\n";
    if (!info->live) text += "#EXT-X-PLAYLIST-TYPE:VOD\n";
    if (window->event) text += "#EXT-X-PLAYLIST-TYPE:EVENT\n";
    if (info->live) {
      // Ties the first listed segment to the wall clock: first = 92 gives
      // 2026-01-01T00:01:32.000Z.
      text += "#EXT-X-PROGRAM-DATE-TIME:" + isoMoment(kLiveEpoch + window->first * Streams::kSegmentSeconds) + "\n";
    }
    for (long long n = window->first; n <= window->last; ++n) {
      double length = Streams::kSegmentSeconds;
      if (!info->live && n == window->last) length = info->seconds - n * Streams::kSegmentSeconds;
      char extinf[48];
      std::snprintf(extinf, sizeof extinf, "#EXTINF:%.3f,\n", length);
      text += extinf;
      // Relative to the playlist, which lies directly under the base, so seg/7.ts and sub/7.vtt
      // reach the two routes below.
      text += withQuery((cues ? "sub/" : "seg/") + std::to_string(n) + (cues ? ".vtt" : ".ts"), r.query) + "\n";
    }
    // A player stops reloading the playlist when it sees this tag, so sliding and growing windows
    // must go without it.
    if (window->ended) text += "#EXT-X-ENDLIST\n";
    return playlist(std::move(text));
  };
  sim.addRoute("GET", base + "/media.m3u8", [listing](const Request& r) { return listing(r, false); }, open);
  sim.addRoute("GET", base + "/subs.m3u8", [listing](const Request& r) { return listing(r, true); }, open);

  // Turns "12.ts" into 12. A wrong extension, a missing number, a sign or a letter gives nullopt,
  // which the handlers answer with a 404.
  auto sequenceOf = [](const Request& r, const char* extension) -> std::optional<long long> {
    const std::string name = r.pathParams.at("segment");
    const std::string suffix = extension;
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      return std::nullopt;
    }
    const std::string digits = name.substr(0, name.size() - suffix.size());
    // The length limit keeps std::stoll within range, so a long run of digits cannot make it
    // throw.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 15) {
      return std::nullopt;
    }
    return std::stoll(digits);
  };
  sim.addRoute("GET", base + "/seg/{segment}", [&streams, resolve, check, sequenceOf](const Request& r) {
    const auto info = resolve(r);
    const auto n = sequenceOf(r, ".ts");
    if (!info || !n) return Response::notFound("No segment at " + r.path);
    if (auto denied = check(*info, r)) return *denied;
    // The same bound as windowOf's last segment: with 90.5 s, 90 is served and 91 is not. Live
    // numbers are not held against the window, so a segment that has just slid out of the playlist
    // can still be fetched.
    if (!info->live && *n * Streams::kSegmentSeconds >= info->seconds) return Response::notFound("Past the end");
    // The title and the picture choose the loop, so the first request for a title may wait while
    // ffmpeg makes it.
    std::string bytes = streams.segment(info->title, *n, info->picture);
    if (bytes.empty()) return Response::error(500, ErrorCode::General, "Internal server error", "No media made");
    return Response::text(std::move(bytes), "video/mp2t");
  }, open);
  sim.addRoute("GET", base + "/sub/{segment}", [resolve, check, sequenceOf](const Request& r) {
    const auto info = resolve(r);
    const auto n = sequenceOf(r, ".vtt");
    if (!info || !n) return Response::notFound("No cue at " + r.path);
    if (auto denied = check(*info, r)) return *denied;
    if (!info->live && *n * Streams::kSegmentSeconds >= info->seconds) return Response::notFound("Past the end");
    return Response::text(cueFile(*info, *n), "text/vtt; charset=utf-8");
  }, open);
}

std::optional<std::string> channelName(long long id) {
  for (const auto& channel : ChannelCatalogue::shared().channels()) {
    // The type of the default decides how the number is read: 0LL reads 64 bits, where a plain 0
    // would read an int. An entry without an id counts as 0.
    if (channel.value("id", 0LL) == id) return channel.value("name", std::string());
  }
  return std::nullopt;
}

}  // namespace

void installStreamRoutes(Middleware& sim) {
  installStream(sim, "/streams/live/{channelId}/playlist.m3u8", "/streams/live/{channelId}",
                [](const Request& r) -> std::optional<StreamInfo> {
                  const auto id = r.pathInt("channelId");
                  const auto name = id ? channelName(*id) : std::nullopt;
                  if (!name) return std::nullopt;
                  return StreamInfo{*name, "/streams/live/" + std::to_string(*id), true, 0, true};
                });
  installStream(sim, "/streams/hd/{channelId}/index.m3u8", "/streams/hd/{channelId}",
                [](const Request& r) -> std::optional<StreamInfo> {
                  const auto id = r.pathInt("channelId");
                  const auto name = id ? channelName(*id) : std::nullopt;
                  if (!name) return std::nullopt;
                  return StreamInfo{*name, "/streams/hd/" + std::to_string(*id), true, 0, false,
                                    Streams::Picture::FullHD};
                });
  installStream(sim, "/streams/mosaic/{channelId}/playlist.m3u8", "/streams/mosaic/{channelId}",
                [](const Request& r) -> std::optional<StreamInfo> {
                  const auto id = r.pathInt("channelId");
                  const auto name = id ? channelName(*id) : std::nullopt;
                  if (!name) return std::nullopt;
                  return StreamInfo{*name, "/streams/mosaic/" + std::to_string(*id), true, 0, true};
                });
  installStream(sim, "/streams/recordings/{recordingId}/playlist.m3u8", "/streams/recordings/{recordingId}",
                [](const Request& r) -> std::optional<StreamInfo> {
                  const std::string id = r.pathParams.at("recordingId");
                  // No catalogue is asked: whatever id is requested resolves to a recording of 600
                  // s, segments 0 to 599. The id is encoded because the base is written into
                  // playlist addresses.
                  return StreamInfo{"Recording " + id, "/streams/recordings/" + percentEncode(id), false, 600, true};
                });
  installStream(sim, "/streams/ads/{adId}/index.m3u8", "/streams/ads/{adId}",
                [](const Request& r) -> std::optional<StreamInfo> {
                  const std::string id = r.pathParams.at("adId");
                  return StreamInfo{"Advertisement " + id, "/streams/ads/" + percentEncode(id), false, 15, false};
                });
  installStream(sim, "/streams/signed-ads/{adId}/playlist.m3u8", "/streams/signed-ads/{adId}",
                [](const Request& r) -> std::optional<StreamInfo> {
                  const std::string id = r.pathParams.at("adId");
                  return StreamInfo{"Advertisement " + id, "/streams/signed-ads/" + percentEncode(id), false, 8, true};
                });
  for (const bool trailer : {false, true}) {
    // The resolver captures `trailer` and `kind` by value, since both are gone by the time a
    // request arrives.
    const std::string kind = trailer ? "trailer" : "film";
    // A film plays from the playlist its signature names, a trailer from its origin.
    installStream(sim, "/vod/{contentInfoId}/{mediaId}/" + kind + (trailer ? ".m3u8" : "-playlist.m3u8"),
                  "/vod/{contentInfoId}/{mediaId}/" + kind,
                  [trailer, kind](const Request& r) -> std::optional<StreamInfo> {
                    const FilmMedia* media = nullptr;
                    const Film* film = FilmCatalogue::filmByMediaId(r.pathParams.at("mediaId"), &media);
                    // Both ids in the path must belong to the same film; a known media id under
                    // another film's id is a 404.
                    if (!film || film->contentInfoId != r.pathParams.at("contentInfoId")) return std::nullopt;
                    const double seconds = trailer ? film->trailerSeconds : film->durationSeconds;
                    // The half second is added to the length: a film of 90 s is served as 90.5 s,
                    // which makes segment 90 a short last one.
                    return StreamInfo{film->title + (trailer ? " (trailer)" : ""),
                                      "/vod/" + film->contentInfoId + "/" + r.pathParams.at("mediaId") + "/" + kind,
                                      false, seconds + 0.5, !trailer};
                  });
  }
}

}  // namespace lumidor::sim
