/*
 * Reads, dates and deletes the stored list of one entity, and keeps the last whole list in a
 * process-wide table so that a repeated read needs no fetch. A read asks keptList first; on a miss
 * fetchObjects reads the context and keepList records the result. setExpiration and clear drop or
 * re-date the table's entry before they save, so the table does not go on serving a list the save
 * changes. Stored work runs inside performBlockAndWait, and these blocks nest, since setExpiration
 * and clear call methods that open their own. The table has a separate mutex, held just for the
 * table work.
 */
#include "middleware/rest/CachedDataStore.h"

#include <algorithm>
#include <mutex>

#include "core/Console.h"
#include "platform/base/Format.h"

namespace lumidor {

namespace records = platform::records;
using platform::base::Any;

namespace {
std::string describe(const platform::ErrorPtr& error) { return error ? error->localizedDescription() : std::string(); }

// The lists kept in memory, one per context and entity. A list is replaced
// whole, never changed in place, so a reader's copy is always whole.
struct KeptList {
  // Weak, so that a kept list does not keep its context alive. Once the context is gone, lock()
  // gives null and the entry matches no store.
  std::weak_ptr<records::ManagedObjectContext> context;
  std::string entityName;
  // The class the objects were checked against. keptList compares it before the list is handed
  // out, because the typed store then casts without a further check.
  const std::type_info* type = nullptr;
  std::shared_ptr<const CachedDataStoreBase::Objects> objects;
  double expiry = 0;
};
struct KeptLists {
  std::mutex mutex;
  std::vector<KeptList> lists;
};
// The table is allocated once and not freed, so it stays usable for code that still runs while the
// process exits.
KeptLists& keptLists() {
  static auto* lists = new KeptLists();
  return *lists;
}

// Drops the entity's lists of every context (another context over the same
// file would read the change from it), or only of the others.
void dropKept(const std::string& entityName, const records::ManagedObjectContext* except = nullptr) {
  auto& kept = keptLists();
  std::lock_guard lock(kept.mutex);
  std::erase_if(kept.lists, [&](const KeptList& list) {
    if (list.entityName != entityName) return false;
    auto context = list.context.lock();
    // With no exception given, `except` is null and every live context differs from it, so all of
    // the entity's lists go. Lists of expired contexts go in either case.
    return !context || context.get() != except;
  });
}
}  // namespace

CachedDataStoreBase::CachedDataStoreBase(std::shared_ptr<Context> m, std::string name)
    : moc(std::move(m)), entityName(std::move(name)) {
  CachedURLResponse::registerEntityClass();
}

std::pair<std::optional<CachedDataStoreBase::Objects>, double> CachedDataStoreBase::fetchObjects(
    const std::optional<Predicate>& predicate, std::optional<std::size_t> limit,
    const std::function<bool(const records::ManagedObject&)>& isT) {
  std::optional<Objects> list;
  double expiry = 0;
  moc->performBlockAndWait([&] {
    records::FetchRequest request(entityName);
    request.predicate = predicate;
    if (limit) request.fetchLimit = *limit;
    platform::ErrorPtr error;
    list = moc->executeFetchRequest(request, &error);
    if (!list) consolePrint("Failed to fetch entities [" + entityName + "]: " + describe(error));
    if (list) {
      // One null object or one of another class rejects the whole list, since a shortened list
      // would pass for the complete one.
      for (const auto& object : *list) {
        if (!object || !isT(*object)) {
          list.reset();
          break;
        }
      }
    }
    // The lookup shares the block with the fetch, so list and expiry belong together. It may
    // insert a missing ResourceMeta; that pending insert makes keepList decline the list just
    // read.
    if (auto meta = resourceMeta(entityName)) expiry = meta->expiresAt().value_or(0);
  });
  // An empty result is reported as nothing, but its expiry is still returned.
  if (list && list->empty()) list.reset();
  return {std::move(list), expiry};
}

std::optional<std::pair<std::shared_ptr<const CachedDataStoreBase::Objects>, double>> CachedDataStoreBase::keptList(
    const std::type_info& type) const {
  std::shared_ptr<const Objects> objects;
  double expiry = 0;
  {
    // The mutex is released before the context is asked for its changes. The other methods take it
    // while inside the context's block, so holding it here while waiting on the context would
    // reverse that order.
    auto& kept = keptLists();
    std::lock_guard lock(kept.mutex);
    for (const auto& list : kept.lists) {
      if (list.entityName == entityName && *list.type == type && list.context.lock() == moc) {
        objects = list.objects;
        expiry = list.expiry;
        break;
      }
    }
  }
  // Pending inserts or deletes would be part of a read from the context.
  if (!objects || moc->hasChanges()) return std::nullopt;
  return std::make_pair(std::move(objects), expiry);
}

void CachedDataStoreBase::keepList(const std::type_info& type, Objects list, double expiresAt) {
  // An empty list is not kept, so the next read goes to the context again. Pending changes also
  // rule it out, as the list could then differ from what is stored.
  if (list.empty() || moc->hasChanges()) return;
  auto objects = std::make_shared<const Objects>(std::move(list));
  auto& kept = keptLists();
  std::lock_guard lock(kept.mutex);
  // There is one entry per context and entity, so an existing one is overwritten, even when its
  // type differs. Readers that hold the old shared list are unaffected.
  for (auto& entry : kept.lists) {
    if (entry.entityName == entityName && entry.context.lock() == moc) {
      entry.type = &type;
      entry.objects = std::move(objects);
      entry.expiry = expiresAt;
      return;
    }
  }
  // Entries of dead contexts are removed just before the table grows, which keeps it from filling
  // up with them.
  std::erase_if(kept.lists, [](const KeptList& entry) { return entry.context.expired(); });
  kept.lists.push_back({moc, entityName, &type, std::move(objects), expiresAt});
}

std::shared_ptr<ResourceMeta> CachedDataStoreBase::resourceMeta(const std::string& name) {
  std::shared_ptr<ResourceMeta> meta;
  moc->performBlockAndWait([&] {
    records::FetchRequest request(ResourceMeta::kEntityName);
    request.predicate = Predicate::equal("resource", Any(name));
    platform::ErrorPtr error;
    auto found = moc->executeFetchRequest(request, &error);
    if (!found) {
      consolePrint("Failed to get resource's meta data. Error: " + describe(error));
    } else if (found->empty()) {
      consolePrint("Could not find ResourceMeta record for: " + name);
    } else {
      meta = std::dynamic_pointer_cast<ResourceMeta>(found->front());
    }
    // Reached after a failed fetch, an empty result or a record of another class. The new record
    // is left pending; it is stored by the next save of the context.
    if (!meta) {
      consolePrint("Creating new ResourceMeta for: " + name);
      meta = moc->insertNewObject<ResourceMeta>(ResourceMeta::kEntityName);
      if (meta) meta->setValue(Any(name), "resource");
    }
  });
  return meta;
}

void CachedDataStoreBase::setExpiration(double expiresAt) {
  moc->performBlockAndWait([&] {
    // Other pending changes may be entities of this list: the kept list
    // goes; with none, the list stays what it was, with the new expiry.
    const bool listMayChange = moc->hasChanges();
    if (listMayChange) {
      dropKept(entityName);
    } else {
      dropKept(entityName, moc.get());
      auto& kept = keptLists();
      std::lock_guard lock(kept.mutex);
      for (auto& entry : kept.lists) {
        if (entry.entityName == entityName && entry.context.lock() == moc) entry.expiry = expiresAt;
      }
    }
    // This comes after the check for pending changes, because inserting or dating the record is
    // itself a change and would make each call drop the kept list.
    auto meta = resourceMeta(entityName);
    if (meta) meta->setValue(Any(expiresAt), "expiresAt");
    consolePrint("Expiration set: " +
                 platform::base::format("%@", meta ? meta->valueForKey("expiresAt") : Any(expiresAt)));
    platform::ErrorPtr error;
    // The save covers the whole context, so other pending changes are written together with the
    // expiry.
    if (!moc->save(&error)) {
      consolePrint("Failed to store managed object ctx. Error: " + describe(error));
    } else {
      consolePrint("Managed Object Context saved!");
    }
  });
}

void CachedDataStoreBase::clear() {
  moc->performBlockAndWait([&] {
    // The kept list holds the very objects a read would give, with their
    // relationships loaded.
    std::optional<Objects> list;
    {
      auto& kept = keptLists();
      std::lock_guard lock(kept.mutex);
      for (const auto& entry : kept.lists) {
        if (entry.entityName == entityName && entry.context.lock() == moc) list = *entry.objects;
      }
    }
    // The entry goes before the objects are deleted, so a reader cannot be given a list of deleted
    // objects. The local copy keeps them alive for the delete.
    dropKept(entityName);
    if (!list || moc->hasChanges()) {
      // The test accepts objects of any class, since a clear must remove them all. The entity's
      // ResourceMeta is not part of the list, so its expiry remains.
      list = fetchObjects(std::nullopt, std::nullopt, [](const records::ManagedObject&) { return true; }).first;
    }
    if (!list) {
      consolePrint("No data to clear!");
      return;
    }
    moc->deleteObjects(*list);
    platform::ErrorPtr error;
    if (!moc->save(&error)) {
      consolePrint("Failed to save ManagedObjectCtx while clearing data for " + entityName + "! Error: " +
                   describe(error));
    } else {
      consolePrint("DB cleared.");
    }
  });
}

}  // namespace lumidor
