/*
 * Keeps fetched records in a memory map and in archive files, and decides on each read whether an
 * entry is still fresh. Typed and plain memory entries live in the same map: a typed one is a
 * KLCacheItem under a prefixed key, a plain one is the value itself. The file store wraps its
 * object in the same item class, so both levels share one expiry test. The two mutexes are never
 * held together, and values taken out of the map are released only after its lock, because their
 * destructors may call back into the cache.
 */
#include "core/KLCacheManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "core/KLCacheItem.h"
#include "core/KLLogger.h"
#include "core/KLUpstream.h"
#include "platform/base/Clock.h"
#include "platform/base/Error.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Format.h"
#include "platform/base/Paths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/Digest.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Clock;
using platform::base::Date;
using platform::base::ErrorPtr;
using platform::base::FileUtil;
using platform::base::Paths;
using platform::foundation::ArchivablePtr;
using platform::foundation::NotificationCenter;

namespace {

// Expanded from KL_CACHE_TYPES, so a type added to that list is known here without another edit.
constexpr std::string_view kKnownTypes[] = {
#define KL_CACHE_TYPE_ENTRY(name) #name,
    KL_CACHE_TYPES(KL_CACHE_TYPE_ENTRY)
#undef KL_CACHE_TYPE_ENTRY
};

bool isKnownType(std::string_view type) {
  for (auto known : kKnownTypes) {
    if (known == type) return true;
  }
  return false;
}

// An entry stops being fresh at its expiry date: fresh strictly before it,
// expired from it on, so the two reads never disagree at that moment.
bool hasExpired(const KLCacheItem& item, Date now) { return !(item.expiryDate() > now); }

std::string errorDescription(const ErrorPtr& error) {
  return error ? error->localizedDescription() : std::string();
}

// The longest file name (before ".dat") we give a key; NAME_MAX is 255.
constexpr std::size_t kMaxEncodedKeyLength = 200;

// Encodes byte by byte: "a/b" becomes "a%2Fb", and "%" itself becomes "%25", which keeps the
// mapping reversible. A key of 67 escaped bytes needs 201 characters and so gets the digest name
// instead, 42 characters long.
std::string safeFileNameForKey(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  name.reserve(key.size());
  // The bytes must be unsigned: with a signed char, one from 0x80 up would shift to a negative
  // index into kHex.
  for (unsigned char c : key) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (plain) {
      name.push_back(static_cast<char>(c));
    } else {
      name.push_back('%');
      name.push_back(kHex[c >> 4]);
      name.push_back(kHex[c & 0x0F]);
    }
  }
  // "%%" never occurs in an encoded name (every "%" is followed by two hex
  // digits), so digest names cannot meet encoded ones.
  if (name.size() > kMaxEncodedKeyLength) return "%%" + platform::security::sha1Hex(key);
  return name;
}

}  // namespace

KLCacheManager& KLCacheManager::sharedInstance() {
  // Created on first use, once even when threads race for it, and never deleted, so code running
  // at exit can still reach it. Without the resource the path is empty and the lifetimes stay at
  // 0.
  static KLCacheManager* instance = [] {
    auto path = platform::foundation::Bundle::main().pathForResource("CacheKeys", "json");
    return new KLCacheManager(path.value_or(std::string()));
  }();
  return *instance;
}

KLCacheManager::KLCacheManager(const std::string& cacheKeysPath) {
  // Comes first, so that the unarchiver can rebuild items before any file is read through this
  // manager.
  KLCacheItem::registerForArchiving();
  // Entries stay when the app enters the background; a memory warning empties the memory cache.
  NotificationCenter::defaultCenter().addObserver(
      this, platform::foundation::UIApplicationDidReceiveMemoryWarningNotification, nullptr,
      [this](const platform::foundation::Notification&) { didReceiveMemoryWarning(); });
  loadCacheKeys(cacheKeysPath);
  KLLog(1, "Loaded CacheManager.");
  // ensureCachePath takes no lock itself and expects its caller to hold this one. Locking inside
  // it would deadlock, since the callers already own the mutex and it is not recursive.
  std::lock_guard lock(fileMutex_);
  ensureCachePath();
}

