#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/Any.h"
#include "platform/foundation/KeyedArchive.h"

// The cache types: each names a kind of cached data, is the key of its
// lifetime in CacheKeys.json and a lifetime property of KLCacheManager.
#define KL_CACHE_TYPES(X)    \
  X(DEFAULT)                 \
  X(USER_PROFILES_LIST)      \
  X(TOP_PLAYED_CHANNELS)     \
  X(CHANNEL_LIST)            \
  X(MOVIES)                  \
  X(MOVIE_CATEGORY_ITEMS_LIST) \
  X(EPG_PROGRAMS)            \
  X(TIMESHIFT_INFO)          \
  X(TV_RECOMMENDATIONS)      \
  X(DEVICE_LIST)             \
  X(MOST_WATCHED_MOVIES)     \
  X(TOP_RATED_MOVIES)        \
  X(MOST_PURCHASED_MOVIES)   \
  X(VOD_RECOMMENDATIONS)     \
  X(USER_FAVORITES_MOVIES)   \
  X(USER_RECORDINGS)         \
  X(USER_SERIES_RECORDINGS)  \
  X(RECORDINGS)              \
  X(LAST_SEARCH_RESULT)      \
  X(USER_BOOKMARKS)          \
  X(USER_REMINDERS)          \
  X(PURCHASE_SUBSCRIPTION)   \
  X(PURCHASED_PRODUCTS)      \
  X(PURCHASED_PRODUCT_ITEMS) \
  X(AVAILABLE_PRODUCT_ITEMS)

namespace lumidor {

// The type selectors callers pass: KLCacheType::CHANNEL_LIST is "CHANNEL_LIST".
namespace KLCacheType {
#define KL_CACHE_TYPE_NAME(name) inline constexpr std::string_view name = #name;
KL_CACHE_TYPES(KL_CACHE_TYPE_NAME)
#undef KL_CACHE_TYPE_NAME
}  // namespace KLCacheType

// The file store's number, the only store of the file-store operations.
inline constexpr int KLCacheFileStore = 1;

// The app's shared cache of fetched records, on two levels.
//
// The memory cache holds typed entries — a KLCacheItem under "TYPE-key",
// expiring the type's lifetime (CacheKeys.json) after it was stored — and
// plain values under keys used as given. It holds the very records managers
// hand out (shared objects in platform::base::Any, e.g.
// Any::object(std::make_shared<std::vector<std::shared_ptr<KLChannelInfo>>>())),
// and is emptied on a memory warning. Expiry never removes an entry; it only
// changes what the reads answer.
//
// The file store keeps keyed archives with an explicit lifetime, one file
// per key in the folder "cache" of the temporary folder; an expired file is
// deleted when read.
//
// Every operation may be called from any thread: the memory cache is guarded
// by one lock and the file store by another, so operations on each are
// ordered among themselves. No operation reports an error; file-store
// failures are logged and read as nothing.
class KLCacheManager {
 public:
  static KLCacheManager& sharedInstance();

  // The shared instance reads the app's CacheKeys resource; this one reads
  // the given table (a missing or unreadable file gives 0 for every type).
  // It shares the file store's folder with every other instance.
  explicit KLCacheManager(const std::string& cacheKeysPath);
  ~KLCacheManager();
  KLCacheManager(const KLCacheManager&) = delete;
  KLCacheManager& operator=(const KLCacheManager&) = delete;

  // The lifetime in seconds of each type (0 when CacheKeys lacks it).
#define KL_CACHE_TYPE_LIFETIME(name) \
  std::int64_t name() const { return lifetimeOf(KLCacheType::name); }
  KL_CACHE_TYPES(KL_CACHE_TYPE_LIFETIME)
#undef KL_CACHE_TYPE_LIFETIME

  // ---- typed memory entries ----

  // The entry's object while its expiry date lies after now; Null when the
  // entry is missing or expired.
  platform::base::Any objectForKey(std::string_view key, std::string_view typeSelector) const;
  // The entry's object, fresh or expired; Null without an entry. Only when an
  // entry exists and `isExpired` comes in true is it set to whether the entry
  // has expired; otherwise it is left as it came.
  platform::base::Any objectForKey(std::string_view key, std::string_view typeSelector, bool& isExpired) const;
  // Stores a new item with the type's lifetime from now, replacing any
  // entry. A Null object leaves an entry whose reads answer Null.
  void setObject(platform::base::Any object, std::string_view key, std::string_view typeSelector);
  // Stores the entry's object again with half the type's lifetime (whole
  // seconds, truncated toward zero) from now. Nothing without an entry.
  void extendCacheForObjectWithKey(std::string_view key, std::string_view typeSelector);
  void removeObjectForKey(std::string_view key, std::string_view typeSelector);
  // The type's lifetime; the DEFAULT lifetime for no type ("") or a type
  // this manager does not know.
  std::int64_t expiryTimeForTypeSelector(std::string_view typeSelector) const;
  // The memory key of a typed entry: "TYPE-key".
  static std::string typedKey(std::string_view key, std::string_view typeSelector);

