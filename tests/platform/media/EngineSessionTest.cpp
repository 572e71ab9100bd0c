// How the native player turns an engine session's state into its own
// statuses, notifications and observer calls, with a session the test
// drives; and where the factory sends an address.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayer.h"
#include "platform/media/StreamCatalogue.h"
#include "platform/net/URL.h"

namespace platform::media {
namespace {

// A session whose state the test sets; it tells its listener as an engine does.
class DrivenSession : public EngineSession {
 public:
  // Counts each request but moves the state only from idle, so a second request joins the load in
  // progress. The callback is parked until change next leaves the state loaded or failed.
  void load(std::function<void()> whenLoaded) override {
    std::lock_guard lock(mutex_);
    ++loads;
    if (state_.load == EngineState::Load::idle) state_.load = EngineState::Load::loading;
    if (whenLoaded) pending_.push_back(std::move(whenLoaded));
  }
  // Read on the asset's background queue too.
  EngineState state() const override {
    // Returns a copy made under the lock, so a reader on another queue cannot see a half-finished
    // edit.
    std::lock_guard lock(mutex_);
    return state_;
  }
  std::vector<EngineTrack> audioTracks() const override { return audio; }
  std::vector<EngineTrack> subtitleTracks() const override { return subtitles; }
  void setListener(std::function<void()> listener) override { listener_ = std::move(listener); }
  void setRate(double value) override { rates.push_back(value); }
  // Records the request and completes nothing by itself; a test finishes the seek by calling
  // seekDone. A newer seek overwrites the older completion without calling it.
  void seek(double seconds, bool exact, std::function<void(bool)> done) override {
    seeks.emplace_back(seconds, exact);
    seekDone = std::move(done);
  }
  void selectAudioTrack(std::size_t index) override { audioChoices.push_back(index); }
  void selectSubtitleTrack(std::optional<std::size_t> index) override { subtitleChoices.push_back(index); }
  VideoFramePtr currentFrame() const override { return frame; }

  // Changes the state and tells, as the engine's thread would.
  void change(const std::function<void(EngineState&)>& edit) {
    std::vector<std::function<void()>> done;
    {
      std::lock_guard lock(mutex_);
      edit(state_);
      // Taking the parked callbacks out under the lock ensures that each is called once, however
      // many changes follow.
      if (state_.load == EngineState::Load::loaded || state_.load == EngineState::Load::failed) done.swap(pending_);
    }
    // Load callbacks go to the global queue and the listener to the main queue, so their relative
    // order is not fixed and tests must wait for both effects.
    for (auto& d : done) dispatch::global()->async(std::move(d));
    // The block holds a bare pointer to the session, so the main queue must be drained before the
    // session is destroyed.
    dispatch::main()->async([this] {
      if (listener_) listener_();
    });
  }

  // The members from here to frame are the test's side of the session: what the player asked for,
  // and the tracks and picture it is offered.
  int loads = 0;
  std::vector<double> rates;
  std::vector<std::pair<double, bool>> seeks;
  std::function<void(bool)> seekDone;
  std::vector<std::size_t> audioChoices;
  std::vector<std::optional<std::size_t>> subtitleChoices;
  // The true flag on the first track makes it the default option of the audible group; the
  // subtitle track has none, so its group has no default.
  std::vector<EngineTrack> audio{{AVMediaTypeAudio, "English", "eng", true}, {AVMediaTypeAudio, "Slovenščina", "slv", false}};
  std::vector<EngineTrack> subtitles{{AVMediaTypeSubtitle, "Slovenščina", "slv", false}};
  VideoFramePtr frame;

