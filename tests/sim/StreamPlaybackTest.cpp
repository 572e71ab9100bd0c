// The simulated middleware's real streams, read as a client reads them and
// played for real through the native player on libmpv.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>

#include "platform/base/SystemLog.h"
#include "platform/dispatch/Exit.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/MpvEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/URL.h"
#include "sim/FilmCatalogue.h"
#include "sim/Streams.h"
#include "sim/SimTestSupport.h"
#include "support/SourceTree.h"

namespace lumidor::sim::testing {
namespace {

namespace media = platform::media;
using namespace std::chrono_literals;

constexpr double kPlaybackTimeout = 30;  // reached only by a fault: a stream starts in about a second

// yyyy-MM-ddTHH:mm:ss in UTC, as a catch-up window's bounds are written.
std::string utcMoment(long long seconds) {
  std::time_t t = seconds;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

// Channel 101's origin for the catch-up window of `seconds` that began an hour ago.
std::string catchUpOrigin(long long seconds) {
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  return "/streams/live/101/index.m3u8?begin=" + utcMoment(now - 3600) + "&end=" + utcMoment(now - 3600 + seconds);
}

class StreamFixture : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    token_ = sim_.signIn(1001);
  }

  // The origin's answer to a signed request: the signed address.
  std::string signedAddress(const std::string& originPath) {
    auto result = get(originPath, as(token_));
    EXPECT_TRUE(result) << "no answer";
    if (!result) return {};
    EXPECT_EQ(result->status, 200) << result->body;
    auto answer = nlohmann::json::parse(result->body, nullptr, false);
    EXPECT_TRUE(answer.contains("url") && answer.contains("expiresAt")) << result->body;
    return answer.value("url", std::string());
  }

  // An unsigned GET of a full address on this middleware.
  httplib::Result fetch(const std::string& address) {
    return client_->Get(address.substr(address.find('/', std::string("http://").size())).c_str());
  }

  static std::string filmOrigin(const Film& film, bool trailer = false) {
    return "/vod/" + film.contentInfoId + "/" + film.media.front().id + (trailer ? "/trailer.m3u8" : "/film.m3u8");
  }

  AccessToken token_;
};

class StreamRoutes : public StreamFixture {};

TEST_F(StreamRoutes, SigningGivesAnAddressThatPlaysUntilItExpires) {
  const std::string origin = "/streams/live/101/index.m3u8";
  const std::string playlist = "/streams/live/101/playlist.m3u8";
  auto unsignedAnswer = client_->Get(playlist.c_str());
  ASSERT_TRUE(unsignedAnswer);
  EXPECT_EQ(unsignedAnswer->status, 403) << "a stream does not play unsigned";

  auto signing = get(origin, as(token_));
  ASSERT_TRUE(signing);
  auto answer = nlohmann::json::parse(signing->body);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(answer["expiresAt"].get<double>(), static_cast<double>(now + 3600 * 1000), 5000);
  const std::string address = answer["url"];
  EXPECT_EQ(address.rfind(url(playlist) + "?token=", 0), 0u) << address;

  auto master = fetch(address);
  ASSERT_TRUE(master);
  ASSERT_EQ(master->status, 200) << master->body;
  EXPECT_NE(master->body.find("LANGUAGE=\"eng\""), std::string::npos) << master->body;
  EXPECT_NE(master->body.find("LANGUAGE=\"slv\""), std::string::npos) << master->body;
  EXPECT_NE(master->body.find("TYPE=SUBTITLES"), std::string::npos) << master->body;

  // A signature for one stream does not open another, and a changed one opens nothing.
  const std::string query = address.substr(address.find('?'));
  auto other = client_->Get(("/streams/live/102/playlist.m3u8" + query).c_str());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 403);
  std::string changed = query;
  char& first = changed[changed.find("token=") + 6];
  first = first == 'a' ? 'b' : 'a';
  auto tampered = client_->Get((playlist + changed).c_str());
  ASSERT_TRUE(tampered);
  EXPECT_EQ(tampered->status, 403);

  sim_.streams().setSignatureLifetime(-10s);
  auto expired = fetch(signedAddress(origin));
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 403);
  EXPECT_NE(expired->body.find("expired"), std::string::npos) << expired->body;

  // Trailers play unsigned.
  const Film& film = FilmCatalogue::films().front();
  auto trailer = client_->Get(filmOrigin(film, true).c_str());
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->status, 200) << trailer->body;
}

// The sequence number of the first segment and the segment count of a playlist.
std::pair<long long, int> windowOf(const std::string& playlist) {
  std::smatch m;
  long long first = -1;
  if (std::regex_search(playlist, m, std::regex("#EXT-X-MEDIA-SEQUENCE:(\\d+)"))) first = std::stoll(m[1]);
  int count = 0;
  for (std::size_t at = playlist.find("#EXTINF"); at != std::string::npos; at = playlist.find("#EXTINF", at + 1)) {
    ++count;
  }
  return {first, count};
}

