#pragma once
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "middleware/rest/CachedURLResponse.h"
#include "platform/records/ManagedObject.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/Predicate.h"

namespace lumidor {

// The stored list of one entity type with its expiry record (ResourceMeta),
// in the record-database context it is given. Only setExpiration and clear
// save; the context takes its own lock, and a fetch with its expiry lookup
// runs as one step under it.
//
// The whole list, as last read or built, is also kept in memory beside the
// stored entities (per context and entity, for the whole process), so a
// read of it is a copy of the list rather than a trip to the file. It is
// kept only while the context has no pending changes, and dropped by any
// clear or by a setExpiration that saves other changes; a setExpiration of
// nothing else only moves its expiry.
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

 protected:
  // The list kept in memory, of objects of the class `type` names, and its
  // expiry, when one is kept for this context and the context has no
  // pending changes.
  std::optional<std::pair<std::shared_ptr<const Objects>, double>> keptList(const std::type_info& type) const;
  // Keeps the list when the context has no pending changes. Call it under
  // the context's lock, in the step that read or stored the list.
  void keepList(const std::type_info& type, Objects list, double expiresAt);
};

// The store of entity type T (T names its entity with T::entityName()).
template <class T>
class CachedDataStore : public CachedDataStoreBase {
 public:
  explicit CachedDataStore(std::shared_ptr<Context> moc) : CachedDataStoreBase(std::move(moc), T::entityName()) {
    T::registerEntityClass();
  }

  using List = std::vector<std::shared_ptr<T>>;

  std::pair<std::optional<List>, double> fetch(const std::optional<Predicate>& predicate = std::nullopt,
                                               std::optional<std::size_t> limit = std::nullopt) {
    const bool whole = !predicate && !limit;
    if (whole) {
      if (auto kept = keptList(typeid(T))) return {typed(*kept->first), kept->second};
    }
    std::pair<std::optional<List>, double> result;
    moc->performBlockAndWait([&] {
      auto [objects, expiry] = fetchObjects(predicate, limit, [](const platform::records::ManagedObject& object) {
        return dynamic_cast<const T*>(&object) != nullptr;
      });
      result.second = expiry;
      if (!objects) return;
      result.first = typed(*objects);
      if (whole) keepList(typeid(T), std::move(*objects), expiry);
    });
    return result;
  }

  // Keeps `list`, just built and stored with setExpiration(expiresAt), in
  // memory as the whole stored list. Call it in the same step, under the
  // context's lock, so no reader sees the list without it or half of it.
  void keep(const List& list, double expiresAt) { keepList(typeid(T), Objects(list.begin(), list.end()), expiresAt); }

 private:
  // Every object was checked to be a T when the list was read or built.
  static List typed(const Objects& objects) {
    List out;
    out.reserve(objects.size());
    for (const auto& object : objects) out.push_back(std::static_pointer_cast<T>(object));
    return out;
  }
};

}  // namespace lumidor
