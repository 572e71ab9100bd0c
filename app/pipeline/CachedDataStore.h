#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/CachedURLResponse.h"
#include "platform/records/ManagedObject.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/Predicate.h"

namespace lumidor {

// The stored list of one entity type with its expiry record (ResourceMeta),
// in the record-database context it is given. Only setExpiration and clear
// save; the context takes its own lock, and a fetch with its expiry lookup
// runs as one step under it.
class CachedDataStoreBase {
 public:
  using Context = platform::records::ManagedObjectContext;
  using Predicate = platform::records::Predicate;
  using Objects = std::vector<std::shared_ptr<platform::records::ManagedObject>>;

  CachedDataStoreBase(std::shared_ptr<Context> moc, std::string entityName);

  const std::shared_ptr<Context> moc;
  const std::string entityName;

  // The stored objects (nothing when none, or when an object is not of
  // `isT`'s class) and the expiry in seconds since 1970 (0 when none).
  std::pair<std::optional<Objects>, double> fetchObjects(
      const std::optional<Predicate>& predicate, std::optional<std::size_t> limit,
      const std::function<bool(const platform::records::ManagedObject&)>& isT);
  void setExpiration(double expiresAt);
  void clear();
  // The ResourceMeta record of `name`, inserted (unsaved) when missing.
  std::shared_ptr<ResourceMeta> resourceMeta(const std::string& name);
};

// The store of entity type T (T names its entity with T::entityName()).
template <class T>
class CachedDataStore : public CachedDataStoreBase {
 public:
  explicit CachedDataStore(std::shared_ptr<Context> moc) : CachedDataStoreBase(std::move(moc), T::entityName()) {
    T::registerEntityClass();
  }

  std::pair<std::optional<std::vector<std::shared_ptr<T>>>, double> fetch(
      const std::optional<Predicate>& predicate = std::nullopt, std::optional<std::size_t> limit = std::nullopt) {
    auto [objects, expiry] = fetchObjects(predicate, limit, [](const platform::records::ManagedObject& object) {
      return dynamic_cast<const T*>(&object) != nullptr;
    });
    if (!objects) return {std::nullopt, expiry};
    std::vector<std::shared_ptr<T>> out;
    out.reserve(objects->size());
    for (auto& object : *objects) out.push_back(std::dynamic_pointer_cast<T>(object));
    return {std::move(out), expiry};
  }
};

}  // namespace lumidor