TEST_F(StreamRoutes, LiveSlidesByTheClockAndCatchUpIsAWindowOfIt) {
  const std::string address = signedAddress("/streams/live/101/index.m3u8");
  const std::string query = address.substr(address.find('?') + 1);
  auto live = client_->Get(("/streams/live/101/media.m3u8?" + query).c_str());
  ASSERT_TRUE(live);
  ASSERT_EQ(live->status, 200) << live->body;
  const auto [first, count] = windowOf(live->body);
  EXPECT_EQ(count, Streams::kLiveWindow);
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  const long long expectedFirst = now - 1767225600 - 1 - Streams::kLiveWindow + 1;
  EXPECT_NEAR(static_cast<double>(first), static_cast<double>(expectedFirst), 1.0) << live->body;
  EXPECT_EQ(live->body.find("#EXT-X-ENDLIST"), std::string::npos) << "a live window has no end";
  EXPECT_NE(live->body.find("#EXT-X-PROGRAM-DATE-TIME:"), std::string::npos);

  // The stall freezes the window; a catch-up window of an hour ago lists an
  // ended minute; a time-shift from a minute ago grows.
  sim_.streams().stallLivePlaylists(60s);
  auto frozen = client_->Get(("/streams/live/101/media.m3u8?" + query).c_str());
  ASSERT_TRUE(frozen);
  const auto frozenWindow = windowOf(frozen->body);
  sim_.streams().stallLivePlaylists(0s);

  auto moment = utcMoment;
  const std::string catchUp = signedAddress("/streams/live/101/index.m3u8?begin=" + moment(now - 3600) +
                                            "&end=" + moment(now - 3540));
  const std::string catchUpQuery = catchUp.substr(catchUp.find('?') + 1);
  auto ended = client_->Get(("/streams/live/101/media.m3u8?" + catchUpQuery).c_str());
  ASSERT_TRUE(ended);
  ASSERT_EQ(ended->status, 200) << ended->body;
  EXPECT_EQ(windowOf(ended->body), std::make_pair(now - 3600 - 1767225600, 60)) << ended->body;
  EXPECT_NE(ended->body.find("#EXT-X-ENDLIST"), std::string::npos);

  const std::string shift = signedAddress("/streams/live/101/index.m3u8?begin=" + moment(now - 60));
  auto growing = client_->Get(("/streams/live/101/media.m3u8?" + shift.substr(shift.find('?') + 1)).c_str());
  ASSERT_TRUE(growing);
  EXPECT_NE(growing->body.find("#EXT-X-PLAYLIST-TYPE:EVENT"), std::string::npos) << growing->body;
  EXPECT_NEAR(windowOf(growing->body).second, 59, 2);
  EXPECT_EQ(frozenWindow.first, first) << "a stalled playlist keeps its window";

  auto future = client_->Get(("/streams/live/101/media.m3u8?" + query + "&begin=" + moment(now + 600)).c_str());
  ASSERT_TRUE(future);
  EXPECT_EQ(future->status, 400);
}

// What a program prints (standard output and error) when run with `command`.
std::string outputOf(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
  }
  return out;
}

// A stock player's reading: ffprobe lists the audio renditions' languages
// and the subtitle track (ffmpeg 5's HLS reader takes subtitle renditions
// only when asked for experimental features, and reads a WebVTT rendition
// whole before it answers, which a live one never is: a film and a
// catch-up window here).
TEST_F(StreamRoutes, FfprobeListsTheAudioLanguagesAndTheSubtitleTrack) {
  const Film& film = FilmCatalogue::films().front();
  const std::string catchUp = catchUpOrigin(20);
  for (const std::string& origin : {catchUp, filmOrigin(film)}) {
    const std::string address = signedAddress(origin);
    const std::string listing =
        outputOf("timeout 60 ffprobe -v error -strict experimental -show_entries stream=codec_type,codec_name:"
                 "stream_tags=language -of compact '" + address + "'");
    SCOPED_TRACE(origin + "\n" + listing);
    // FFmpeg 5 gives the renditions' languages all to the first audio
    // stream in turn (the last, slv, stays); the segments carry each track's own.
    EXPECT_NE(listing.find("codec_name=aac|codec_type=audio|tag:language="), std::string::npos);
    EXPECT_NE(listing.find("codec_name=webvtt|codec_type=subtitle|tag:language=slv"), std::string::npos);
    EXPECT_NE(listing.find("codec_type=video"), std::string::npos);
    auto master = fetch(address);
    ASSERT_TRUE(master);
    EXPECT_NE(master->body.find("TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"eng\""), std::string::npos);
    EXPECT_NE(master->body.find("LANGUAGE=\"slv\""), std::string::npos);
  }
}