 private:
  mutable std::mutex mutex_;
  // Guarded by mutex_, together with pending_.
  EngineState state_;
  std::function<void()> listener_;
  std::vector<std::function<void()>> pending_;
};

// Counts the posts of one notification name from any sender, for as long as it lives.
class Recorder {
 public:
  explicit Recorder(const char* name) {
    foundation::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                                [this](const foundation::Notification&) { ++count; });
  }
  // The registered callback writes through this, so it must be gone before the object is.
  ~Recorder() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
  int count = 0;
};

// Makes the factory hand out the test's DrivenSession for any URL and undoes that afterwards,
// since the factory and the catalogue are shared by the whole process.
class EngineSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MediaEngineFactory::shared().setKind(MediaEngineKind::mpv);
    // Each asset gets the same session, whatever its address. The maker captures the fixture, so
    // it has to be cleared in TearDown.
    MediaEngineFactory::shared().setSessionMaker([this](const net::URL&) { return session_; });
  }
  void TearDown() override {
    player_.reset();
    // Runs the listener blocks still queued by change while session_ is alive, as they point to it
    // without owning it.
    dispatch::drainMain();
    MediaEngineFactory::shared().setSessionMaker(nullptr);
    MediaEngineFactory::shared().setKind(MediaEngineKind::scripted);
    StreamCatalogue::shared().reset();
  }

  // Returns an item that is ready and playing. Play comes before the load finishes, so the player
  // has to remember the request and start the engine later, which the buffering test checks
  // through rates.
  PlayerItemPtr playLoaded(double duration = 60) {
    auto item = PlayerItem::playerItemWithURL(*net::URL::parse("http://127.0.0.1/film.m3u8"));
    player_ = Player::playerWithPlayerItem(item);
    player_->play();
    session_->change([&](EngineState& s) {
      s.load = EngineState::Load::loaded;
      s.duration = duration;
      s.videoSize = ui::Size(320, 180);
    });
    // Readiness arrives through the main queue, so the loop has to be run here; the limit turns a
    // hang into a failure.
    EXPECT_TRUE(dispatch::runMainUntil([&] { return item->status() == PlayerItem::Status::ReadyToPlay; }, 10));
    return item;
  }

  std::shared_ptr<DrivenSession> session_ = std::make_shared<DrivenSession>();
  PlayerPtr player_;
};

TEST_F(EngineSessionTest, TheFactoryChoosesTheEngineOfEachAsset) {
  auto url = *net::URL::parse("http://127.0.0.1/live.m3u8");
  EXPECT_EQ(URLAsset::URLAssetWithURL(url)->engineSession(), session_);
  // A script registered for a prefix wins over the mpv kind: that asset gets no engine session,
  // while other addresses still do.
  StreamCatalogue::shared().setScriptForPrefix("http://127.0.0.1/scripted/", StreamScript{});
  EXPECT_EQ(URLAsset::URLAssetWithURL(*net::URL::parse("http://127.0.0.1/scripted/a.m3u8"))->engineSession(), nullptr)
      << "a scripted address keeps its exact timing";
  MediaEngineFactory::shared().setKind(MediaEngineKind::scripted);
  EXPECT_EQ(URLAsset::URLAssetWithURL(url)->engineSession(), nullptr);
}

TEST_F(EngineSessionTest, KeysLoadWithTheStreamAndTellItsTracks) {
  auto asset = URLAsset::URLAssetWithURL(*net::URL::parse("http://127.0.0.1/live.m3u8"));
  // Atomic because the completion may run on a background queue while this thread polls it.
  std::atomic<bool> loaded{false};
  asset->loadValuesAsynchronouslyForKeys({"tracks", "playable", "nonsense"}, [&] { loaded = true; });
  // The session stays in its loading state until the test changes it, so this intermediate status
  // can be checked without a race.
  EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), KeyValueStatus::Loading);
  session_->change([](EngineState& s) {
    s.load = EngineState::Load::loaded;
    s.live = true;
  });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return loaded.load(); }, 10));
  EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), KeyValueStatus::Loaded);
  // An unknown key fails on its own, without failing the others or holding back the completion.
  EXPECT_EQ(asset->statusOfValueForKey("nonsense", nullptr), KeyValueStatus::Failed);
  EXPECT_TRUE(asset->isPlayable());
  // A live stream has no known end, so its duration is indefinite and not zero.
  EXPECT_TRUE(asset->duration().isIndefinite());
  auto audible = asset->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible);
  ASSERT_TRUE(audible);
  EXPECT_EQ(audible, asset->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible))
      << "the same group every time";
  ASSERT_EQ(audible->options().size(), 2u);
  EXPECT_EQ(audible->defaultOption(), audible->options()[0]);
  EXPECT_EQ(audible->options()[1]->extendedLanguageTag(), "slv");
  EXPECT_EQ(audible->options()[1]->commonMetadata().front().stringValue, "Slovenščina");
  auto legible = asset->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicLegible);
  ASSERT_TRUE(legible);
  // Subtitles may be switched off, so the group accepts an empty selection and, with no track
  // flagged as default, offers none.
  EXPECT_TRUE(legible->allowsEmptySelection());
  EXPECT_EQ(legible->defaultOption(), nullptr);
}