// The observer's callback captures `this`, so it has to go before the members it uses.
KLCacheManager::~KLCacheManager() { NotificationCenter::defaultCenter().removeObserver(this); }

// Each early return leaves the table empty. Every lifetime is then 0, and a typed entry counts as
// expired from the moment it is stored.
void KLCacheManager::loadCacheKeys(const std::string& path) {
  if (path.empty()) return;
  auto text = FileUtil::readFile(path);
  if (!text) return;
  auto parsed = platform::foundation::JSONSerialization::parse(*text, nullptr);
  if (!parsed) return;
  const auto* table = parsed->getDictionary();
  if (!table) return;
  for (const auto& [name, value] : *table) {
    // Only the types this manager has a lifetime for; others are not types.
    if (isKnownType(name)) lifetimes_[name] = value.intValue();
  }
}

std::int64_t KLCacheManager::lifetimeOf(std::string_view typeName) const {
  // A lookup by find adds nothing to the map, which is what lets threads read it without a lock.
  auto it = lifetimes_.find(std::string(typeName));
  return it == lifetimes_.end() ? 0 : it->second;
}

std::int64_t KLCacheManager::expiryTimeForTypeSelector(std::string_view typeSelector) const {
  // Only an unknown or empty type falls back to DEFAULT. A known type that the table lacks gets 0,
  // not the DEFAULT lifetime.
  if (typeSelector.empty() || !isKnownType(typeSelector)) return DEFAULT();
  return lifetimeOf(typeSelector);
}

// The type goes in front although it is the second argument: key "42" with CHANNEL_LIST gives
// "CHANNEL_LIST-42". A plain operation on that very text reaches the same slot.
std::string KLCacheManager::typedKey(std::string_view key, std::string_view typeSelector) {
  return platform::base::format("%@-%@", typeSelector, key);
}

// ---- typed memory entries ----

Any KLCacheManager::objectForKey(std::string_view key, std::string_view typeSelector) const {
  // The shared pointer is copied out under the lock. The item stays alive and unchanged
  // afterwards, even if another thread replaces the entry, so the expiry test needs no lock.
  std::shared_ptr<KLCacheItem> item;
  {
    std::lock_guard lock(memoryMutex_);
    auto it = memory_.find(typedKey(key, typeSelector));
    if (it != memory_.end()) item = it->second.getObject<KLCacheItem>();
  }
  if (!item || hasExpired(*item, Clock::currentDate())) return Any();
  return item->object();
}

Any KLCacheManager::objectForKey(std::string_view key, std::string_view typeSelector, bool& isExpired) const {
  std::shared_ptr<KLCacheItem> item;
  {
    std::lock_guard lock(memoryMutex_);
    auto it = memory_.find(typedKey(key, typeSelector));
    if (it != memory_.end()) item = it->second.getObject<KLCacheItem>();
  }
  if (!item) return Any();
  if (isExpired) isExpired = hasExpired(*item, Clock::currentDate());
  return item->object();
}

void KLCacheManager::setObject(Any object, std::string_view key, std::string_view typeSelector) {
  // Built before the lock is taken, so the memory lock covers only the map access.
  auto item = std::make_shared<KLCacheItem>(std::move(object), expiryTimeForTypeSelector(typeSelector));
  Any replaced;
  {
    std::lock_guard lock(memoryMutex_);
    // For a new key this creates a Null slot, and `replaced` then holds nothing to release.
    auto& slot = memory_[typedKey(key, typeSelector)];
    replaced = std::exchange(slot, Any::object(std::move(item)));
  }
  // `replaced` is released here, outside the lock: a record's destructor may use the cache.
}

void KLCacheManager::extendCacheForObjectWithKey(std::string_view key, std::string_view typeSelector) {
  // The new lifetime counts from now and is not added to the time left: with a type lifetime of
  // 300 seconds, the entry expires 150 seconds from this call. An entry already expired becomes
  // fresh again.
  std::int64_t extension = expiryTimeForTypeSelector(typeSelector) / 2;  // truncates toward zero
  Any replaced;
  {
    std::lock_guard lock(memoryMutex_);
    // Lookup and replacement happen under one lock, so a newer object stored by another thread
    // cannot be overwritten with the older one.
    auto it = memory_.find(typedKey(key, typeSelector));
    if (it == memory_.end()) return;
    auto old = it->second.getObject<KLCacheItem>();
    if (!old) return;
    // Items are immutable, so a new one is made around the same object. `replaced` keeps the old
    // item alive until the lock is gone.
    replaced = std::exchange(it->second, Any::object(std::make_shared<KLCacheItem>(old->object(), extension)));
  }
}