TEST_F(StreamRoutes, FfprobeReadsEachAudioTracksLanguageInTheSegments) {
  const auto dir = std::filesystem::temp_directory_path() / ("lumidor-probe-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "seg.ts";
  std::ofstream(file, std::ios::binary) << sim_.streams().segment("TV Slovenija 1", 31);
  const std::string listing = outputOf("ffprobe -v error -show_entries stream=codec_type:stream_tags=language -of compact '" +
                                       file.string() + "'");
  std::filesystem::remove_all(dir);
  EXPECT_NE(listing.find("codec_type=audio|tag:language=eng"), std::string::npos) << listing;
  EXPECT_NE(listing.find("codec_type=audio|tag:language=slv"), std::string::npos) << listing;
}

TEST_F(StreamRoutes, SubtitleSegmentsFollowTheRules) {
  const Film& film = FilmCatalogue::films().front();
  for (const std::string& origin : {std::string("/streams/live/101/index.m3u8"), filmOrigin(film)}) {
    SCOPED_TRACE(origin);
    const std::string address = signedAddress(origin);
    auto master = fetch(address);
    ASSERT_TRUE(master);
    std::smatch uri;
    ASSERT_TRUE(std::regex_search(master->body, uri, std::regex("TYPE=SUBTITLES,[^\\n]*URI=\"([^\"]+)\""))) << master->body;
    const std::string subsAddress =
        platform::net::URL::parse(uri[1].str(), *platform::net::URL::parse(address))->absoluteString();
    const std::string base = subsAddress.substr(0, subsAddress.rfind('/', subsAddress.find('?')));
    auto subs = fetch(subsAddress);
    ASSERT_TRUE(subs);
    ASSERT_EQ(subs->status, 200) << subs->body;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(subs->body, m, std::regex("#EXT-X-TARGETDURATION:(\\d+)")));
    const double target = std::stod(m[1]);
    int cues = 0;
    std::string firstCue;
    const std::regex entry("#EXTINF:([0-9.]+),\n(\\S+)");
    for (auto it = std::sregex_iterator(subs->body.begin(), subs->body.end(), entry);
         it != std::sregex_iterator(); ++it) {
      EXPECT_LE(std::stod((*it)[1]), target) << "a segment longer than the target duration";
      if (firstCue.empty()) firstCue = (*it)[2];
      ++cues;
    }
    EXPECT_GE(cues, 3) << "subtitles come as segments";
    auto cue = fetch(base + "/" + firstCue);
    ASSERT_TRUE(cue);
    ASSERT_EQ(cue->status, 200);
    EXPECT_EQ(cue->body.rfind("WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:", 0), 0u) << cue->body;
    EXPECT_NE(cue->body.find(" --> "), std::string::npos) << cue->body;
  }
}