TEST_F(EngineSessionTest, AFailedLoadFailsTheKeysAndTheItem) {
  auto item = PlayerItem::playerItemWithURL(*net::URL::parse("http://127.0.0.1/gone.m3u8"));
  std::atomic<bool> loaded{false};
  // The asset asks for the load first and the item asks again once it has a player, which accounts
  // for the two loads counted at the end.
  item->asset()->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [&] { loaded = true; });
  player_ = Player::playerWithPlayerItem(item);
  player_->play();
  auto error = base::Error::make(AVFoundationErrorDomain, AVErrorUnknown, "The server answered 403");
  session_->change([&](EngineState& s) {
    s.load = EngineState::Load::failed;
    s.error = error;
  });
  // Both conditions are needed: the keys and the item learn of the failure by different routes, in
  // no fixed order.
  ASSERT_TRUE(dispatch::runMainUntil([&] { return loaded && item->status() == PlayerItem::Status::Failed; }, 10));
  base::ErrorPtr keyError;
  EXPECT_EQ(item->asset()->statusOfValueForKey("playable", &keyError), KeyValueStatus::Failed);
  // The session's own error reaches both the key and the item, so the server's words are not
  // replaced by a general message.
  EXPECT_EQ(keyError, error);
  EXPECT_EQ(item->error(), error);
  EXPECT_FALSE(item->asset()->isPlayable());
  EXPECT_EQ(player_->rate(), 0) << "a failed item stops its player";
  EXPECT_EQ(session_->loads, 2) << "the asset and the item ask the one load";
}

// Walks one item through a stall, recovery, the end and a failure after loading, checking the
// notification and player status at each stage.
TEST_F(EngineSessionTest, BufferingStallsTheEndAndALaterFailureAreTold) {
  Recorder stalls(AVPlayerItemPlaybackStalledNotification);
  Recorder ends(foundation::AVPlayerItemDidPlayToEndTimeNotification);
  Recorder failures(AVPlayerItemFailedToPlayToEndTimeNotification);
  auto item = playLoaded();
  EXPECT_EQ(player_->timeControlStatus(), Player::TimeControlStatus::Playing);
  EXPECT_EQ(session_->rates.back(), 1.0) << "the engine plays once the player does";
  EXPECT_EQ(item->duration().seconds(), 60);
  EXPECT_EQ(item->presentationSize(), ui::Size(320, 180));

  // The raised stall count goes with the stalled notification, and the buffering flag with the
  // waiting status; the position becomes the player's current time.
  session_->change([](EngineState& s) {
    s.buffering = true;
    s.stalls = 1;
    s.position = 10;
  });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return stalls.count == 1; }, 10));
  dispatch::drainMain();
  EXPECT_EQ(player_->timeControlStatus(), Player::TimeControlStatus::WaitingToPlayAtSpecifiedRate);
  EXPECT_EQ(player_->reasonForWaitingToPlay(), std::string(AVPlayerWaitingToMinimizeStallsReason));
  EXPECT_EQ(player_->currentTime().seconds(), 10);
  // The stall count stays at 1, so recovery changes the status alone.
  session_->change([](EngineState& s) { s.buffering = false; });
  ASSERT_TRUE(dispatch::runMainUntil(
      [&] { return player_->timeControlStatus() == Player::TimeControlStatus::Playing; }, 10));

  session_->change([](EngineState& s) {
    s.ended = true;
    s.position = 60;
  });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return ends.count == 1; }, 10));
  // Draining the queue gives a second end notification the chance to arrive, so the count checked
  // below means something.
  dispatch::drainMain();
  EXPECT_EQ(player_->rate(), 0) << "the player pauses at the end";
  EXPECT_EQ(session_->rates.back(), 0.0);
  EXPECT_EQ(ends.count, 1) << "told once";

  // Reaching the end set the rate to 0, so the player is started again to make the coming failure
  // interrupt playback.
  player_->play();
  session_->change([](EngineState& s) {
    s.ended = false;
    s.failedAfterLoading = true;
    s.error = base::Error::make(AVFoundationErrorDomain, AVErrorUnknown, "lost");
  });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return failures.count == 1; }, 10));
  EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
  // The log stays readable after the failure and still holds the one stall from earlier.
  EXPECT_EQ(item->accessLog()->events().front().numberOfStalls, 1);
}

