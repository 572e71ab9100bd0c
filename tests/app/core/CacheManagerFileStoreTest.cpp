/*
 * Checks the file side of the cache: an object is wrapped in an item with an expiry date, archived
 * to one file per key in a folder under tmp, and read back through the archive registry. A
 * hand-moved clock decides expiry, and captured log lines show failures that the calls themselves
 * do not report. The fixture registers the test class and empties the folder before each test
 * builds on it. Expiry, damaged files, awkward keys, failed writes and a purged folder are
 * covered, and lastly the cutting of lifetimes to whole seconds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/KLCacheItem.h"
#include "core/KLCacheManager.h"
#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/KeyedArchive.h"
#include "support/LogCapture.h"

using lumidor::KLCacheFileStore;
using lumidor::KLCacheItem;
using lumidor::KLCacheManager;
namespace base = platform::base;
namespace fnd = platform::foundation;
using base::Any;

namespace {

// A guide-map-like record that archives its one field.
class GuideDay : public fnd::Archivable {
 public:
  explicit GuideDay(std::string title = {}) : title(std::move(title)) {}
  // Must match the name registered in SetUp, by which a stored file finds its way back to this
  // class; the field key is likewise shared with the decoder there.
  std::string archiveClassName() const override { return "CacheTestGuideDay"; }
  void encodeWithCoder(fnd::Coder& coder) const override { coder.encodeString(title, "title"); }
  std::string title;
};

// A record that contains itself: it cannot be archived.
class Loop : public fnd::Archivable {
 public:
  std::string archiveClassName() const override { return "CacheTestLoop"; }
  // Encoding this record asks for the same record again, so the archiver has to notice the cycle
  // and give up instead of recursing without end.
  void encodeWithCoder(fnd::Coder& coder) const override { coder.encodeObject(this, "self"); }
};

class CacheFileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fnd::ArchiveRegistry::registerClass("CacheTestGuideDay", [](const fnd::Decoder& d) -> fnd::ArchivablePtr {
      return std::make_shared<GuideDay>(d.decodeStringForKey("title").value_or(""));
    });
    base::Clock::setCurrent(clock_);
    // Each test starts from an empty store, also when tests share a process.
    std::error_code ignored;
    // Comes before the manager is built, and uses the error_code overload so that a failed removal
    // does not throw.
    std::filesystem::remove_all(KLCacheManager::cachePath(), ignored);
    cache_ = std::make_unique<KLCacheManager>(std::string());
  }
  void TearDown() override {
    cache_.reset();
    base::Clock::setCurrent(nullptr);
  }
  std::shared_ptr<GuideDay> read(std::string_view key, bool* expired = nullptr) {
    return cache_->getObject<GuideDay>(key, KLCacheFileStore, expired);
  }

  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  std::unique_ptr<KLCacheManager> cache_;
  platform::testing::LogCapture log_;
};

TEST_F(CacheFileStoreTest, RoundTripThenExpiryDeletesTheFile) {
  // The lifetime loses its fraction: 86400.9 is stored as 86400, so the item still reads after
  // 86399 s and is gone at 86400 s, the expiry moment itself.
  cache_->setObject(std::make_shared<GuideDay>("Monday"), "EPG-12-2024", KLCacheFileStore, 86400.9);
  std::string path = KLCacheManager::cacheFilePathForKey("EPG-12-2024");
  EXPECT_EQ(path, base::Paths::join(base::Paths::tmp(), "cache/EPG-12-2024.dat"));
  ASSERT_TRUE(base::FileUtil::fileExists(path));

  // The file holds the item: object, expiry date and whole-second lifetime.
  auto stored = fnd::unarchive<KLCacheItem>(path);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->cacheInterval(), 86400);
  EXPECT_EQ(stored->expiryDate(), clock_->now().dateByAddingTimeInterval(86400));
  auto title = std::dynamic_pointer_cast<GuideDay>(stored->object().getObject<fnd::Archivable>());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->title, "Monday");

  clock_->advance(86399);
  // Set to the opposite of the expected answer, so the check fails if the call leaves the flag
  // alone.
  bool expired = true;
  auto day = read("EPG-12-2024", &expired);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->title, "Monday");
  EXPECT_FALSE(expired);
  EXPECT_TRUE(read("EPG-12-2024")) << "the flag may be left out";

  clock_->advance(1);
  expired = false;
  EXPECT_FALSE(read("EPG-12-2024", &expired));
  EXPECT_TRUE(expired);
  EXPECT_FALSE(base::FileUtil::fileExists(path));
  EXPECT_EQ(log_.count("Successfully removed cache from disk for Cache Path: " + path), 1u);

  // A second read finds no file and deletes nothing.
  expired = false;
  EXPECT_FALSE(read("EPG-12-2024", &expired));
  EXPECT_TRUE(expired);
  EXPECT_EQ(log_.count("Successfully removed cache from disk"), 1u);
}

TEST_F(CacheFileStoreTest, KeyNeverWrittenReadsAsExpiredNothing) {
  bool expired = false;
  EXPECT_FALSE(cache_->objectForKey("never", KLCacheFileStore, &expired));
  EXPECT_TRUE(expired);
}

TEST_F(CacheFileStoreTest, WritingReplacesTheFile) {
  cache_->setObject(std::make_shared<GuideDay>("old"), "k", KLCacheFileStore, 60);
  cache_->setObject(std::make_shared<GuideDay>("new"), "k", KLCacheFileStore, 60);
  ASSERT_TRUE(read("k"));
  EXPECT_EQ(read("k")->title, "new");
  // An object of another class reads as nothing through the typed helper, but is there.
  EXPECT_FALSE(cache_->getObject<Loop>("k", KLCacheFileStore));
}

TEST_F(CacheFileStoreTest, DamagedFilesAreLoggedRemovedAndReadAsNothing) {
  std::string full;
  {
    // A real archive made in memory: half of it serves as the truncated case, and the whole is
    // written later to show that an undamaged file put there by hand does read.
    KLCacheItem item(Any::object<fnd::Archivable>(std::make_shared<GuideDay>("Tuesday")), 60);
    auto data = fnd::KeyedArchiver::archivedDataWithRootObject(item);
    ASSERT_TRUE(data);
    full.assign(data->begin(), data->end());
  }
  struct Case {
    const char* name;
    std::string contents;
  };
  // The last case is well formed and names a registered class, but its root is no cache item, so
  // it must fail on the type and not on the parsing.
  const Case cases[] = {
      {"garbage", "not an archive at all"},
      {"truncated", full.substr(0, full.size() / 2)},
      {"empty", ""},
      {"another class at the top", R"({"$archiver":"LumidorKeyedArchive","$version":1,"$top":{"$class":"CacheTestGuideDay","title":"x"}})"},
  };
  for (const auto& c : cases) {
    std::string path = KLCacheManager::cacheFilePathForKey("bad");
    ASSERT_TRUE(base::FileUtil::writeFileAtomically(path, c.contents)) << c.name;
    bool expired = false;
    EXPECT_FALSE(cache_->objectForKey("bad", KLCacheFileStore, &expired)) << c.name;
    EXPECT_TRUE(expired) << c.name;
    EXPECT_FALSE(base::FileUtil::fileExists(path)) << c.name;
    // The path is the same for each case and the log is kept for the whole test, so the count
    // grows; hence at least one.
    EXPECT_GE(log_.count("Failed to read cache from disk for Cache Path: " + path), 1u) << c.name;
  }
  // The whole archive still reads.
  ASSERT_TRUE(base::FileUtil::writeFileAtomically(KLCacheManager::cacheFilePathForKey("good"), full));
  ASSERT_TRUE(read("good"));
  EXPECT_EQ(read("good")->title, "Tuesday");
}

TEST_F(CacheFileStoreTest, UnsafeKeysStayInsideTheFolderAndDistinct) {
  // Some of these would meet under a simpler scheme: a/b and a%2Fb if the escape sign were not
  // escaped itself, and the two 300-character keys if names were just cut. 120 slashes at three
  // characters each would make 360, over the 255 allowed below. The NUL key states its length, as
  // a C string would end at nul.
  const std::vector<std::string> keys = {
      "../escape", "../../etc/passwd", "/absolute", "a/b", "a%2Fb", "a_2Fb", "..", ".", "", "a.b", "a%2Eb",
      std::string("nul\0byte", 8), "line\nbreak", "tab\tand\x7f", "caf\xc3\xa9", std::string(300, 'x'),
      std::string(299, 'x') + "y", std::string(120, '/'),
  };
  std::set<std::string> paths;
  const auto tmpBefore = base::FileUtil::listDirectory(base::Paths::tmp());
  const std::string folder = KLCacheManager::cachePath();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string path = KLCacheManager::cacheFilePathForKey(keys[i]);
    ASSERT_EQ(path.rfind(folder + "/", 0), 0u) << i;
    std::string name = path.substr(folder.size() + 1);
    EXPECT_EQ(name.find('/'), std::string::npos) << i;
    EXPECT_EQ(name.find(".."), std::string::npos) << i;
    EXPECT_LE(name.size(), 255u) << i;
    // Goes through unsigned char, as a signed char would make the bytes of é negative and so below
    // 0x20.
    EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; })) << i;
    paths.insert(path);
    cache_->setObject(std::make_shared<GuideDay>("day " + std::to_string(i)), keys[i], KLCacheFileStore, 60);
  }
  EXPECT_EQ(paths.size(), keys.size()) << "distinct keys, distinct files";
  // Reading starts only once the whole set is written, so a key that overwrote another's file
  // shows up as the wrong day number.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto day = read(keys[i]);
    ASSERT_TRUE(day) << i;
    EXPECT_EQ(day->title, "day " + std::to_string(i));
  }
  // Nothing was written beside the folder.
  EXPECT_EQ(base::FileUtil::listDirectory(base::Paths::tmp()), tmpBefore);
  EXPECT_EQ(base::FileUtil::listDirectory(folder)->size(), keys.size());
}

TEST_F(CacheFileStoreTest, FailuresAreLoggedNotReported) {
  // The caller is told nothing of the failure; the log line and the absent file are the signs of
  // it.
  cache_->setObject(std::make_shared<Loop>(), "loop", KLCacheFileStore, 60);
  EXPECT_EQ(log_.count("Failed to persist cache to disk with key: loop"), 1u);
  EXPECT_FALSE(base::FileUtil::fileExists(KLCacheManager::cacheFilePathForKey("loop")));

  // Only store 1 is a store.
  cache_->setObject(std::make_shared<GuideDay>("x"), "other", 2, 60);
  EXPECT_FALSE(base::FileUtil::fileExists(KLCacheManager::cacheFilePathForKey("other")));
  bool expired = false;
  EXPECT_FALSE(cache_->objectForKey("other", 2, &expired));
  EXPECT_TRUE(expired);
}

TEST_F(CacheFileStoreTest, WritingAfterThePlatformPurgedTheFolder) {
  // The manager was already built in SetUp, so the write itself must bring the folder back.
  ASSERT_TRUE(base::FileUtil::removeItem(KLCacheManager::cachePath()));
  cache_->setObject(std::make_shared<GuideDay>("back"), "k", KLCacheFileStore, 60);
  ASSERT_TRUE(read("k"));
  EXPECT_EQ(read("k")->title, "back");
}

TEST_F(CacheFileStoreTest, NothingOrAPlainValueInAnItem) {
  cache_->setObject(nullptr, "empty", KLCacheFileStore, 60);
  bool expired = true;
  // The flag separates this from a key never written: both read as null, but there it is true.
  EXPECT_FALSE(cache_->objectForKey("empty", KLCacheFileStore, &expired));
  EXPECT_FALSE(expired) << "a fresh item holding nothing";

  // Items of the memory cache archive plain values too; a negative lifetime truncates toward zero.
  base::Dictionary map{{"12", Any(base::Array{Any(1), Any(2)})}};
  // -5.7 becomes -5, where rounding down would give -6. The expiry date is passed in here and must
  // survive the archive unchanged.
  KLCacheItem item(Any(map), clock_->now(), -5.7);
  auto data = fnd::KeyedArchiver::archivedDataWithRootObject(item);
  ASSERT_TRUE(data);
  auto back = fnd::unarchiveData<KLCacheItem>(*data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->object(), Any(map));
  EXPECT_EQ(back->expiryDate(), item.expiryDate());
  EXPECT_EQ(back->cacheInterval(), -5);
}

TEST(CacheItemTest, WholeSeconds) {
  struct Case {
    double in;
    std::int64_t out;
  };
  // Values beyond the 64-bit range stop at its ends and NaN becomes 0, as converting them straight
  // from double is undefined in C++. The fraction is dropped toward zero, so -0.9 gives 0 and
  // -301.5 gives -301.
  for (const Case& c : {Case{86400.9, 86400}, Case{-0.9, 0}, Case{-301.5, -301}, Case{1e300, INT64_MAX},
                        Case{-1e300, INT64_MIN}, Case{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    EXPECT_EQ(KLCacheItem::wholeSeconds(c.in), c.out) << c.in;
  }
}

}  // namespace
