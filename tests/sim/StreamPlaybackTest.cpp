// The simulated middleware's real streams, read as a client reads them and
// played for real through the native player on libmpv.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/net/URL.h"
#include "sim/FilmCatalogue.h"
#include "sim/Streams.h"
#include "sim/SimTestSupport.h"

namespace lumidor::sim::testing {
namespace {

namespace media = platform::media;
using namespace std::chrono_literals;

constexpr double kPlaybackTimeout = 30;  // reached only by a fault: a stream starts in about a second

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

  auto moment = [](long long seconds) {
    std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return std::string(text);
  };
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

// Real playback through the native player's interface on libmpv.
class StreamPlayback : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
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

  auto log = item->accessLog();
  ASSERT_TRUE(log);
  EXPECT_EQ(log->events().front().playbackType, "LIVE");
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
  EXPECT_TRUE(waitUntil([&] { return item->asset()->engineSession()->state().subtitleTrack == 0u; }))
      << "the subtitles are not shown";
}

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
  EXPECT_TRUE(waitUntil([] { return media::mpvCoresAlive() == 0; })) << media::mpvCoresAlive() << " cores left";
}

}  // namespace
}  // namespace lumidor::sim::testing
