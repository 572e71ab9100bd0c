/*
 * Opens the one store of a coordinator and hands out its backend. addPersistentStore checks its
 * arguments, opens the backend and publishes the finished store in store_; the other methods read
 * store_ under the same mutex and give an empty result until then.
 */
#include "platform/records/PersistentStoreCoordinator.h"

#include "platform/records/RecordsError.h"
#include "platform/records/StoreBackend.h"

namespace platform::records {

using base::ErrorPtr;

PersistentStore::~PersistentStore() = default;

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model)
    : model_(std::move(model)) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

std::shared_ptr<PersistentStore> PersistentStoreCoordinator::addPersistentStore(
    std::string_view type, const std::optional<std::string>& configuration, const std::string& path,
    const base::Dictionary& options, ErrorPtr* error) {
  if (!model_) {
    base::setError(error, makeRecordsError(kCoreDataError, "Cannot add a persistent store without a model"));
    return nullptr;
  }
  if (type != kSQLiteStoreType && type != kInMemoryStoreType) {
    base::setError(error, makeRecordsError(kCoreDataError, "Unknown persistent store type " + std::string(type)));
    return nullptr;
  }
  // Absent and "Default" mean the same here, yet the store keeps the value as it was given.
  if (configuration && *configuration != "Default") {
    base::setError(error, makeRecordsError(kCoreDataError, "The model has no configuration named " + *configuration));
    return nullptr;
  }
  if (type == kSQLiteStoreType && path.empty()) {
    base::setError(error, makeRecordsError(kPersistentStoreOpenError, "An SQLite store needs a file path"));
    return nullptr;
  }
  // Held while the store is opened, so two calls at once cannot both find store_ empty and open a
  // backend each. The checks above need no lock, as they read only the arguments and the constant
  // model_.
  std::lock_guard lock(mutex_);
  if (store_) {
    base::setError(error, makeRecordsError(kCoreDataError, "This coordinator already has a persistent store"));
    return nullptr;
  }
  // A path given for an in-memory store is dropped.
  std::string file = type == kInMemoryStoreType ? std::string() : path;
  auto backend = detail::openSQLiteStore(model_, file, options, error);
  // store_ is still unset here, so the caller may try again after a failed open.
  if (!backend) return nullptr;
  std::shared_ptr<PersistentStore> store(new PersistentStore());
  store->type_ = std::string(type);
  store->path_ = file;
  store->configuration_ = configuration;
  store->options_ = options;
  store->backend_ = std::move(backend);
  store_ = store;
  return store;
}

std::vector<std::shared_ptr<PersistentStore>> PersistentStoreCoordinator::persistentStores() const {
  std::lock_guard lock(mutex_);
  if (!store_) return {};
  return {store_};
}

std::shared_ptr<const std::atomic<std::uint64_t>> PersistentStoreCoordinator::changeCounter(
    const std::string& entityName) const {
  // backend() takes and releases the mutex itself, so it must not be called with mutex_ held. The
  // returned pointer keeps the backend alive for the call that follows.
  auto store = backend();
  return store ? store->changeCounter(entityName) : nullptr;
}

std::shared_ptr<detail::StoreBackend> PersistentStoreCoordinator::backend() const {
  std::lock_guard lock(mutex_);
  return store_ ? store_->backend_ : nullptr;
}

}  // namespace platform::records