// The statistics' dropped frames are the engine's own: pictures dropped late
// at the output and skipped by the decoder are both never shown.
TEST_F(EngineSessionTest, TheAccessLogCountsTheEnginesDroppedFrames) {
  auto item = playLoaded();
  EXPECT_EQ(item->accessLog()->events().front().numberOfDroppedVideoFrames, 0) << "a session with none";
  struct Case {
    std::int64_t output, decoder, logged;
  };
  // The engine's figures are running totals, so the log adds the two sources but not successive
  // states: after 3 + 2 = 5, the last case gives 40 + 7 = 47, not 52.
  for (const Case& c : {Case{3, 0, 3}, Case{3, 2, 5}, Case{40, 7, 47}}) {
    session_->change([&](EngineState& s) {
      s.droppedFrames = c.output;
      s.decoderDroppedFrames = c.decoder;
    });
    // change only queues the listener call, so the queue is run before the log is read.
    dispatch::drainMain();
    EXPECT_EQ(item->accessLog()->events().front().numberOfDroppedVideoFrames, c.logged)
        << c.output << " dropped at the output, " << c.decoder << " by the decoder";
  }
}

TEST_F(EngineSessionTest, SeeksAndTrackChoicesReachTheEngine) {
  auto item = playLoaded();
  std::optional<bool> first, second;
  // The completion is held as an optional to tell three outcomes apart: not called, called with
  // false, and called with true.
  player_->seekToTime(Time::makeWithSeconds(12.5), Time::zero(), Time::zero(), [&](bool done) { first = done; });
  ASSERT_EQ(session_->seeks.size(), 1u);
  EXPECT_EQ(session_->seeks.back(), std::make_pair(12.5, true)) << "zero tolerance is exact";
  // playLoaded gave the stream a length of 60, so 500 becomes 60. Leaving out the tolerances makes
  // the seek inexact.
  player_->seekToTime(Time::makeWithSeconds(500), [&](bool done) { second = done; });
  EXPECT_EQ(session_->seeks.back(), std::make_pair(60.0, false)) << "clamped to the length, to a key frame";
  // The session dropped the first completion without calling it, so the false has to come from the
  // player, delivered while the main loop runs.
  ASSERT_TRUE(dispatch::runMainUntil([&] { return first.has_value(); }, 10));
  EXPECT_FALSE(*first) << "replaced by the later seek";
  // Finishes the second seek by hand; its completion must have run by the time this call returns.
  session_->seekDone(true);
  ASSERT_TRUE(second);
  EXPECT_TRUE(*second);

  auto audible = item->asset()->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible);
  auto legible = item->asset()->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicLegible);
  item->selectMediaOption(audible->options()[1], audible);
  item->selectMediaOption(legible->options()[0], legible);
  // A null option switches subtitles off and reaches the engine as an empty index, distinct from
  // index 0 for the first track.
  item->selectMediaOption(nullptr, legible);
  EXPECT_EQ(session_->audioChoices, std::vector<std::size_t>{1});
  EXPECT_EQ(session_->subtitleChoices, (std::vector<std::optional<std::size_t>>{0, std::nullopt}));
  EXPECT_EQ(item->selectedMediaOptionInMediaSelectionGroup(audible), audible->options()[1]);

  // The layer shows the engine's picture.
  auto layer = PlayerLayer::playerLayerWithPlayer(player_);
  EXPECT_EQ(layer->currentFrame(), nullptr);
  // The frame is set without calling change, so the layer must ask the session for its picture on
  // each call instead of waiting to be told.
  session_->frame = std::make_shared<VideoFrame>();
  EXPECT_EQ(layer->currentFrame(), session_->frame);
}

}  // namespace
}  // namespace platform::media