// The loop's joins: a player reading across them meets no corrupt packet
// and no broken continuity.
TEST_F(StreamRoutes, TheLoopJoinsWithoutACorruptPacket) {
  const auto dir = std::filesystem::temp_directory_path() / ("lumidor-join-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "join.ts";
  // The first join and the second, each read as a player reads on.
  for (std::int64_t first : {28, 58}) {
    {
      std::ofstream out(file, std::ios::binary);
      for (std::int64_t n = first; n < first + 4; ++n) out << sim_.streams().segment("TV Slovenija 1", n);
    }
    const std::string report =
        outputOf("ffmpeg -nostdin -hide_banner -v warning -i '" + file.string() + "' -map 0 -f null -");
    SCOPED_TRACE("segments " + std::to_string(first) + " on");
    EXPECT_EQ(report.find("orrupt"), std::string::npos) << report;
    EXPECT_EQ(report.find("ontinuity"), std::string::npos) << report;
    EXPECT_EQ(report.find("monotonic"), std::string::npos) << report;
  }
  std::filesystem::remove_all(dir);
}

TEST(TransportStreamTime, ShiftsEveryTimestampAndWraps) {
  // One packet of a video stream (PID 0x100): a PCR and a PES with PTS and DTS.
  std::string packet(188, '\xff');
  auto* p = reinterpret_cast<unsigned char*>(packet.data());
  p[0] = 0x47, p[1] = 0x41, p[2] = 0x00, p[3] = 0x30;  // unit start, PID 0x100, adaptation and payload
  p[4] = 7, p[5] = 0x10;                              // adaptation field with a PCR
  const std::uint64_t pcr = (std::uint64_t{1} << 33) - 90000;  // a second before the wrap
  p[6] = static_cast<unsigned char>(pcr >> 25), p[7] = static_cast<unsigned char>(pcr >> 17);
  p[8] = static_cast<unsigned char>(pcr >> 9), p[9] = static_cast<unsigned char>(pcr >> 1);
  p[10] = static_cast<unsigned char>(((pcr & 1) << 7) | 0x7E), p[11] = 0;
  unsigned char* pes = p + 12;
  pes[0] = 0, pes[1] = 0, pes[2] = 1, pes[3] = 0xE0, pes[4] = 0, pes[5] = 0, pes[6] = 0x80, pes[7] = 0xC0, pes[8] = 10;
  auto put = [](unsigned char* at, std::uint64_t v, unsigned prefix) {
    at[0] = static_cast<unsigned char>((prefix << 4) | ((v >> 29) & 0x0E) | 1);
    at[1] = static_cast<unsigned char>(v >> 22), at[2] = static_cast<unsigned char>(((v >> 14) & 0xFE) | 1);
    at[3] = static_cast<unsigned char>(v >> 7), at[4] = static_cast<unsigned char>(((v << 1) & 0xFE) | 1);
  };
  put(pes + 9, 126000, 3);
  put(pes + 14, 120000, 1);
  std::string table = packet;
  table[1] = 0x40, table[2] = 0x00;  // PID 0: a table, left alone
  const std::string tableBefore = table;

  shiftTransportStreamTime(packet, 2 * 90000);
  shiftTransportStreamTime(table, 2 * 90000);
  auto get = [](const unsigned char* at) {
    return (std::uint64_t(at[0] & 0x0E) << 29) | (std::uint64_t(at[1]) << 22) | (std::uint64_t(at[2] & 0xFE) << 14) |
           (std::uint64_t(at[3]) << 7) | (at[4] >> 1);
  };
  EXPECT_EQ(get(pes + 9), 126000u + 180000u);
  EXPECT_EQ(get(pes + 14), 120000u + 180000u);
  EXPECT_EQ(pes[9] >> 4, 3) << "the PTS marker stays";
  const std::uint64_t shiftedPcr = (std::uint64_t(p[6]) << 25) | (std::uint64_t(p[7]) << 17) |
                                   (std::uint64_t(p[8]) << 9) | (std::uint64_t(p[9]) << 1) | (p[10] >> 7);
  EXPECT_EQ(shiftedPcr, 90000u) << "past 2^33 it wraps";
  EXPECT_EQ(table, tableBefore) << "a table's bytes are not touched";
}

// libmpv's engine, opened from its module by the first test that plays for
// real and kept open: this program links no libmpv, so its processes that
// never play start without it and the codec libraries behind it. Null when
// the module cannot be opened; `why` then says why.
const media::MpvEngineCalls* mpvEngine(std::string* why = nullptr) {
  static std::string error;
  static const media::MpvEngineCalls* const calls = []() -> const media::MpvEngineCalls* {
    void* module = dlopen(lumidor_test::mpvEngineModule().c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<decltype(&lumidor_mpv_engine_calls)>(
                                    dlsym(module, "lumidor_mpv_engine_calls"))
                              : nullptr;
    if (!entry) {
      const char* reason = dlerror();
      error = reason ? reason : "no engine in " + lumidor_test::mpvEngineModule();
      return nullptr;
    }
    return entry();
  }();
  if (why) *why = error;
  return calls;
}

// Real playback through the native player's interface on libmpv.
class StreamPlayback : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    std::string why;
    engine_ = mpvEngine(&why);
    ASSERT_TRUE(engine_) << "libmpv's engine: " << why;
    engine_->install();
    media::MediaEngineFactory::shared().setKind(media::MediaEngineKind::mpv);
  }
  void TearDown() override {
    layer_.reset();
    player_.reset();
    media::MediaEngineFactory::shared().setKind(media::MediaEngineKind::scripted);
    StreamFixture::TearDown();
  }

  // Plays `address` and waits until it plays.
  media::PlayerItemPtr play(const std::string& address) {
    auto item = media::PlayerItem::playerItemWithURL(*platform::net::URL::parse(address));
    player_ = media::Player::playerWithPlayerItem(item);
    layer_ = media::PlayerLayer::playerLayerWithPlayer(player_);
    layer_->setBounds(platform::ui::Rect(0, 0, 320, 180));
    player_->play();
    return item;
  }

  bool waitUntil(const std::function<bool()>& condition, double timeout = kPlaybackTimeout) {
    return platform::dispatch::runMainUntil(condition, timeout);
  }

  const media::MpvEngineCalls* engine_ = nullptr;
  media::PlayerPtr player_;
  std::shared_ptr<media::PlayerLayer> layer_;
};

