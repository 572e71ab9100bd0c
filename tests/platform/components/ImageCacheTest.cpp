// The memory and disk image cache.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/components/ImageCache.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/security/Digest.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"

namespace platform::components {
namespace {

using ImagePtr = std::shared_ptr<ui::Image>;

// A PNG header of the given size: all the image type reads.
ImagePtr png(std::uint8_t width, std::uint8_t height) {
  // Only the lowest byte of each size is filled in, so sides go up to 255. That suffices here,
  // where the size matters for telling images apart and for their memory cost in pixels.
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0,    0,   0,   width, 0,    0,    0,    height};
  return ui::Image::imageWithData(bytes);
}

// Runs the cache on a manual clock so that the age of stored files can be set by the test.
// Draining the main loop at the end keeps leftover callbacks from running in a later test.
class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { base::Clock::setCurrent(clock_); }
  void TearDown() override {
    base::Clock::setCurrent(nullptr);
    dispatch::drainMain();
  }
  // Stores and waits for the disk write.
  void storeAndWait(ImageCache& cache, const ImagePtr& image, const std::string& key) {
    // The flag is captured by reference, so this must not return before the callback has run.
    // Waiting here ensures that, and callers can then count on the file being there. A failed
    // assertion leaves only this helper, not the calling test.
    bool done = false;
    cache.storeImage(image, key, true, [&] { done = true; });
    ASSERT_TRUE(dispatch::runMainUntil([&] { return done; }));
  }
  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
};

TEST_F(ImageCacheTest, StoresInMemoryAndOnDiskUnderTheKeysMD5) {
  ImageCache cache("test");
  EXPECT_EQ(cache.diskCachePath(), base::Paths::join(base::Paths::join(base::Paths::caches(), "ImageCache"), "test"));
  auto image = png(10, 20);
  storeAndWait(cache, image, "http://host/logo.png");
  EXPECT_EQ(cache.imageFromMemoryCacheForKey("http://host/logo.png"), image);
  // The key is a URL with slashes, so the file is named by the key's digest and not by the key
  // itself.
  std::string file = base::Paths::join(cache.diskCachePath(), security::md5Hex("http://host/logo.png"));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(cache.diskImageExistsWithKey("http://host/logo.png"));
  EXPECT_FALSE(cache.diskImageExistsWithKey("http://host/other.png"));
  // This holds only if the directory had no other files in it when the test began.
  EXPECT_EQ(cache.getDiskCount(), 1u);
  EXPECT_EQ(cache.imageFromDiskCacheForKey("missing"), nullptr);
}

TEST_F(ImageCacheTest, DiskReadAfterMemoryIsClearedPromotesToMemory) {
  ImageCache cache("test");
  storeAndWait(cache, png(10, 20), "k");
  cache.clearMemory();
  EXPECT_EQ(cache.imageFromMemoryCacheForKey("k"), nullptr);
  // Memory was just shown to be empty, so this image is rebuilt from the stored bytes, and its
  // size shows they survived. The last check compares pointers: memory now holds this very object
  // and not another copy.
  auto fromDisk = cache.imageFromDiskCacheForKey("k");
  ASSERT_NE(fromDisk, nullptr);
  EXPECT_EQ(fromDisk->pixelWidth(), 10u);
  EXPECT_EQ(fromDisk->pixelHeight(), 20u);
  EXPECT_EQ(cache.imageFromMemoryCacheForKey("k"), fromDisk);
}

TEST_F(ImageCacheTest, AsynchronousQueryAnswersFromMemoryAtOnceAndFromDiskOnMain) {
  ImageCache cache("test");
  storeAndWait(cache, png(4, 4), "k");
  ImageCacheType type = ImageCacheType::none;
  // A memory hit calls back before the query returns, which is why the type is checked without
  // running the main loop.
  cache.queryDiskCacheForKey("k", [&](ImagePtr image, ImageCacheType t) { type = t; });
  EXPECT_EQ(type, ImageCacheType::memory);

  // With memory emptied, the same key has to be answered from disk, and that answer arrives
  // through the main loop.
  cache.clearMemory();
  bool answered = false;
  ImagePtr found;
  cache.queryDiskCacheForKey("k", [&](ImagePtr image, ImageCacheType t) {
    answered = true;
    found = image;
    type = t;
  });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return answered; }));
  EXPECT_NE(found, nullptr);
  EXPECT_EQ(type, ImageCacheType::disk);

  // The flag has to be reset, or the wait below would end at once on the previous answer. The
  // image and type still hold the disk hit, so finding null and none proves that this callback
  // replaced them.
  answered = false;
  cache.queryDiskCacheForKey("none", [&](ImagePtr image, ImageCacheType t) {
    answered = true;
    found = image;
    type = t;
  });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return answered; }));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(type, ImageCacheType::none);
}

