/*
 * Checks the cache manager against a small lifetime table and a clock moved by hand. A typed entry
 * is wrapped in an item with an expiry date and lies in memory under its type and key; a plain
 * value lies there under its bare key and does not expire. After the expiry a typed read gives
 * nothing unless the caller passes a flag that comes back set. The fixture builds a new manager
 * over a removed cache folder for every test, so memory, files and log lines start from a known
 * state. One test reads the shared instance instead, and the last runs many threads against one
 * manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/KLCacheItem.h"
#include "core/KLCacheManager.h"
#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/LogCapture.h"

using lumidor::KLCacheItem;
using lumidor::KLCacheManager;
namespace KLCacheType = lumidor::KLCacheType;
namespace base = platform::base;
using base::Any;

namespace {

struct Channel {
  int id;
};
using ChannelList = std::vector<std::shared_ptr<Channel>>;

// A manager over a small table of our own, on a manual clock, with the log captured.
class CacheManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Clock::setCurrent(clock_);
    tablePath_ = base::Paths::join(base::Paths::home(), "CacheKeys.json");
    // MOVIES is left out on purpose; "NOT_A_TYPE" is not one of the manager's types.
    ASSERT_TRUE(base::FileUtil::writeFileAtomically(
        tablePath_, R"({"DEFAULT": 120, "CHANNEL_LIST": 300, "EPG_PROGRAMS": 301, "DEVICE_LIST": "45",
                        "NOT_A_TYPE": 999})"));
    // Each test starts from an empty store, also when tests share a process.
    std::error_code ignored;
    // The folder has to go before the manager is made, because SetUpMakesTheFolderOnce expects the
    // constructor to find none and create it. The overload with an error code does not throw on a
    // failed removal.
    std::filesystem::remove_all(KLCacheManager::cachePath(), ignored);
    cache_ = std::make_unique<KLCacheManager>(tablePath_);
  }
  void TearDown() override {
    // The manager is destroyed while the manual clock is still the current one, so it is not left
    // running on another clock than the one its expiry dates came from.
    cache_.reset();
    base::Clock::setCurrent(nullptr);
  }

  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  std::string tablePath_;
  std::unique_ptr<KLCacheManager> cache_;
  // Built with the fixture, before SetUp runs, so it also holds the lines logged while the manager
  // is made. Tests that look for those lines must not call clear first.
  platform::testing::LogCapture log_;
};

TEST_F(CacheManagerTest, LifetimesComeFromTheTable) {
  struct Case {
    std::string_view type;
    std::int64_t lifetime;
  };
  const Case cases[] = {
      {KLCacheType::CHANNEL_LIST, 300},
      {KLCacheType::EPG_PROGRAMS, 301},
      {KLCacheType::DEVICE_LIST, 45},  // a number written as text is read as a number
      {KLCacheType::MOVIES, 0},        // missing from the table
      {KLCacheType::DEFAULT, 120},
      {"", 120},                       // no type: DEFAULT
      {"NOT_A_TYPE", 120},             // a name the manager does not know: DEFAULT, whatever the table says
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cache_->expiryTimeForTypeSelector(c.type), c.lifetime) << c.type;
  }
  // The accessor named after a type has to give the same number as the lookup by the type's text,
  // zero for a missing one included.
  EXPECT_EQ(cache_->CHANNEL_LIST(), 300);
  EXPECT_EQ(cache_->MOVIES(), 0);
  EXPECT_EQ(cache_->DEFAULT(), 120);
  EXPECT_TRUE(log_.contains("Loaded CacheManager."));
}

// Three ways to have no usable table: no file at all (the empty text), JSON cut off in the middle,
// and valid JSON whose top level is an array. An unknown type falls back to DEFAULT, which is zero
// here as well.
TEST_F(CacheManagerTest, MissingOrBrokenTableGivesZeroEverywhere) {
  for (std::string text : {std::string(), std::string("{\"CHANNEL_LIST\": 3"), std::string("[300]")}) {
    std::string path = base::Paths::join(base::Paths::home(), "Other.json");
    if (text.empty()) {
      base::FileUtil::removeItem(path);
    } else {
      ASSERT_TRUE(base::FileUtil::writeFileAtomically(path, text));
    }
    KLCacheManager other(path);
    EXPECT_EQ(other.CHANNEL_LIST(), 0) << text;
    EXPECT_EQ(other.expiryTimeForTypeSelector("NOT_A_TYPE"), 0) << text;
  }
}

TEST_F(CacheManagerTest, ShippedTableHasALifetimeForEveryType) {
  // The shared instance takes no path, so the fixture's table, which lacks MOVIES, plays no part
  // here.
  auto& shared = KLCacheManager::sharedInstance();
// KL_CACHE_TYPES applies the macro to each name in its list, so a type added there without a
// positive lifetime in the shipped table fails here, and #name prints which one.
#define KL_EXPECT_LIFETIME(name) EXPECT_GT(shared.name(), 0) << #name;
  KL_CACHE_TYPES(KL_EXPECT_LIFETIME)
#undef KL_EXPECT_LIFETIME
  EXPECT_EQ(&shared, &KLCacheManager::sharedInstance());
}

TEST_F(CacheManagerTest, FreshUntilTheExpiryThenOnlyTheFlaggedReadServesIt) {
  auto channels = std::make_shared<ChannelList>(ChannelList{std::make_shared<Channel>(Channel{7})});
  cache_->setObject(channels, "ALL-12", KLCacheType::CHANNEL_LIST);

  // With a lifetime of 300 seconds the entry is still fresh at 299. Both kinds of read serve it
  // then, and the flag that came in set is cleared.
  clock_->advance(299);
  EXPECT_EQ(cache_->getObject<ChannelList>("ALL-12", KLCacheType::CHANNEL_LIST), channels)
      << "the very list stored, shared by reference";
  bool expired = true;
  EXPECT_EQ(cache_->getObject<ChannelList>("ALL-12", KLCacheType::CHANNEL_LIST, expired), channels);
  EXPECT_FALSE(expired);

  // The expiry moment itself already counts as expired: at 300 the read without a flag gives
  // nothing, just as at 400. The flagged read returns the same list both times, so an expired
  // entry is not dropped by being read.
  for (double at : {300.0, 400.0}) {
    // This sets an absolute time, unlike the advance above. The entry must have been stored no
    // later than 1500000000 for 300 seconds more to reach its expiry.
    clock_->set(base::Date::fromTimeIntervalSince1970(1500000000.0 + at));
    EXPECT_TRUE(cache_->objectForKey("ALL-12", KLCacheType::CHANNEL_LIST).isNull()) << at;
    expired = true;
    EXPECT_EQ(cache_->getObject<ChannelList>("ALL-12", KLCacheType::CHANNEL_LIST, expired), channels) << at;
    EXPECT_TRUE(expired) << at;
    // Only a flag that comes in set is written.
    expired = false;
    EXPECT_EQ(cache_->getObject<ChannelList>("ALL-12", KLCacheType::CHANNEL_LIST, expired), channels) << at;
    EXPECT_FALSE(expired) << at;
  }

  // No entry: nothing, and the flag stays as it came.
  expired = true;
  EXPECT_TRUE(cache_->objectForKey("ALL-13", KLCacheType::CHANNEL_LIST, expired).isNull());
  EXPECT_TRUE(expired);
  // The same key under another type is another entry.
  EXPECT_TRUE(cache_->objectForKey("ALL-12", KLCacheType::EPG_PROGRAMS, expired).isNull());
}

// The lifetime is halved as a whole number: 300 gives 150, 301 gives 150 and not 150.5, and 0
// gives 0. It counts from the call and not from the old expiry, so an entry stored at 0 and
// extended at 400 is fresh until 550.
TEST_F(CacheManagerTest, ExtendingGivesHalfTheLifetimeFromNow) {
  struct Case {
    std::string_view type;
    double extension;
  };
  for (const Case& c : {Case{KLCacheType::CHANNEL_LIST, 150}, Case{KLCacheType::EPG_PROGRAMS, 150},
                        Case{KLCacheType::MOVIES, 0}}) {
    clock_->set(base::Date::fromTimeIntervalSince1970(1500000000.0));
    cache_->setObject(Any("list"), "k", c.type);
    // 400 seconds is past both 300 and 301, so the extension is shown to revive an entry that has
    // already expired.
    clock_->advance(400);
    ASSERT_TRUE(cache_->objectForKey("k", c.type).isNull()) << c.type;

    cache_->extendCacheForObjectWithKey("k", c.type);
    bool expired = true;
    // The read by full typed key alone does not look at the expiry and returns the item itself,
    // which is how its interval and date can be checked.
    auto item = cache_->objectForKey(KLCacheManager::typedKey("k", c.type)).getObject<KLCacheItem>();
    ASSERT_TRUE(item) << c.type;
    EXPECT_EQ(item->cacheInterval(), c.extension) << c.type;
    EXPECT_EQ(item->expiryDate(), clock_->now().dateByAddingTimeInterval(c.extension)) << c.type;
    // An extension of zero has no fresh moment to look at, and the step would move the clock back
    // by one second.
    if (c.extension > 0) {
      clock_->advance(c.extension - 1);
      EXPECT_EQ(cache_->objectForKey("k", c.type), Any("list")) << c.type;
    }
    // At the new expiry the entry behaves as it did at the first one: hidden from the plain read,
    // served with the flag left set.
    clock_->set(item->expiryDate());
    EXPECT_TRUE(cache_->objectForKey("k", c.type).isNull()) << c.type;
    EXPECT_EQ(cache_->objectForKey("k", c.type, expired), Any("list")) << c.type;
    EXPECT_TRUE(expired) << c.type;
  }

  // Without an entry nothing is stored.
  cache_->extendCacheForObjectWithKey("none", KLCacheType::CHANNEL_LIST);
  EXPECT_TRUE(cache_->objectForKey("CHANNEL_LIST-none").isNull());
}

// A lifetime of zero puts the expiry at the moment of storing, and an entry is fresh only strictly
// before its expiry. The value is stored all the same, so a flagged read still finds it.
TEST_F(CacheManagerTest, TypeMissingFromTheTableIsExpiredAtOnce) {
  cache_->setObject(Any(42), "1", KLCacheType::MOVIES);
  EXPECT_TRUE(cache_->objectForKey("1", KLCacheType::MOVIES).isNull());
  bool expired = true;
  EXPECT_EQ(cache_->objectForKey("1", KLCacheType::MOVIES, expired), Any(42));
  EXPECT_TRUE(expired) << "not fresh is expired, also at the very moment of storing";
}

TEST_F(CacheManagerTest, StoringNothingLeavesAnEntryThatReadsAsNothing) {
  cache_->setObject(Any("old"), "k", KLCacheType::CHANNEL_LIST);
  // Storing null under a type replaces the old value with an item that holds nothing; it does not
  // remove the entry. The cleared flag below is what tells this case from a missing entry, where
  // the flag would stay set.
  cache_->setObject(nullptr, "k", KLCacheType::CHANNEL_LIST);
  EXPECT_TRUE(cache_->objectForKey("k", KLCacheType::CHANNEL_LIST).isNull());
  bool expired = true;
  EXPECT_TRUE(cache_->objectForKey("k", KLCacheType::CHANNEL_LIST, expired).isNull());
  EXPECT_FALSE(expired) << "the entry exists and is fresh";
  EXPECT_TRUE(cache_->objectForKey("CHANNEL_LIST-k").getObject<KLCacheItem>());
}

TEST_F(CacheManagerTest, TypedKeysPlainKeysAndRemoval) {
  EXPECT_EQ(KLCacheManager::typedKey("ALL-12", KLCacheType::CHANNEL_LIST), "CHANNEL_LIST-ALL-12");
  cache_->setObject(Any("channels"), "ALL-12", KLCacheType::CHANNEL_LIST);
  // The typed entry lies under "TYPE-key" in the one memory cache, as an item.
  auto item = cache_->getObject<KLCacheItem>("CHANNEL_LIST-ALL-12");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->object(), Any("channels"));
  EXPECT_EQ(item->cacheInterval(), 300);
  EXPECT_EQ(item->expiryDate(), clock_->now().dateByAddingTimeInterval(300));

  // Plain values are kept as given, with no expiry.
  auto items = std::make_shared<ChannelList>();
  cache_->setObject(items, "currentCategoryItemsKey");
  // A billion seconds is over thirty years, far past the lifetimes in the table.
  clock_->advance(1e9);
  EXPECT_EQ(cache_->getObject<ChannelList>("currentCategoryItemsKey"), items);
  EXPECT_FALSE(cache_->getObject<Channel>("currentCategoryItemsKey")) << "another type reads as nothing";
  // A plain value under a typed key's name is not an item: the typed read sees nothing.
  cache_->setObject(Any("plain"), "CHANNEL_LIST-x");
  bool expired = true;
  EXPECT_TRUE(cache_->objectForKey("x", KLCacheType::CHANNEL_LIST, expired).isNull());

  // Without a type, storing null makes the key read as nothing, and no item is involved.
  cache_->setObject(nullptr, "currentCategoryItemsKey");
  EXPECT_TRUE(cache_->objectForKey("currentCategoryItemsKey").isNull());
  cache_->setObject(Any(1), "p");
  cache_->removeObjectForKey("p");
  EXPECT_TRUE(cache_->objectForKey("p").isNull());
  // Removal by key and type must build the same typed key as the store did. The flagged read would
  // still return an expired entry, so null from it means the entry is gone.
  cache_->removeObjectForKey("ALL-12", KLCacheType::CHANNEL_LIST);
  EXPECT_TRUE(cache_->objectForKey("ALL-12", KLCacheType::CHANNEL_LIST, expired).isNull());
  EXPECT_TRUE(cache_->objectForKey("CHANNEL_LIST-ALL-12").isNull());
}

TEST_F(CacheManagerTest, MemoryWarningEmptiesTheMemoryCacheOnly) {
  auto record = std::make_shared<Channel>(Channel{1});
  std::weak_ptr<Channel> watch = record;
  // Moving the pointer in leaves the cache as the only owner of the record. With a copy, the local
  // would keep it alive and the weak pointer could not show that the cache let go.
  cache_->setObject(std::move(record), "ALL-12", KLCacheType::CHANNEL_LIST);
  cache_->setObject(Any("v"), "plain");
  std::string file = KLCacheManager::cacheFilePathForKey("guide");
  ASSERT_TRUE(base::FileUtil::writeFileAtomically(file, "kept"));

  // The checks follow directly, so the manager must have emptied its memory by the time post
  // returns.
  platform::foundation::NotificationCenter::defaultCenter().post(
      platform::foundation::UIApplicationDidReceiveMemoryWarningNotification);

  bool expired = true;
  EXPECT_TRUE(cache_->objectForKey("ALL-12", KLCacheType::CHANNEL_LIST, expired).isNull());
  EXPECT_TRUE(cache_->objectForKey("plain").isNull());
  EXPECT_TRUE(watch.expired()) << "the cache let go of the record";
  EXPECT_TRUE(base::FileUtil::fileExists(file));
}

TEST_F(CacheManagerTest, ClearCacheEmptiesBothLevelsAndMakesTheFolderAgain) {
  cache_->setObject(Any("v"), "k", KLCacheType::CHANNEL_LIST);
  cache_->setObject(Any("v"), "plain");
  ASSERT_TRUE(base::FileUtil::writeFileAtomically(KLCacheManager::cacheFilePathForKey("a"), "x"));
  // Making the manager already logged that the folder was created. Clearing here ties the lines
  // checked below to clearCache.
  log_.clear();

  cache_->clearCache();

  bool expired = true;
  EXPECT_TRUE(cache_->objectForKey("k", KLCacheType::CHANNEL_LIST, expired).isNull());
  EXPECT_TRUE(cache_->objectForKey("plain").isNull());
  bool isDirectory = false;
  ASSERT_TRUE(base::FileUtil::fileExists(KLCacheManager::cachePath(), &isDirectory));
  EXPECT_TRUE(isDirectory);
  EXPECT_EQ(base::FileUtil::listDirectory(KLCacheManager::cachePath()), std::vector<std::string>{});
  EXPECT_TRUE(log_.contains("Cache path removed successfully!"));
  EXPECT_TRUE(log_.contains("No Cache path. Let's create one!"));
  EXPECT_TRUE(log_.contains("Cache path created!"));

  // The platform purged the folder: the removal fails, and the folder is there again after.
  ASSERT_TRUE(base::FileUtil::removeItem(KLCacheManager::cachePath()));
  log_.clear();
  cache_->clearCache();
  EXPECT_TRUE(log_.contains("Failed to remove Cache path. Error: "));
  EXPECT_TRUE(base::FileUtil::fileExists(KLCacheManager::cachePath()));
}

TEST_F(CacheManagerTest, SetUpMakesTheFolderOnce) {
  EXPECT_TRUE(log_.contains("No Cache path. Let's create one!"));
  EXPECT_TRUE(log_.contains("Cache path created!"));
  EXPECT_EQ(KLCacheManager::cachePath(), base::Paths::join(base::Paths::tmp(), "cache"));
  log_.clear();
  // A second manager on the same folder must find it and leave it alone, so only the line about an
  // existing path is logged.
  KLCacheManager second(tablePath_);
  EXPECT_TRUE(log_.contains("Cache Path exists."));
  EXPECT_FALSE(log_.contains("Cache path created!"));
}

TEST_F(CacheManagerTest, KeyBuilders) {
  // These builders give the key without its type; typedKey puts the type in front, as in
  // CHANNEL_LIST-ALL-12.
  EXPECT_EQ(KLCacheManager::cacheKeyChannelsAll(Any(12)), "ALL-12");
  EXPECT_EQ(KLCacheManager::cacheKeyChannelsUsers(Any(12), Any(345)), "USER-12-345");
  EXPECT_EQ(KLCacheManager::cacheKeyChannelsMosaic(Any(12), Any(345)), "MOSAIC-12-345");
  EXPECT_EQ(KLCacheManager::cacheKeyFavouriteProducts(Any(12), Any(345)), "user-favourites-12-345");
  // Nobody signed in: the region and the user print as nothing does.
  EXPECT_EQ(KLCacheManager::cacheKeyChannelsAll(), "ALL-(null)");
  EXPECT_EQ(KLCacheManager::cacheKeyChannelsUsers(), "USER-(null)-(null)");
  EXPECT_EQ(KLCacheManager::cacheKeyChannelsMosaic(), "MOSAIC-(null)-(null)");
  EXPECT_EQ(KLCacheManager::cacheKeyFavouriteProducts(), "user-favourites-(null)-(null)");
}

TEST_F(CacheManagerTest, ManyThreadsReadAndWrite) {
  auto shared = std::make_shared<ChannelList>();
  std::vector<std::thread> threads;
  std::atomic<int> seen{0};
  for (int t = 0; t < 8; ++t) {
    // The loop variable t is captured by value, since it changes while the threads start. The rest
    // is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::string key = "k" + std::to_string(i % 10);
        // Adding t makes the threads do different operations in the same round, often on the same
        // key. In round 0 thread 0 stores, thread 1 reads and thread 5 takes the default branch.
        switch ((t + i) % 6) {
          case 0: cache_->setObject(shared, key, KLCacheType::CHANNEL_LIST); break;
          case 1: if (cache_->getObject<ChannelList>(key, KLCacheType::CHANNEL_LIST)) ++seen; break;
          case 2: cache_->extendCacheForObjectWithKey(key, KLCacheType::CHANNEL_LIST); break;
          case 3: cache_->removeObjectForKey(key, KLCacheType::CHANNEL_LIST); break;
          case 4: cache_->setObject(Any(i), key); break;
          default:
            // Few rounds meet both conditions: threads 5, 3, 1 and 7, and 5 again, at rounds 0,
            // 50, 100, 100 and 150. That makes five memory warnings amid the other work.
            if (i % 50 == 0) {
              platform::foundation::NotificationCenter::defaultCenter().post(
                  platform::foundation::UIApplicationDidReceiveMemoryWarningNotification);
            }
            bool expired = true;
            cache_->objectForKey(key, KLCacheType::CHANNEL_LIST, expired);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Whatever the interleaving, every entry left is whole.
  for (int i = 0; i < 10; ++i) {
    // The clock does not move in this test, so an entry that is left is still fresh, extended or
    // not. Null means the entry was removed, emptied by a warning or not stored.
    auto value = cache_->objectForKey("k" + std::to_string(i), KLCacheType::CHANNEL_LIST);
    EXPECT_TRUE(value.isNull() || value.getObject<ChannelList>() == shared);
  }
}

}  // namespace
