// Assets: asynchronous key loading by the clock, key statuses, and the
// catalogue that scripts each address.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/dispatch/Dispatch.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/URLAsset.h"
#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;

class URLAssetTest : public MediaTest {
 protected:
  // Asks for the keys and counts completions, noting whether they ran off the main thread.
  void load(const URLAssetPtr& asset, std::vector<std::string> keys = {"tracks", "playable"}) {
    asset->loadValuesAsynchronouslyForKeys(keys, [this] {
      // The completion runs on another thread, hence the atomics. The flag is stored before the
      // count goes up, so a test that sees the new count also reads that completion's flag.
      offMain_ = !dispatch::isMainThread();
      ++completions_;
    });
  }
  std::atomic<int> completions_{0};
  std::atomic<bool> offMain_{false};
};

TEST_F(URLAssetTest, KeysLoadAfterTheScriptedDelayAndCompleteOnABackgroundQueue) {
  StreamScript script;
  script.loadDelay = 2;
  // The script must be in the catalogue before the asset is made, since the asset takes it then.
  StreamCatalogue::shared().setScript("http://cdn.test/a.m3u8", script);
  auto asset = URLAsset::URLAssetWithURL(url("http://cdn.test/a.m3u8"));
  EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), KeyValueStatus::Unknown);

  load(asset);
  EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), KeyValueStatus::Loading);
  EXPECT_EQ(asset->statusOfValueForKey("duration", nullptr), KeyValueStatus::Unknown);  // not asked
  // 1.9 s of the 2 s delay: still nothing. The next 0.1 s completes it.
  clock_->advance(1.9);
  dispatch::drainMain();
  EXPECT_EQ(completions_, 0);

  clock_->advance(0.1);
  // The completion comes from a background queue, so draining the main queue wouldn't be enough;
  // the test waits for the count.
  ASSERT_TRUE(runMainUntil([&] { return completions_ == 1; }));
  EXPECT_TRUE(offMain_);
  base::ErrorPtr error;
  EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), KeyValueStatus::Loaded);
  EXPECT_EQ(asset->statusOfValueForKey("playable", &error), KeyValueStatus::Loaded);
  // Asking for the status of a loaded key leaves the error pointer null.
  EXPECT_EQ(error, nullptr);
  EXPECT_TRUE(asset->isPlayable());
  EXPECT_EQ(asset->duration().seconds(), 3600);

  // Loaded keys answer a new request at once, without waiting for the clock.
  load(asset, {"playable"});
  EXPECT_TRUE(runMainUntil([&] { return completions_ == 2; }));
}

TEST_F(URLAssetTest, AFailedLoadGivesEveryKeyTheScriptedError) {
  StreamScript script;
  script.loadFailure = base::Error::make("NSURLErrorDomain", -1100, "The requested URL was not found on this server.");
  StreamCatalogue::shared().setScript("http://cdn.test/gone.m3u8", script);
  auto asset = URLAsset::URLAssetWithURL(url("http://cdn.test/gone.m3u8"));
  // A failed load still completes the request once; the failure shows in the status of each key
  // asked for.
  load(asset);
  clock_->advance(script.loadDelay);
  ASSERT_TRUE(runMainUntil([&] { return completions_ == 1; }));

  for (const char* key : {"tracks", "playable"}) {
    // A fresh pointer for each key, so an error left by the first can't pass for the second's.
    base::ErrorPtr error;
    EXPECT_EQ(asset->statusOfValueForKey(key, &error), KeyValueStatus::Failed) << key;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), -1100);
    EXPECT_EQ(error->localizedDescription(), "The requested URL was not found on this server.");
  }
  EXPECT_FALSE(asset->isPlayable());
  EXPECT_TRUE(asset->tracks().empty());
}

TEST_F(URLAssetTest, AnUnknownKeyFailsAndAnUnplayableAssetStillLoads) {
  StreamScript script;
  script.playable = false;
  StreamCatalogue::shared().setScript("http://cdn.test/drm.m3u8", script);
  auto asset = URLAsset::URLAssetWithURL(url("http://cdn.test/drm.m3u8"));
  // "lyrics" is no key the asset knows. It fails alone: the other keys load, and the request still
  // has one completion.
  load(asset, {"tracks", "playable", "lyrics"});
  clock_->advance(script.loadDelay);
  ASSERT_TRUE(runMainUntil([&] { return completions_ == 1; }));
  // Loaded means that the value is known, not that it is true: the key loads and the answer is no.
  EXPECT_EQ(asset->statusOfValueForKey("playable", nullptr), KeyValueStatus::Loaded);
  EXPECT_FALSE(asset->isPlayable());
  base::ErrorPtr error;
  EXPECT_EQ(asset->statusOfValueForKey("lyrics", &error), KeyValueStatus::Failed);
  ASSERT_NE(error, nullptr);
  // This error comes from the media framework's own domain, as the script holds no load failure.
  EXPECT_EQ(error->domain(), AVFoundationErrorDomain);
}