  // ---- plain memory entries: no item, no expiry ----

  platform::base::Any objectForKey(std::string_view key) const;
  // A Null object removes the entry.
  void setObject(platform::base::Any object, std::string_view key);
  void removeObjectForKey(std::string_view key);

  // ---- typed helpers: shared records of an exact type ----

  template <class T>
  std::shared_ptr<T> getObject(std::string_view key, std::string_view typeSelector) const {
    return objectForKey(key, typeSelector).template getObject<T>();
  }
  template <class T>
  std::shared_ptr<T> getObject(std::string_view key, std::string_view typeSelector, bool& isExpired) const {
    return objectForKey(key, typeSelector, isExpired).template getObject<T>();
  }
  template <class T>
  std::shared_ptr<T> getObject(std::string_view key) const {
    return objectForKey(key).template getObject<T>();
  }
  template <class T>
  void setObject(std::shared_ptr<T> object, std::string_view key, std::string_view typeSelector) {
    setObject(platform::base::Any::object(std::move(object)), key, typeSelector);
  }
  template <class T>
  void setObject(std::shared_ptr<T> object, std::string_view key) {
    setObject(platform::base::Any::object(std::move(object)), key);
  }

  // ---- the file store (store number KLCacheFileStore) ----

  // Archives the object with a lifetime of `forTime` truncated to whole
  // seconds, replacing the key's file. Logs when it cannot be written.
  void setObject(platform::foundation::ArchivablePtr object, std::string_view key, int inStore, double forTime);
  // The object of the key's file, or nullptr when there is none, it has
  // expired (the file is then deleted) or it cannot be read (logged, and the
  // file deleted). `isExpired`, when given, is always written: true unless a
  // fresh item was read.
  platform::foundation::ArchivablePtr objectForKey(std::string_view key, int fromStore, bool* isExpired = nullptr);
  template <class T>
  std::shared_ptr<T> getObject(std::string_view key, int fromStore, bool* isExpired = nullptr) {
    return std::dynamic_pointer_cast<T>(objectForKey(key, fromStore, isExpired));
  }
  // The folder of the file store: "cache" in the temporary folder.
  static std::string cachePath();
  // The file of a key. Keys are mapped reversibly to safe names (letters,
  // digits, "-" and "_" as they are, every other byte as %XX), so no key
  // reaches outside the folder and distinct keys never share a file; a name
  // too long for the file system becomes "%%" and the key's SHA-1.
  static std::string cacheFilePathForKey(std::string_view key);

  // Empties the memory cache and the file store; the folder is made again.
  void clearCache();
  // Empties the memory cache only, as a memory warning does.
  void clearMemoryCache() { didReceiveMemoryWarning(); }

  // ---- key builders, with the region and user of this moment ----

  static std::string cacheKeyChannelsAll();
  static std::string cacheKeyChannelsUsers();
  static std::string cacheKeyChannelsMosaic();
  static std::string cacheKeyFavouriteProducts();
  // The same keys for a given region and user id (numbers; Null prints "(null)").
  static std::string cacheKeyChannelsAll(const platform::base::Any& region);
  static std::string cacheKeyChannelsUsers(const platform::base::Any& region, const platform::base::Any& userId);
  static std::string cacheKeyChannelsMosaic(const platform::base::Any& region, const platform::base::Any& userId);
  static std::string cacheKeyFavouriteProducts(const platform::base::Any& region,
                                               const platform::base::Any& userId);

 private:
  std::int64_t lifetimeOf(std::string_view typeName) const;
  void loadCacheKeys(const std::string& path);
  // Step 3 of the set-up: the file store's folder exists afterwards, if it can.
  void ensureCachePath();
  void removeFileAtPath(const std::string& path);
  void didReceiveMemoryWarning();

  // Read once at creation, never changed: no lock needed.
  std::unordered_map<std::string, std::int64_t> lifetimes_;

  mutable std::mutex memoryMutex_;
  std::unordered_map<std::string, platform::base::Any> memory_;

  // Orders the file operations, so a read that deletes an expired file and a
  // write of the same key cannot cross.
  std::mutex fileMutex_;
};

}  // namespace lumidor