void KLCacheManager::removeObjectForKey(std::string_view key, std::string_view typeSelector) {
  // No lock here: the plain overload takes it, and holding it already would deadlock.
  removeObjectForKey(typedKey(key, typeSelector));
}

// ---- plain memory entries ----

Any KLCacheManager::objectForKey(std::string_view key) const {
  // The result is copied before the lock is released, so the caller never refers into the map.
  std::lock_guard lock(memoryMutex_);
  auto it = memory_.find(std::string(key));
  return it == memory_.end() ? Any() : it->second;
}

void KLCacheManager::setObject(Any object, std::string_view key) {
  if (object.isNull()) {
    removeObjectForKey(key);
    return;
  }
  Any replaced;
  std::lock_guard lock(memoryMutex_);
  replaced = std::exchange(memory_[std::string(key)], std::move(object));
  // Declared before the lock, `replaced` is released after it.
}

void KLCacheManager::removeObjectForKey(std::string_view key) {
  // Takes the value out before the erase, so its destructor runs after the lock declared below is
  // released.
  Any removed;
  std::lock_guard lock(memoryMutex_);
  auto it = memory_.find(std::string(key));
  if (it == memory_.end()) return;
  removed = std::move(it->second);
  memory_.erase(it);
}

void KLCacheManager::didReceiveMemoryWarning() {
  // The swap keeps the locked part short; the records are destroyed with this map, after the lock.
  std::unordered_map<std::string, Any> dropped;
  std::lock_guard lock(memoryMutex_);
  dropped.swap(memory_);
}

// ---- the file store ----

std::string KLCacheManager::cachePath() { return Paths::join(Paths::tmp(), "cache"); }

std::string KLCacheManager::cacheFilePathForKey(std::string_view key) {
  return Paths::join(Paths::tmp(), platform::base::format("%@/%@.dat", "cache", safeFileNameForKey(key)));
}

void KLCacheManager::ensureCachePath() {
  auto path = cachePath();
  bool isDirectory = false;
  // A plain file of this name does not count: mkdir then fails because the name is taken, and the
  // failure is logged.
  if (FileUtil::fileExists(path, &isDirectory) && isDirectory) {
    KLLog(1, "Cache Path exists.");
    return;
  }
  KLLog(1, "No Cache path. Let's create one!");
  // Only the folder itself: the temporary folder is there (Paths makes it when asked).
  if (::mkdir(path.c_str(), 0700) == 0) {
    // The user's alone, whatever the umask.
    ::chmod(path.c_str(), 0700);
    KLLog(1, "Cache path created!");
  } else {
    // The text is copied at once, since strerror's buffer may be reused by a later call.
    KLLog(3, "Failed to create Cache path. Error: %@", std::string(std::strerror(errno)));
  }
}

void KLCacheManager::setObject(ArchivablePtr object, std::string_view key, int inStore, double forTime) {
  if (inStore != KLCacheFileStore) return;
  // The pointer is wrapped as an Archivable, the exact type encodeWithCoder asks for. The expiry
  // runs from this moment, with 90.7 seconds counting as 90.
  KLCacheItem item(object ? Any::object(std::move(object)) : Any(), KLCacheItem::wholeSeconds(forTime));
  auto path = cacheFilePathForKey(key);
  std::lock_guard lock(fileMutex_);
  // The platform may have purged the temporary folder since we made it.
  if (!FileUtil::fileExists(cachePath())) ensureCachePath();
  if (!platform::foundation::KeyedArchiver::archiveRootObject(item, path)) {
    KLLog(3, "Failed to persist cache to disk with key: %@", key);
  }
}