TEST_F(URLAssetTest, CancellingAnswersEveryWaitingRequestOnce) {
  auto asset = URLAsset::URLAssetWithURL(url("http://cdn.test/x.m3u8"));
  load(asset);
  // A second request for a key that is already loading waits beside the first, so cancelling owes
  // two completions.
  load(asset, {"tracks"});
  asset->cancelLoading();
  ASSERT_TRUE(runMainUntil([&] { return completions_ == 2; }));
  EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), KeyValueStatus::Cancelled);
  // The original delay passing later answers nobody twice.
  clock_->advance(1);
  dispatch::drainMain();
  // A short wait that is meant to time out: it gives a stray third completion the chance to show
  // itself.
  EXPECT_FALSE(runMainUntil([&] { return completions_ > 2; }, 0.05));
  EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), KeyValueStatus::Cancelled);
}

TEST_F(URLAssetTest, TheCatalogueMatchesExactAddressesThenTheLongestPrefixThenTheDefault) {
  StreamScript exact, shortPrefix, longPrefix;
  exact.duration = 10;
  shortPrefix.duration = 20;
  longPrefix.duration = 30;
  longPrefix.live = true;
  auto& catalogue = StreamCatalogue::shared();
  catalogue.setScriptForPrefix("http://cdn.test/", shortPrefix);
  catalogue.setScriptForPrefix("http://cdn.test/live/", longPrefix);
  catalogue.setScript("http://cdn.test/live/one.m3u8", exact);

  // This address also matches both prefixes, and the exact entry wins with 10.
  EXPECT_EQ(catalogue.scriptForURL("http://cdn.test/live/one.m3u8").duration, 10);
  // Both prefixes match here; the longer one is the live script.
  EXPECT_TRUE(catalogue.scriptForURL("http://cdn.test/live/two.m3u8").live);
  // Just the short prefix matches, which gives 20.
  EXPECT_EQ(catalogue.scriptForURL("http://cdn.test/vod/film.mp4").duration, 20);
  // Nobody scripted it: a playable hour of video on demand.
  auto fallback = catalogue.scriptForURL("http://elsewhere.test/film.mp4");
  EXPECT_EQ(fallback.duration, 3600);
  EXPECT_FALSE(fallback.live);
  EXPECT_TRUE(fallback.playable);
  EXPECT_EQ(URLAsset::URLAssetWithURL(url("http://cdn.test/live/two.m3u8"))->duration(), Time::indefinite());

  // An asset keeps the script it was made with.
  auto asset = URLAsset::URLAssetWithURL(url("http://cdn.test/vod/film.mp4"));
  catalogue.reset();
  // The emptied catalogue would now answer 3600 for this address, so 20 shows that the asset holds
  // its own copy of the script's values.
  EXPECT_EQ(asset->duration().seconds(), 20);
}

TEST_F(URLAssetTest, TracksFollowTheScript) {
  StreamScript script;
  script.audibleOptions = {{"English", "en", AVMediaTypeAudio}, {"Deutsch", "de", AVMediaTypeAudio}};
  script.legibleOptions = {{"English", "en", AVMediaTypeSubtitle}};
  StreamCatalogue::shared().setScript("http://cdn.test/t.m3u8", script);
  auto tracks = URLAsset::URLAssetWithURL(url("http://cdn.test/t.m3u8"))->tracks();
  std::vector<std::string> types;
  for (const auto& t : tracks) types.push_back(t->mediaType());
  // The video track is there without being scripted and comes first; then one track for each
  // audible option, then the legible ones. The subtitle track is the fourth, with ID 4.
  EXPECT_EQ(types, (std::vector<std::string>{AVMediaTypeVideo, AVMediaTypeAudio, AVMediaTypeAudio,
                                             AVMediaTypeSubtitle}));
  EXPECT_EQ(tracks.back()->trackID(), 4);
}

}  // namespace
}  // namespace platform::media
