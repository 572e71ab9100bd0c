/*
 * Reads, expires and clears the stored objects of one entity, keeping the expiry in a separate
 * ResourceMeta record found by the entity's name. The methods work inside performBlockAndWait and
 * call one another from within such blocks, so they rely on nested blocks running at once. Errors
 * go to the console and are not returned.
 */
#include "pipeline/CachedDataStore.h"

#include "pipeline/Console.h"
#include "platform/base/Format.h"

namespace lumidor {

namespace records = platform::records;
using platform::base::Any;

namespace {
std::string describe(const platform::ErrorPtr& error) { return error ? error->localizedDescription() : std::string(); }
}  // namespace

CachedDataStoreBase::CachedDataStoreBase(std::shared_ptr<Context> m, std::string name)
    : moc(std::move(m)), entityName(std::move(name)) {
  CachedURLResponse::registerEntityClass();
}

// The result is all or nothing: a single null object or one that isT rejects discards the whole
// list, so a caller can rely on the type of what it gets. The expiry is returned even then.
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
      for (const auto& object : *list) {
        if (!object || !isT(*object)) {
          list.reset();
          break;
        }
      }
    }
    // The lookup may insert a new meta record, so even a read can leave an unsaved change in the
    // context. An unset expiry reads as 0.
    if (auto meta = resourceMeta(entityName)) expiry = meta->expiresAt().value_or(0);
  });
  // An empty result and a failed fetch look the same to the caller: no list.
  if (list && list->empty()) list.reset();
  return {std::move(list), expiry};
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
      // The first match is used; one of another class casts to null and is handled below like a
      // missing record.
      meta = std::dynamic_pointer_cast<ResourceMeta>(found->front());
    }
    if (!meta) {
      consolePrint("Creating new ResourceMeta for: " + name);
      // Only inserted here; it is written with the next save of the context, such as the one in
      // setExpiration.
      meta = moc->insertNewObject<ResourceMeta>(ResourceMeta::kEntityName);
      if (meta) meta->setValue(Any(name), "resource");
    }
  });
  return meta;
}

void CachedDataStoreBase::setExpiration(double expiresAt) {
  moc->performBlockAndWait([&] {
    auto meta = resourceMeta(entityName);
    if (meta) meta->setValue(Any(expiresAt), "expiresAt");
    consolePrint("Expiration set: " +
                 platform::base::format("%@", meta ? meta->valueForKey("expiresAt") : Any(expiresAt)));
    platform::ErrorPtr error;
    // Saves the context as a whole, so other pending changes in it are written along with the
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
    // Accepts objects of whatever class, because one rejected object would discard the list and
    // nothing would be deleted.
    auto [list, expiry] = fetchObjects(std::nullopt, std::nullopt, [](const records::ManagedObject&) { return true; });
    (void)expiry;
    // Reached both for an entity without objects and after a failed fetch, which has logged its
    // own error.
    if (!list) {
      consolePrint("No data to clear!");
      return;
    }
    for (const auto& object : *list) moc->deleteObject(object);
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