TEST_F(StreamPlayback, ALiveChannelPlaysItsPicturesAndSwitchesItsTracks) {
  auto item = play(signedAddress("/streams/live/101/index.m3u8"));
  ASSERT_TRUE(waitUntil([&] { return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing; }))
      << "status " << static_cast<int>(item->status());
  EXPECT_TRUE(item->duration().isIndefinite()) << "a live stream has no length";
  ASSERT_TRUE(waitUntil([&] { return layer_->currentFrame() != nullptr; }));
  const auto frame = layer_->currentFrame();
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 180);
  EXPECT_EQ(item->presentationSize(), platform::ui::Size(320, 180));
  EXPECT_EQ(layer_->videoRect(), platform::ui::Rect(0, 0, 320, 180));

  const double start = player_->currentTime().seconds();
  ASSERT_TRUE(waitUntil([&] { return player_->currentTime().seconds() >= start + 1; })) << "time stands still";
  ASSERT_TRUE(waitUntil([&] { return layer_->currentFrame()->serial > frame->serial + 10; })) << "one picture only";

  auto audible = item->asset()->mediaSelectionGroupForMediaCharacteristic(media::AVMediaCharacteristicAudible);
  auto legible = item->asset()->mediaSelectionGroupForMediaCharacteristic(media::AVMediaCharacteristicLegible);
  ASSERT_TRUE(audible && legible);
  ASSERT_EQ(audible->options().size(), 2u);
  EXPECT_EQ(audible->options()[0]->extendedLanguageTag(), "eng");
  EXPECT_EQ(audible->options()[0]->displayName(), "English");
  EXPECT_EQ(audible->defaultOption(), audible->options()[0]);
  EXPECT_EQ(audible->options()[1]->extendedLanguageTag(), "slv");
  ASSERT_EQ(legible->options().size(), 1u);
  EXPECT_EQ(legible->options()[0]->mediaType(), media::AVMediaTypeSubtitle);
  EXPECT_EQ(legible->options()[0]->extendedLanguageTag(), "slv");

  item->selectMediaOption(audible->options()[1], audible);
  EXPECT_TRUE(waitUntil([&] { return item->asset()->engineSession()->state().audioTrack == 1u; }))
      << "the Slovenian track does not play";

  // Counts only grow: the log read after the session's state has at least its drops.
  const auto engine = item->asset()->engineSession()->state();
  auto log = item->accessLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->events().front().playbackType, "LIVE");
  EXPECT_GE(log->events().front().numberOfDroppedVideoFrames, engine.droppedFrames + engine.decoderDroppedFrames)
      << "the statistics miss libmpv's own count of dropped pictures";
}

TEST_F(StreamPlayback, AFilmPlaysToItsLengthAndSeeksExactly) {
  const Film& film = FilmCatalogue::films().front();
  auto item = play(signedAddress(filmOrigin(film)));
  ASSERT_TRUE(waitUntil([&] { return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing; }));
  EXPECT_NEAR(item->duration().seconds(), film.durationSeconds + 0.5, 1.0);

  std::optional<bool> finished;
  player_->seekToTime(media::Time::makeWithSeconds(12.5), media::Time::zero(), media::Time::zero(),
                      [&](bool done) { finished = done; });
  ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
  EXPECT_TRUE(*finished);
  EXPECT_NEAR(player_->currentTime().seconds(), 12.5, 0.5);
  EXPECT_EQ(item->accessLog()->events().front().playbackType, "VOD");

  auto legible = item->asset()->mediaSelectionGroupForMediaCharacteristic(media::AVMediaCharacteristicLegible);
  ASSERT_TRUE(legible);
  item->selectMediaOption(legible->options()[0], legible);
  EXPECT_TRUE(waitUntil([&] {
    const auto state = item->asset()->engineSession()->state();
    return state.subtitleTrack == 0u && state.subtitleText.find(film.title + " · ") == 0;
  })) << "the subtitles are not shown";
}

TEST_F(StreamPlayback, ALiveChannelShowsTheSubtitlesChosenAndHidesThemAgain) {
  auto item = play(signedAddress("/streams/live/101/index.m3u8"));
  ASSERT_TRUE(waitUntil([&] { return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing; }));
  auto legible = item->asset()->mediaSelectionGroupForMediaCharacteristic(media::AVMediaCharacteristicLegible);
  ASSERT_TRUE(legible && legible->options().size() == 1);
  item->selectMediaOption(legible->options()[0], legible);
  const auto engine = item->asset()->engineSession();
  // The cue of the segment on screen: the channel's name and the segment's number.
  std::string first;
  ASSERT_TRUE(waitUntil([&] {
    first = engine->state().subtitleText;
    return engine->state().subtitleTrack == 0u && std::regex_match(first, std::regex(".+ · \\d+"));
  })) << "a live stream's subtitles are not shown: '" << engine->state().subtitleText << "'";
  EXPECT_TRUE(waitUntil([&] {
    const std::string now = engine->state().subtitleText;
    return !now.empty() && now != first;
  })) << "the cues do not follow the picture";

  item->selectMediaOption(nullptr, legible);
  EXPECT_TRUE(waitUntil([&] { return engine->state().subtitleText.empty(); }));
  EXPECT_FALSE(engine->state().subtitleTrack.has_value());
}

