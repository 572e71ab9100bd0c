#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/foundation/KeyedArchive.h"

namespace lumidor {

// A key/value store on disk for values that must survive restarts: the
// configuration, the persisted users, the language-file expiry, help flags,
// per-user choices.
//
// Every key is stored under its store key, "<CFBundleDisplayName>_<key>".
// Values are property-list values (numbers, texts, lists, dictionaries,
// bytes), dates (dateValue) and keyed-archivable records (recordValue), also
// inside lists and dictionaries.
//
// Writes are handed to one serial queue and return at once; reads see the
// latest value handed over, at once, from any thread. The process's exit
// waits for the queued writes (platform::dispatch::finishWorkers). Each
// entry is one file under Library/PersistentStorage, replaced atomically, so
// a crash mid-write leaves the old value. A file that cannot be read is
// logged and read as nothing; it is only ever replaced by a later write of
// its key.
//
// Entries are never dropped by age: an idle user must not lose the profile
// store and the edited server address. The disk store's age limit is kept
// as a setting only (see setDiskCacheAgeLimit).
class KLPersistentStorage {
 public:
  // Posted on the main queue when a value could not be written (a full
  // disk): user info "key" (the store key) and "error". The value stays in
  // memory for this run and the file keeps what was saved before.
  static constexpr const char* kWriteFailedNotification = "KLPersistentStorageWriteFailedNotification";

  static KLPersistentStorage& sharedInstance();

  // "<display name>_<key>", the display name from the app's information
  // dictionary.
  static std::string cacheIdForKey(std::string_view key);

  // Hands the value to the disk store and returns at once; after the write,
  // "<block> Object persisted for key <store key>" goes to the system log.
  // A Null value removes the key. A value holding something that cannot be
  // stored (a shared object that is neither a record nor a date, a NaN) is
  // refused and logged, and the stored value stays.
  static void setObject(const platform::base::Any& object, std::string_view key);
  static void setObject(const std::shared_ptr<const platform::foundation::Archivable>& record, std::string_view key);
  static void setObject(platform::base::Date date, std::string_view key);
  static void removeObjectForKey(std::string_view key);

  // The value under the key; Null when there is none. Each read answers a
  // fresh copy: records are rebuilt from their archive, so a caller that
  // changes one must store it again.
  static platform::base::Any getObjectForKey(std::string_view key);
  template <class T>
  static std::shared_ptr<T> getRecordForKey(std::string_view key) {
    return std::dynamic_pointer_cast<T>(getObjectForKey(key).getObject<platform::foundation::Archivable>());
  }
  static std::optional<platform::base::Date> getDateForKey(std::string_view key);

  // How dates and records travel inside values.
  static platform::base::Any recordValue(std::shared_ptr<const platform::foundation::Archivable> record);
  static platform::base::Any dateValue(platform::base::Date date);

  // The disk store's age limit in seconds (0: none), which the launch sets
  // to two days. It is kept and answered, never applied to this storage:
  // dropping entries untouched for two days signed idle users out and lost
  // their saved server address.
  void setDiskCacheAgeLimit(double seconds);
  double diskCacheAgeLimit() const;

  // Blocks until every write handed over so far is on disk.
  static void waitForPendingWrites();
  // The folder of the entry files.
  static std::string storagePath();

  // As after a restart: waits for pending writes, then forgets what is held
  // in memory, so the next reads come from disk.
  static void resetForTesting();

 private:
  KLPersistentStorage();
  struct State;
  static void store(std::string storeKey, std::optional<platform::base::Any> value);

  std::shared_ptr<State> state_;
  std::atomic<double> diskCacheAgeLimit_{0};
};

}  // namespace lumidor