ArchivablePtr KLCacheManager::objectForKey(std::string_view key, int fromStore, bool* isExpired) {
  if (fromStore != KLCacheFileStore) {
    if (isExpired) *isExpired = true;
    return nullptr;
  }
  auto path = cacheFilePathForKey(key);
  std::shared_ptr<KLCacheItem> item;
  {
    // Reading, the expiry test and the deletion stay under one lock. Otherwise a fresh file
    // written in between could be deleted in place of the expired one.
    std::lock_guard lock(fileMutex_);
    if (FileUtil::fileExists(path)) {
      // An archive whose root is another class fails the cast and is treated like a damaged file.
      item = std::dynamic_pointer_cast<KLCacheItem>(platform::foundation::KeyedUnarchiver::unarchiveObjectWithFile(path));
      if (!item) {
        // A damaged or foreign file would fail the same way on every read.
        KLLog(3, "Failed to read cache from disk for Cache Path: %@", path);
        removeFileAtPath(path);
      }
    }
    // No file, an unreadable file and an expired item all report as expired.
    bool expired = !item || hasExpired(*item, Clock::currentDate());
    if (item && expired) {
      removeFileAtPath(path);
      // Dropping the item makes the expired case return nullptr below, unlike the memory read with
      // a flag, which still hands out the old object.
      item.reset();
    }
    if (isExpired) *isExpired = expired;
  }
  if (!item) return nullptr;
  return item->object().getObject<platform::foundation::Archivable>();
}

// Callers hold fileMutex_. A file that is already gone counts as done and is not logged as a
// failure.
void KLCacheManager::removeFileAtPath(const std::string& path) {
  if (!FileUtil::fileExists(path)) return;
  if (FileUtil::removeItem(path)) {
    KLLog(1, "Successfully removed cache from disk for Cache Path: %@", path);
  } else {
    KLLog(3, "Failed to remove cache from disk for Cache Path: %@", path);
  }
}

void KLCacheManager::clearCache() {
  {
    // The inner block ends the memory lock and the outer one destroys the records, both before the
    // file lock is taken, so a destructor that uses the cache meets neither lock.
    std::unordered_map<std::string, Any> dropped;
    {
      std::lock_guard lock(memoryMutex_);
      dropped.swap(memory_);
    }
  }
  std::lock_guard lock(fileMutex_);
  ErrorPtr error;
  // Removes the whole folder, including files written through other instances.
  if (FileUtil::removeItem(cachePath(), &error)) {
    KLLog(1, "Cache path removed successfully!");
  } else {
    KLLog(3, "Failed to remove Cache path. Error: %@", errorDescription(error));
  }
  // Also after a failed removal (the platform may have purged the folder):
  // the file store must have its folder to keep working.
  ensureCachePath();
}

// ---- key builders ----

std::string KLCacheManager::cacheKeyChannelsAll(const Any& region) {
  return platform::base::format("%@-%@", "ALL", region);
}

std::string KLCacheManager::cacheKeyChannelsUsers(const Any& region, const Any& userId) {
  // Region 3 and user 42 give "USER-3-42"; the leading word keeps these keys apart from the other
  // builders' keys for the same pair.
  return platform::base::format("%@-%@-%@", "USER", region, userId);
}

std::string KLCacheManager::cacheKeyChannelsMosaic(const Any& region, const Any& userId) {
  return platform::base::format("%@-%@-%@", "MOSAIC", region, userId);
}

std::string KLCacheManager::cacheKeyFavouriteProducts(const Any& region, const Any& userId) {
  return platform::base::format("%@-%@-%@", "user-favourites", region, userId);
}

namespace {
Any currentUserId() { return KLUpstream::currentUserId(); }
}  // namespace

std::string KLCacheManager::cacheKeyChannelsAll() {
  // The region is read at each call, so a key kept across a region change still names the old
  // region's entry.
  return cacheKeyChannelsAll(KLUpstream::region());
}

std::string KLCacheManager::cacheKeyChannelsUsers() {
  return cacheKeyChannelsUsers(KLUpstream::region(), currentUserId());
}

std::string KLCacheManager::cacheKeyChannelsMosaic() {
  return cacheKeyChannelsMosaic(KLUpstream::region(), currentUserId());
}

std::string KLCacheManager::cacheKeyFavouriteProducts() {
  return cacheKeyFavouriteProducts(KLUpstream::region(), currentUserId());
}

}  // namespace lumidor