TEST_F(StreamPlayback, ASubtitleAddressOffTheStreamsOriginIsRefused) {
  std::mutex linesMutex;
  std::vector<std::string> lines;
  platform::base::SystemLog::setSink([&](std::string_view line) {
    std::lock_guard lock(linesMutex);
    lines.emplace_back(line);
  });
  const std::string address = signedAddress("/streams/live/101/index.m3u8");
  const std::string query = address.substr(address.find('?') + 1);
  const std::string master =
      "#EXTM3U\n#EXT-X-VERSION:4\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Local\",LANGUAGE=\"slv\",URI=\"file:///etc/passwd\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Elsewhere\",LANGUAGE=\"eng\","
      "URI=\"http://127.0.0.2:" + std::to_string(sim_.port()) + "/streams/live/101/subs.m3u8?" + query + "\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Own\",LANGUAGE=\"slv\",URI=\"subs.m3u8?" + query + "\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x180,SUBTITLES=\"s\"\nmedia.m3u8?" + query + "\n";
  sim_.addFault("GET", "/streams/live/101/playlist.m3u8",
                Fault::withStatus(200, master, "application/vnd.apple.mpegurl").everyTime());
  auto item = play(address);
  ASSERT_TRUE(waitUntil([&] { return item->status() == media::PlayerItem::Status::ReadyToPlay; }));
  auto legible = item->asset()->mediaSelectionGroupForMediaCharacteristic(media::AVMediaCharacteristicLegible);
  ASSERT_TRUE(legible);
  ASSERT_EQ(legible->options().size(), 1u) << "an address off the origin reached the engine";
  EXPECT_EQ(legible->options()[0]->displayName(), "Own");
  platform::base::SystemLog::setSink(nullptr);
  std::lock_guard lock(linesMutex);
  int refused = 0;
  for (const auto& line : lines) {
    if (line.find("Subtitle rendition refused") == std::string::npos) continue;
    ++refused;
    EXPECT_EQ(line.find("token="), std::string::npos) << "the log names a signature: " << line;
  }
  EXPECT_EQ(refused, 2);
}

// Every kind of stream plays five seconds on the engine: live, catch-up,
// a film and a recording.
class EveryKindPlays : public StreamPlayback, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryKindPlays, FiveSeconds) {
  const std::string kind = GetParam();
  std::string origin;
  if (kind == std::string("live")) {
    origin = "/streams/live/101/index.m3u8";
  } else if (kind == std::string("catch-up")) {
    origin = catchUpOrigin(60);
  } else if (kind == std::string("film")) {
    origin = filmOrigin(FilmCatalogue::films().front());
  } else {
    origin = "/streams/recordings/rec-1/index.m3u8";
  }
  auto item = play(signedAddress(origin));
  ASSERT_TRUE(waitUntil([&] { return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing; }))
      << "status " << static_cast<int>(item->status());
  const double start = player_->currentTime().seconds();
  EXPECT_TRUE(waitUntil([&] { return player_->currentTime().seconds() >= start + 5; }))
      << "played " << player_->currentTime().seconds() - start << " s";
  EXPECT_EQ(item->status(), media::PlayerItem::Status::ReadyToPlay);
  // A stream that plays on waits for its cache at most once: a sanitizer
  // build on a loaded machine can serve one segment late (mpv then waits,
  // rightly counted); a watch that miscounts would count on and on.
  EXPECT_LE(item->asset()->engineSession()->state().stalls, 1);
  ASSERT_TRUE(layer_->currentFrame());
  EXPECT_EQ(layer_->currentFrame()->width, 320);
}

