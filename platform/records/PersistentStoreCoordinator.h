#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/records/Model.h"

namespace platform::records {

namespace detail {
class StoreBackend;
}

// Store types.
inline constexpr const char* kSQLiteStoreType = "SQLite";
inline constexpr const char* kInMemoryStoreType = "InMemory";  // an SQLite database that lives in memory

// Store options (booleans). With both on, a store whose tables were made
// for another model is brought to this one: missing tables, columns and
// indexes are added (new columns take the attribute's default), nothing is
// dropped. Without them such a store fails with
// kPersistentStoreIncompatibleVersionHashError.
inline constexpr const char* kMigratePersistentStoresAutomaticallyOption =
    "NSMigratePersistentStoresAutomaticallyOption";
inline constexpr const char* kInferMappingModelAutomaticallyOption = "NSInferMappingModelAutomaticallyOption";
// How long (seconds, a number) a save waits for another connection's write
// to finish before failing; 10 when not given.
inline constexpr const char* kBusyTimeoutOption = "LumidorBusyTimeoutOption";

// One store file (or memory database) added to a coordinator.
class PersistentStore {
 public:
  ~PersistentStore();
  const std::string& type() const { return type_; }
  const std::string& path() const { return path_; }  // "" for an in-memory store
  const std::optional<std::string>& configurationName() const { return configuration_; }
  const base::Dictionary& options() const { return options_; }

 private:
  friend class PersistentStoreCoordinator;
  friend class ManagedObjectContext;
  PersistentStore() = default;
  std::string type_;
  std::string path_;
  std::optional<std::string> configuration_;
  base::Dictionary options_;
  std::shared_ptr<detail::StoreBackend> backend_;
};

// Ties the model to its store. One store per coordinator; every context of
// the coordinator shares its one database connection (one at a time), and
// coordinators over the same file see each other's saved rows.
//
// Opening an SQLite store: the file is created when missing (its folder must
// exist), switched to write-ahead logging, and its tables are made from the
// model. A file that is not a readable database (damaged or not a database at
// all) is renamed with the suffix ".corrupt" (".corrupt.2", ... when taken),
// with its "-wal" and "-shm" companions, and an empty store is made in its
// place; the system log says so.
class PersistentStoreCoordinator {
 public:
  explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
  ~PersistentStoreCoordinator();

  std::shared_ptr<const ManagedObjectModel> managedObjectModel() const { return model_; }

  // `configuration` must be absent or "Default" (the model has no others).
  // nullptr with an error when the store cannot be opened, the coordinator
  // has no model, or already has a store.
  std::shared_ptr<PersistentStore> addPersistentStore(std::string_view type,
                                                      const std::optional<std::string>& configuration,
                                                      const std::string& path, const base::Dictionary& options = {},
                                                      base::ErrorPtr* error = nullptr);
  std::vector<std::shared_ptr<PersistentStore>> persistentStores() const;

  // A count of the saves committed to the store's file, by any coordinator
  // of this process, that inserted, changed or deleted rows of the entity
  // (deleted as members of a cascade too); it moves under the store's write
  // lock, once per save, just after the save is committed. Reading it is one
  // atomic load: what is kept in memory beside the store holds while the
  // count stands still. nullptr without a store.
  std::shared_ptr<const std::atomic<std::uint64_t>> changeCounter(const std::string& entityName) const;

 private:
  friend class ManagedObjectContext;
  std::shared_ptr<detail::StoreBackend> backend() const;

  const std::shared_ptr<const ManagedObjectModel> model_;
  mutable std::mutex mutex_;
  std::shared_ptr<PersistentStore> store_;
};

}  // namespace platform::records