TEST_F(ImageCacheTest, MemoryWarningEmptiesMemoryButNotDisk) {
  ImageCache cache("test");
  storeAndWait(cache, png(4, 4), "k");
  ui::Application::sharedApplication().receiveMemoryWarning();
  // Count before reading from disk, because a disk read puts the image back into memory.
  EXPECT_EQ(cache.memoryCount(), 0u);
  EXPECT_NE(cache.imageFromDiskCacheForKey("k"), nullptr);
}

TEST_F(ImageCacheTest, MemoryLimitsDropTheLeastRecentlyUsed) {
  ImageCache cache("test");
  // These images are stored in memory only, so there is no disk write to wait for. Reading a key
  // counts as use: the order from oldest is a, b, then b, a after the read, so storing c drops b.
  cache.setMaxMemoryCountLimit(2);
  cache.storeImage(png(1, 1), "a", false);
  cache.storeImage(png(1, 1), "b", false);
  cache.imageFromMemoryCacheForKey("a");  // a is now the more recent
  cache.storeImage(png(1, 1), "c", false);
  EXPECT_NE(cache.imageFromMemoryCacheForKey("a"), nullptr);
  EXPECT_EQ(cache.imageFromMemoryCacheForKey("b"), nullptr);
  EXPECT_NE(cache.imageFromMemoryCacheForKey("c"), nullptr);

  // A limit of 0 means no limit, as two images fit below. Clearing memory brings the cost back to
  // zero before the sums start.
  cache.setMaxMemoryCountLimit(0);
  cache.clearMemory();
  cache.setMaxMemoryCost(150);  // pixels
  cache.storeImage(png(10, 10), "big", false);
  cache.storeImage(png(5, 5), "small", false);
  // 10 × 10 + 5 × 5 = 125, within the limit of 150.
  EXPECT_EQ(cache.memoryCost(), 125u);
  cache.storeImage(png(5, 10), "more", false);  // 175 > 150: the oldest goes
  EXPECT_EQ(cache.imageFromMemoryCacheForKey("big"), nullptr);
  // Dropping the 100 of the oldest image leaves 25 + 50 = 75.
  EXPECT_EQ(cache.memoryCost(), 75u);
}

TEST_F(ImageCacheTest, CleaningTheDiskRemovesWhatOutlivedTheMaximumAge) {
  ImageCache cache("test");
  // The limit is in seconds and is measured on the test's clock, so the two images are stored 45
  // seconds apart without real waiting.
  cache.setMaxCacheAge(60);
  storeAndWait(cache, png(1, 1), "old");
  clock_->advance(45);
  storeAndWait(cache, png(1, 1), "new");
  clock_->advance(30);  // old is 75 s old, new 30 s
  bool cleaned = false;
  cache.cleanDisk([&] { cleaned = true; });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return cleaned; }));
  EXPECT_FALSE(cache.diskImageExistsWithKey("old"));
  EXPECT_TRUE(cache.diskImageExistsWithKey("new"));
}

TEST_F(ImageCacheTest, RemoveAndClearReachBothSides) {
  ImageCache cache("test");
  storeAndWait(cache, png(1, 1), "a");
  storeAndWait(cache, png(1, 1), "b");
  bool removed = false;
  // The flag asks for removal from disk as well as from memory, and the callback tells when the
  // disk part is done.
  cache.removeImageForKey("a", true, [&] { removed = true; });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return removed; }));
  EXPECT_EQ(cache.imageFromMemoryCacheForKey("a"), nullptr);
  EXPECT_FALSE(cache.diskImageExistsWithKey("a"));
  bool cleared = false;
  cache.clearDisk([&] { cleared = true; });
  ASSERT_TRUE(dispatch::runMainUntil([&] { return cleared; }));
  EXPECT_EQ(cache.getDiskCount(), 0u);
  EXPECT_NE(cache.imageFromMemoryCacheForKey("b"), nullptr);  // memory is left alone
}

}  // namespace
}  // namespace platform::components