INSTANTIATE_TEST_SUITE_P(StreamPlayback, EveryKindPlays, ::testing::Values("live", "catch-up", "film", "recording"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

TEST_F(StreamPlayback, AnExpiredSignatureFailsAndAFreshOnePlays) {
  sim_.streams().setSignatureLifetime(-10s);
  // The first to ask for the playlist (the player's own reading, as a rule)
  // waits: mpv gives up before the player knows the origin's answer.
  sim_.addFault("GET", "/streams/live/101/playlist.m3u8", Fault::delayed(500ms));
  auto item = play(signedAddress("/streams/live/101/index.m3u8"));
  ASSERT_TRUE(waitUntil([&] { return item->status() != media::PlayerItem::Status::Unknown; }));
  EXPECT_EQ(item->status(), media::PlayerItem::Status::Failed);
  ASSERT_TRUE(item->error());
  EXPECT_EQ(item->error()->domain(), media::AVFoundationErrorDomain);
  // The reason told is the origin's answer, however soon mpv gave up.
  EXPECT_EQ(item->error()->userInfo()["NSLocalizedFailureReason"].stringValue(), "The server answered 403");
  EXPECT_EQ(player_->timeControlStatus(), media::Player::TimeControlStatus::Paused) << "a failed item stops the player";

  sim_.streams().setSignatureLifetime(3600s);
  auto fresh = media::PlayerItem::playerItemWithURL(
      *platform::net::URL::parse(signedAddress("/streams/live/101/index.m3u8")));
  player_->replaceCurrentItemWithPlayerItem(fresh);
  player_->play();
  EXPECT_TRUE(waitUntil([&] { return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing; }));
}

TEST_F(StreamPlayback, AStalledLivePlaylistStallsPlaybackAndItRecovers) {
  auto stalls = std::make_shared<int>(0);
  platform::foundation::NotificationCenter::defaultCenter().addObserver(
      this, media::AVPlayerItemPlaybackStalledNotification, nullptr,
      [stalls](const platform::foundation::Notification&) { ++*stalls; });
  auto item = play(signedAddress("/streams/live/101/index.m3u8"));
  ASSERT_TRUE(waitUntil([&] { return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing; }));
  // The origin stops listing new segments until the player has used up
  // what it holds, however far behind the live edge a loaded machine left it.
  sim_.streams().stallLivePlaylists(120s);
  EXPECT_TRUE(waitUntil([&] { return *stalls > 0; }, 60)) << "no stall";
  EXPECT_EQ(player_->timeControlStatus(), media::Player::TimeControlStatus::WaitingToPlayAtSpecifiedRate);
  sim_.streams().stallLivePlaylists(0s);
  EXPECT_TRUE(waitUntil([&] { return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing; }))
      << "no recovery";
  EXPECT_GE(item->accessLog()->events().front().numberOfStalls, 1);
  platform::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// A stream that stops delivering, watched with short bounds: what the app
// hears (stalls, the loader's waiting state, the buffer's keys, the failure)
// and what the engine does (opens the same stream again).
class LostStream : public StreamPlayback {
 protected:
  static constexpr double kLostAfter = 12;

  void SetUp() override {
    StreamPlayback::SetUp();
    useBounds(kLostAfter);
    auto& centre = platform::foundation::NotificationCenter::defaultCenter();
    centre.addObserver(this, media::AVPlayerItemPlaybackStalledNotification, nullptr,
                       [this](const platform::foundation::Notification&) { ++stalls_; });
    centre.addObserver(this, media::AVPlayerItemFailedToPlayToEndTimeNotification, nullptr,
                       [this](const platform::foundation::Notification&) { ++failures_; });
  }
  void TearDown() override {
    platform::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    media::MediaEngineFactory::shared().setOptions({});
    StreamPlayback::TearDown();
  }

  // Short stall and retry times, and the bound after which a stream is lost.
  static void useBounds(double lostAfter) {
    media::EngineOptions options;
    // A sanitizer's or a loaded machine's first picture takes seconds.
    options.stallAfterSeconds = 2;
    options.retryPauseSeconds = 0.5;
    options.maxRetryPauseSeconds = 4;
    options.lostAfterSeconds = lostAfter;
    media::MediaEngineFactory::shared().setOptions(options);
  }

  // Plays a live channel until it plays, watching its buffer's keys.
  media::PlayerItemPtr playLive() {
    auto item = play(signedAddress("/streams/live/101/index.m3u8"));
    item->addObserver(this, "playbackBufferEmpty", media::KeyValueObservingOptionNew, nullptr,
                      [this](const media::KeyValueChange& change) {
                        if (change.newValue.boolValue()) ++emptied_;
                      });
    EXPECT_TRUE(waitUntil([&] {
      return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing &&
             player_->currentTime().seconds() > 0.5;
    }));
    return item;
  }

  // The loader's state: waiting to play because of a stall.
  bool showsStall(const media::PlayerItemPtr& item) const {
    return player_->timeControlStatus() == media::Player::TimeControlStatus::WaitingToPlayAtSpecifiedRate &&
           player_->reasonForWaitingToPlay() == std::string(media::AVPlayerWaitingToMinimizeStallsReason) &&
           item->isPlaybackBufferEmpty() && !item->isPlaybackLikelyToKeepUp();
  }

  long reconnects(const media::PlayerItemPtr& item) const {
    return item->asset()->engineSession()->state().reconnects;
  }

  int stalls_ = 0;
  int failures_ = 0;
  int emptied_ = 0;
};

TEST_F(LostStream, AnOriginStoppedMidPlayStallsIsRetriedThenFailsWithinTheBound) {
  auto item = playLive();
  sim_.stop();
  ASSERT_TRUE(waitUntil([&] { return stalls_ > 0; })) << "the frozen picture claims to play";
  EXPECT_TRUE(showsStall(item));
  EXPECT_GE(emptied_, 1) << "the buffer's key was not told";
  EXPECT_EQ(item->status(), media::PlayerItem::Status::ReadyToPlay) << "a stall is not yet a failure";
  EXPECT_TRUE(waitUntil([&] { return reconnects(item) >= 2; })) << "the same stream is not tried again";

  ASSERT_TRUE(waitUntil([&] { return item->status() == media::PlayerItem::Status::Failed; }, kLostAfter + 30))
      << "a lost stream never fails";
  EXPECT_EQ(failures_, 1);
  ASSERT_TRUE(item->error());
  EXPECT_EQ(item->error()->userInfo()["NSLocalizedFailureReason"].stringValue(), "No media arrived for 12 seconds");
  EXPECT_EQ(player_->timeControlStatus(), media::Player::TimeControlStatus::Paused);
  EXPECT_FALSE(item->isPlaybackBufferEmpty());
  EXPECT_GE(item->accessLog()->events().front().numberOfStalls, 1) << "the statistics miss the stall";
  item->removeObserver(this, "playbackBufferEmpty");
}

TEST_F(LostStream, SegmentsThatStopComingStallAndPlaybackGoesOnOnceTheyCome) {
  useBounds(120);  // however long a loaded machine takes to come back, it is not lost
  auto item = playLive();
  sim_.resetHits();
  sim_.addFault("GET", "/streams/live/{channelId}/seg/{segment}", Fault::delayed(120s).everyTime());
  ASSERT_TRUE(waitUntil([&] { return showsStall(item); })) << "no stall";
  EXPECT_GE(stalls_, 1);
  // Each attempt again asks for the stream's playlist anew.
  ASSERT_TRUE(waitUntil([&] { return reconnects(item) >= 2; }));
  EXPECT_TRUE(waitUntil([&] { return sim_.hitCount("/streams/live/{channelId}/playlist.m3u8") >= 2; }));
  EXPECT_EQ(item->status(), media::PlayerItem::Status::ReadyToPlay);

  sim_.clearFaults();
  ASSERT_TRUE(waitUntil([&] { return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing; }))
      << "no recovery";
  const double resumed = player_->currentTime().seconds();
  EXPECT_TRUE(waitUntil([&] { return player_->currentTime().seconds() > resumed + 1; })) << "time stands still";
  EXPECT_TRUE(item->isPlaybackLikelyToKeepUp());
  EXPECT_EQ(item->status(), media::PlayerItem::Status::ReadyToPlay);
  EXPECT_EQ(failures_, 0);
  EXPECT_GE(item->accessLog()->events().front().numberOfStalls, 1);
  item->removeObserver(this, "playbackBufferEmpty");
}

// The app quits with a player open: its session is never dropped, yet the
// exit's last step (which closes the workers for good, hence the child)
// leaves none of its threads running, the playlists' and subtitles'
// readers among them, and its core destroyed.
TEST_F(StreamPlayback, QuittingWithAPlayerOpenJoinsItsThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto item = play(signedAddress("/streams/live/101/index.m3u8"));
        const bool shown = waitUntil([&] { return layer_->currentFrame() != nullptr; });
        auto legible = item->asset()->mediaSelectionGroupForMediaCharacteristic(media::AVMediaCharacteristicLegible);
        if (legible && !legible->options().empty()) item->selectMediaOption(legible->options()[0], legible);
        const auto engine = item->asset()->engineSession();
        const bool subtitled = waitUntil([&] { return !engine->state().subtitleText.empty(); });
        const std::size_t before = engine_->coresRunning();
        const bool idle = platform::dispatch::finishWorkers(kPlaybackTimeout);
        std::fprintf(stderr, "shown=%d subtitled=%d running=%zu idle=%d running=%zu\n", shown, subtitled, before,
                     idle, engine_->coresRunning());
        sim_.stop();  // nothing serves while the process ends
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "shown=1 subtitled=1 running=1 idle=1 running=0");
}

TEST_F(StreamPlayback, DroppingAPlayerWhileItLoadsIsSafe) {
  // Each one torn down at another moment of its load: at once, while its
  // playlists are read, once its first segment was asked for.
  const char* moments[] = {"", "/media.m3u8", "", "/seg/"};
  for (int i = 0; i < 4; ++i) {
    sim_.clearRequests();
    auto item = play(signedAddress("/streams/live/101/index.m3u8"));
    if (*moments[i]) {
      EXPECT_TRUE(waitUntil([&] {
        for (const auto& request : sim_.requests()) {
          if (request.path.find(moments[i]) != std::string::npos) return true;
        }
        return false;
      }));
    }
    layer_.reset();
    player_.reset();
    item.reset();
  }
  auto item = play(signedAddress("/streams/live/101/index.m3u8"));
  EXPECT_TRUE(waitUntil([&] { return player_->timeControlStatus() == media::Player::TimeControlStatus::Playing; }));
  // Every core dropped on the way, the playing one too, is torn down.
  layer_.reset();
  player_.reset();
  item.reset();
  EXPECT_TRUE(waitUntil([&] { return engine_->coresAlive() == 0; })) << engine_->coresAlive() << " cores left";
}

}  // namespace
}  // namespace lumidor::sim::testing
