/*
 * Keeps the objects of one context: those known by entity and row, and those waiting to be
 * inserted, updated or deleted. Fetches map store rows onto objects that are already live, so a
 * row has one object here, and merge pending changes in memory. Edits move objects between the
 * pending collections; save writes these in one transaction and only then settles the objects'
 * state, while rollback and reset drop them. It all runs under the recursive lock the objects
 * share, which helpers such as makeObject and noteChanged expect their caller to hold. A small
 * pool hands out nodes of one size.
 */
#include "platform/records/ManagedObjectContext.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/dispatch/Dispatch.h"
#include "platform/records/PersistentStoreCoordinator.h"
#include "platform/records/PredicateEval.h"
#include "platform/records/RecordsError.h"
#include "platform/records/StoreBackend.h"
#include "platform/records/ValueRules.h"

namespace platform::records {

using base::Any;
using base::ErrorPtr;

namespace detail {

// The first request fixes the size this pool serves; requests of another size go straight to
// operator new. Callers must hand give the same size they asked for, since that is how it tells
// the two sorts apart.
void* NodePool::take(std::size_t size) {
  if (asked_ == 0) {
    constexpr std::size_t align = alignof(std::max_align_t);
    asked_ = size;
    // A slot must hold a free-list link while unused and keep the strictest alignment. With
    // 16-byte alignment, a 40-byte request gets slots of (40 + 15) / 16 * 16 = 48 bytes.
    size_ = (std::max(size, sizeof(Free)) + align - 1) / align * align;
  }
  if (size != asked_) return ::operator new(size);
  if (!free_) {
    auto* block = static_cast<char*>(::operator new(size_ * kNodesPerBlock));
    blocks_.push_back(block);
    // Linked from last to first, so the lowest address ends at the head and a new block is handed
    // out in ascending order.
    for (std::size_t i = kNodesPerBlock; i-- > 0;) {
      auto* slot = reinterpret_cast<Free*>(block + i * size_);
      slot->next = free_;
      free_ = slot;
    }
  }
  Free* slot = free_;
  free_ = slot->next;
  return slot;
}

void NodePool::give(void* node, std::size_t size) noexcept {
  if (size != asked_) {
    ::operator delete(node);
    return;
  }
  // The node goes back to the head of the list and is the next one taken. Its memory stays with
  // the pool until release.
  auto* slot = static_cast<Free*>(node);
  slot->next = free_;
  free_ = slot;
}

// Frees the blocks whether or not their nodes are in use, so the owner must have given the nodes
// back first. The served size is kept, and the pool can be used again.
void NodePool::release() noexcept {
  for (void* block : blocks_) ::operator delete(block);
  blocks_.clear();
  free_ = nullptr;
}

}  // namespace detail

// A context has to live in a shared_ptr: its objects refer to it through weak_from_this and queued
// blocks hold it through shared_from_this.
std::shared_ptr<ManagedObjectContext> ManagedObjectContext::make(ConcurrencyType type) {
  return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(type));
}

// The mutex is shared with the objects, so they can still lock it after the context is gone. Its
// address also serves to tell whether two objects belong to one context.
ManagedObjectContext::ManagedObjectContext(ConcurrencyType type)
    : type_(type), mutex_(std::make_shared<std::recursive_mutex>()) {}

ManagedObjectContext::~ManagedObjectContext() = default;

std::shared_ptr<PersistentStoreCoordinator> ManagedObjectContext::persistentStoreCoordinator() const {
  auto l = lock();
  return coordinator_;
}

void ManagedObjectContext::setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator) {
  auto l = lock();
  coordinator_ = std::move(coordinator);
  // The cached entities are those of the old model and are looked up again on the next insert.
  // Without a coordinator there is no model, and inserts fail.
  entitiesModel_ = coordinator_ ? coordinator_->managedObjectModel() : nullptr;
  entities_.clear();
}

std::shared_ptr<ManagedObject> ManagedObjectContext::makeObject(const std::shared_ptr<const EntityDescription>& entity) {
  const std::size_t at = entity->indexInModel();
  if (factories_.size() <= at) factories_.resize(at + 1);
  KnownFactory& known = factories_[at];
  // Read before factoryFor. If a class is registered between the two, the older number is stored
  // with the factory and the next call merely looks it up again; read afterwards, the new number
  // could be stored with an outdated factory.
  const std::uint64_t generation = ManagedObject::classesGeneration();
  // The entity is compared as well as the generation, because another model can have a different
  // entity at the same index.
  if (known.generation != generation || known.entity != entity) {
    known.entity = entity;
    known.factory = ManagedObject::factoryFor(entity->managedObjectClassName());
    known.generation = generation;
  }
  ManagedObject::Init init(entity, mutex_);
  std::shared_ptr<ManagedObject> object;
  if (known.factory) object = known.factory(init);
  // Reached when no factory is registered or when one returned null. The factory may have emptied
  // the first Init, so the plain object gets a fresh one.
  if (!object) object = ManagedObject::make<ManagedObject>(ManagedObject::Init(entity, mutex_));
  // Set only after construction, so a subclass constructor sees an object without a context and
  // its attempts to set values are refused.
  object->context_ = weak_from_this();
  return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::registeredObject(const Key& key) const {
  auto it = registered_.find(key);
  // The registry holds weak references: an entry whose object has been freed reads as absent.
  return it == registered_.end() ? nullptr : it->second.lock();
}

// Gives the one live object for a row, making it if needed. Whatever path a row arrives by, going
// through here keeps two objects from standing for it.
std::shared_ptr<ManagedObject> ManagedObjectContext::objectForRow(const std::shared_ptr<const EntityDescription>& entity,
                                                                  std::int64_t pk, std::vector<Any>&& values) {
  Key key{entity->indexInModel(), pk};
  if (auto object = registeredObject(key)) {
    // An unchanged object takes what the store holds now (another context
    // may have saved since); a changed one keeps its pending values.
    if (!object->inserted_ && !object->updated_ && !object->deleted_) {
      object->takeValues(std::move(values));
      // The member lists may be just as outdated as the values, so they are forgotten and read
      // again on next use.
      for (auto& rel : object->relations_) rel = ManagedObject::Relation{};
    }
    return object;
  }
  auto object = makeObject(entity);
  object->pk_ = pk;
  object->takeValues(std::move(values));
  // Assignment also replaces an expired entry left by an earlier object of this row, where a plain
  // insert would keep it.
  registered_[key] = object;
  return object;
}

// The shared lock alone proves too little, since a detached object keeps the lock of its former
// context.
bool ManagedObjectContext::owns(const ManagedObject& object) const {
  return object.mutex_ == mutex_ && !object.detached_ && object.context_.lock().get() == this;
}

void ManagedObjectContext::noteChanged(ManagedObject& object) {
  // Inserted objects are written whole on save, and an updated one already has its snapshot.
  // Taking a second snapshot would lose the saved values and make rollback return to a
  // half-changed state.
  if (object.inserted_ || object.deleted_ || object.detached_ || object.updated_) return;
  object.snapshot_ = object.copyValues();
  object.updated_ = true;
  // A strong reference: the registry's weak one would let a changed object be freed, and its
  // change lost, before the save.
  updated_[{object.entity_->indexInModel(), object.pk_}] = object.shared_from_this();
}

// Cuts the object off but leaves its values and row number readable. Entries in the registry and
// the pending collections are the caller's to remove.
void ManagedObjectContext::detach(ManagedObject& object) {
  object.context_.reset();
  object.detached_ = true;
  object.inserted_ = object.updated_ = object.deleted_ = false;
  object.snapshot_.reset();
}

// Sweeps expired entries only once the registry has doubled since the last sweep, which keeps the
// cost per fetch small. With 1,000 entries left the next sweep comes at 2,000; with 50 left, at
// 256.
void ManagedObjectContext::pruneRegistry() {
  if (registered_.size() < pruneAt_) return;
  std::erase_if(registered_, [](const auto& entry) { return entry.second.expired(); });
  pruneAt_ = std::max<std::size_t>(256, registered_.size() * 2);
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(std::string_view entityName, ErrorPtr* error) {
  auto l = lock();
  const int at = entitiesModel_ ? entitiesModel_->entityIndex(entityName) : -1;
  if (at < 0) {
    base::setError(error, makeRecordsError(kCoreDataError, "No entity named " + std::string(entityName) +
                                                               " in the model of this context"));
    return nullptr;
  }
  return insertAt(static_cast<std::size_t>(at));
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(const EntityDescription& entity, ErrorPtr* error) {
  auto l = lock();
  // Compared by address: the entity's index is about to be used in this model's list, where one
  // from another model could land on a different entity.
  if (!entitiesModel_ || entity.managedObjectModel() != entitiesModel_.get()) {
    base::setError(error, makeRecordsError(kCoreDataError, "The entity " + entity.name() +
                                                               " is not of the model of this context"));
    return nullptr;
  }
  return insertAt(entity.indexInModel());
}

// Expects a model and an index within it; both forms of insertNewObject check that first. The
// object joins inserted_ but not the registry, which it enters on save, when it gets a row.
std::shared_ptr<ManagedObject> ManagedObjectContext::insertAt(std::size_t at) {
  if (entities_.empty()) entities_.resize(entitiesModel_->entities().size());
  auto& entity = entities_[at];
  if (!entity) entity = entitiesModel_->entityAt(at);
  auto object = makeObject(entity);
  // A new object's values are all Null until then.
  for (const std::size_t i : entity->defaultedAttributes()) object->values_[i] = entity->attributes()[i].defaultValue;
  // The store has no members for an object without a row, so the empty lists count as loaded and
  // no read is tried.
  for (auto& rel : object->relations_) rel.loaded = true;
  object->inserted_ = true;
  object->insertOrder_ = nextInsertOrder_++;
  inserted_.push_back(object);
  return object;
}

std::optional<std::vector<std::shared_ptr<ManagedObject>>> ManagedObjectContext::executeFetchRequest(
    const FetchRequest& request, ErrorPtr* error) {
  auto l = lock();
  auto model = coordinator_ ? coordinator_->managedObjectModel() : nullptr;
  auto entity = model ? model->entityNamed(request.entityName) : nullptr;
  if (!entity) {
    base::setError(error, makeRecordsError(kCoreDataError, "Cannot fetch: no entity named " + request.entityName +
                                                               " in the model of this context"));
    return std::nullopt;
  }
  std::optional<detail::CompiledPredicate> predicate;
  if (request.predicate) {
    predicate = detail::compilePredicate(*request.predicate, *entity, error);
    if (!predicate) return std::nullopt;
  }
  std::vector<detail::SortKey> sort;
  for (const auto& s : request.sortDescriptors) {
    int i = entity->attributeIndex(s.key);
    if (i < 0) {
      base::setError(error, makeRecordsError(kCoreDataError, "keypath " + s.key + " not found in entity " +
                                                                 entity->name()));
      return std::nullopt;
    }
    sort.push_back({static_cast<std::size_t>(i), s.ascending});
  }
  auto backend = coordinator_->backend();
  if (!backend) {
    base::setError(error, makeRecordsError(kCoreDataError, "Cannot fetch: this context has no persistent store"));
    return std::nullopt;
  }

  const std::size_t e = entity->indexInModel();
  auto ofEntity = [e](const auto& entry) { return entry.first.first == e; };
  // Only pending objects of this entity count; with none, the store's own order and limit are
  // used. An example of why the limit must wait: with a limit of 2, the store could return two
  // rows whose objects are deleted here and leave out a third that should be shown. A limit of 0
  // asks for all matches.
  bool pending = std::any_of(updated_.begin(), updated_.end(), ofEntity) ||
                 std::any_of(deleted_.begin(), deleted_.end(), ofEntity) ||
                 std::any_of(inserted_.begin(), inserted_.end(),
                             [e](const auto& o) { return o->entity_->indexInModel() == e; });
  // With pending work the store's order and limit cannot be trusted, so
  // everything matching is read and ordered here.
  auto rows = backend->fetch(*entity, predicate ? &*predicate : nullptr, sort, pending ? 0 : request.fetchLimit, error);
  if (!rows) return std::nullopt;

  std::vector<std::shared_ptr<ManagedObject>> result;
  result.reserve(rows->size());
  for (auto& row : *rows) {
    auto known = registeredObject({e, row.pk});
    // A deleted or updated object is skipped before objectForRow. Unchanged ones go through it and
    // take the row's current values.
    if (known && (known->deleted_ || known->updated_)) continue;  // hidden, or judged by its pending values below
    result.push_back(objectForRow(entity, row.pk, std::move(row.values)));
  }
  if (pending) {
    auto matches = [&](const ManagedObject& o) { return !predicate || detail::evaluatePredicate(*predicate, o.values_); };
    // Updated objects are judged by what they hold now: one whose stored row matched may drop out,
    // and one whose row did not may come in.
    for (const auto& [key, o] : updated_) {
      if (key.first == e && matches(*o)) result.push_back(o);
    }
    for (const auto& o : inserted_) {
      if (o->entity_->indexInModel() == e && matches(*o)) result.push_back(o);
    }
    // The first sort key that differs decides. Ties fall to the row number or, among unsaved
    // objects, to the order of insertion, so equal keys still give a repeatable order.
    std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) {
      for (const auto& s : sort) {
        int c = detail::compareValues(a->values_[s.attribute], b->values_[s.attribute]);
        if (c != 0) return s.ascending ? c < 0 : c > 0;
      }
      if ((a->pk_ != 0) != (b->pk_ != 0)) return a->pk_ != 0;  // saved before unsaved
      if (a->pk_ != 0) return a->pk_ < b->pk_;
      return a->insertOrder_ < b->insertOrder_;
    });
    if (request.fetchLimit > 0 && result.size() > request.fetchLimit) result.resize(request.fetchLimit);
  }
  // Fetching is what fills the registry with short-lived objects, so the sweep belongs here. The
  // objects in the result are still held and keep their entries.
  pruneRegistry();
  return result;
}

// Reads attribute values straight from the store without making objects, so pending changes in
// this context do not show. The request's sort descriptors are not passed on.
std::optional<std::vector<base::Dictionary>> ManagedObjectContext::fetchStoredValues(
    const FetchRequest& request, const std::vector<std::string>& keys, ErrorPtr* error) {
  auto l = lock();
  auto model = coordinator_ ? coordinator_->managedObjectModel() : nullptr;
  auto entity = model ? model->entityNamed(request.entityName) : nullptr;
  auto backend = coordinator_ ? coordinator_->backend() : nullptr;
  if (!entity || !backend) {
    base::setError(error, makeRecordsError(kCoreDataError, "Cannot fetch: no store or no entity named " +
                                                               request.entityName));
    return std::nullopt;
  }
  std::vector<std::size_t> attributes;
  for (const auto& key : keys) {
    int i = entity->attributeIndex(key);
    if (i < 0) {
      base::setError(error, makeRecordsError(kCoreDataError, "keypath " + key + " not found in entity " +
                                                                 entity->name()));
      return std::nullopt;
    }
    attributes.push_back(static_cast<std::size_t>(i));
  }
  std::optional<detail::CompiledPredicate> predicate;
  if (request.predicate) {
    predicate = detail::compilePredicate(*request.predicate, *entity, error);
    if (!predicate) return std::nullopt;
  }
  auto rows = backend->fetchAttributes(*entity, predicate ? &*predicate : nullptr, request.fetchLimit, attributes,
                                       error);
  if (!rows) return std::nullopt;
  std::vector<base::Dictionary> result;
  result.reserve(rows->size());
  for (auto& row : *rows) {
    base::Dictionary values;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      // A row's values are indexed by the attribute's place in the entity, not by its place in
      // keys. If the keys stand at attributes 5 and 2, keys[0] reads values[5] and keys[1] reads
      // values[2]. A Null is left out, so a missing key in the result means Null.
      if (!row.values[attributes[k]].isNull()) values.set(keys[k], std::move(row.values[attributes[k]]));
    }
    result.push_back(std::move(values));
  }
  return result;
}

// Counts the objects of a full fetch, so pending changes and the fetch limit weigh in exactly as
// they do there. The cost is that of the fetch too.
std::optional<std::size_t> ManagedObjectContext::countForFetchRequest(const FetchRequest& request, ErrorPtr* error) {
  auto objects = executeFetchRequest(request, error);
  if (!objects) return std::nullopt;
  return objects->size();
}

std::shared_ptr<ManagedObject> ManagedObjectContext::existingObjectWithID(const ObjectID& objectID, ErrorPtr* error) {
  auto l = lock();
  auto model = coordinator_ ? coordinator_->managedObjectModel() : nullptr;
  auto entity = model ? model->entityNamed(objectID.entityName) : nullptr;
  auto backend = coordinator_ ? coordinator_->backend() : nullptr;
  auto missing = [&] {
    base::setError(error, makeRecordsError(kCoreDataError, "No saved " + objectID.entityName + " object " +
                                                               std::to_string(objectID.primaryKey)));
    return nullptr;
  };
  if (!entity || !backend || objectID.isTemporary()) return missing();
  // A live object answers for its row without a read of the store, whatever changes it has
  // pending.
  if (auto known = registeredObject({entity->indexInModel(), objectID.primaryKey})) return known;
  auto rows = backend->fetchByPK(*entity, objectID.primaryKey, error);
  // On a failed read the backend's error is passed on; the message from missing is for a read that
  // worked and found no row.
  if (!rows) return nullptr;
  if (rows->empty()) return missing();
  return objectForRow(entity, objectID.primaryKey, std::move(rows->front().values));
}

// Fills one member list from the store. On failure the list stays unloaded, so a later call can
// try again.
bool ManagedObjectContext::loadRelation(ManagedObject& object, std::size_t index, ErrorPtr* error) {
  auto& rel = object.relations_[index];
  if (rel.loaded) return true;
  // No row means no stored links, so whatever the list holds is complete.
  if (object.pk_ == 0) {
    rel.loaded = true;
    return true;
  }
  auto backend = coordinator_ ? coordinator_->backend() : nullptr;
  if (!backend) {
    base::setError(error, makeRecordsError(kCoreDataError, "This context has no persistent store"));
    return false;
  }
  auto rows = backend->fetchMembers(object.entity(), index, object.pk_, error);
  if (!rows) return false;
  auto dest = coordinator_->managedObjectModel()->entityAt(object.entity().destinationOf(index)->indexInModel());
  std::vector<std::shared_ptr<ManagedObject>> members;
  std::vector<std::int64_t> committed;
  for (auto& row : *rows) {
    // committed records each row the store links, even one whose object is deleted here, while
    // members leaves that one out. With rows 4, 7 and 9 stored and 7 deleted, committed is 4, 7, 9
    // and members is 4, 9, so a save of this owner sees the link to 7 as gone.
    committed.push_back(row.pk);
    auto known = registeredObject({dest->indexInModel(), row.pk});
    if (known && known->deleted_) continue;
    members.push_back(objectForRow(dest, row.pk, std::move(row.values)));
  }
  // objectForRow may have refreshed this very object; set the result last.
  auto& target = object.relations_[index];
  target.members = std::move(members);
  target.committed = std::move(committed);
  target.loaded = true;
  return true;
}

// Takes deleted objects out of the loaded member lists that hold them and marks those owners
// changed. Entities are narrowed down first, so objects that cannot hold a target are not
// searched.
void ManagedObjectContext::removeFromRelations(const std::vector<std::shared_ptr<ManagedObject>>& targets) {
  if (targets.empty()) return;
  // Only entities with a relationship to a target's entity can hold one.
  const ManagedObjectModel* model = targets.front()->entity().managedObjectModel();
  if (!model) return;
  std::vector<bool> targetEntity(model->entities().size(), false);
  std::unordered_set<const ManagedObject*> gone;
  for (const auto& t : targets) {
    targetEntity[t->entity_->indexInModel()] = true;
    gone.insert(t.get());
  }
  std::vector<bool> ownerEntity(model->entities().size(), false);
  bool any = false;
  for (const auto& e : model->entities()) {
    for (std::size_t ri = 0; ri < e.relationships().size(); ++ri) {
      // The owner's entity is marked if at least one of its relationships leads to a target's
      // entity.
      if (targetEntity[e.destinationOf(ri)->indexInModel()]) ownerEntity[e.indexInModel()] = any = true;
    }
  }
  if (!any) return;
  std::vector<std::shared_ptr<ManagedObject>> owners;
  for (const auto& [key, weak] : registered_) {
    if (!ownerEntity[key.first]) continue;
    if (auto o = weak.lock()) owners.push_back(std::move(o));
  }
  // Unsaved objects are not in the registry and have to be gathered separately.
  for (const auto& o : inserted_) {
    if (ownerEntity[o->entity_->indexInModel()]) owners.push_back(o);
  }
  for (const auto& owner : owners) {
    if (owner->deleted_) continue;
    for (std::size_t ri = 0; ri < owner->relations_.size(); ++ri) {
      auto& rel = owner->relations_[ri];
      // An unloaded list needs no edit: loadRelation leaves out deleted members when it reads it.
      if (!rel.loaded || !targetEntity[owner->entity_->destinationOf(ri)->indexInModel()]) continue;
      // Here the note may follow the edit, because the snapshot covers values only; the stored
      // links are still known from committed.
      if (std::erase_if(rel.members, [&](const auto& m) { return gone.count(m.get()) > 0; }) > 0) noteChanged(*owner);
    }
  }
}

// Marks the object and whatever its cascading relationships reach, collecting them in gone. Member
// lists elsewhere still hold these objects until removeFromRelations runs for the whole batch.
void ManagedObjectContext::deleteRecursive(const std::shared_ptr<ManagedObject>& object,
                                           std::vector<std::shared_ptr<ManagedObject>>& gone) {
  // Also ends cycles: the flag is set before the members are visited, so if A cascades to B and B
  // to A, the second visit to A returns here.
  if (object->deleted_ || object->detached_) return;
  if (object->inserted_) {
    // An unsaved object has no row to delete, so it just leaves the pending inserts.
    std::erase(inserted_, object);
    object->inserted_ = false;
    object->detached_ = true;  // guards the cascade below against cycles; fully detached at the end
  } else {
    Key key{object->entity_->indexInModel(), object->pk_};
    // An object that was already changed keeps its earlier snapshot; a new one would make rollback
    // bring back the unsaved values.
    if (!object->snapshot_) object->snapshot_ = object->copyValues();
    object->updated_ = false;
    updated_.erase(key);
    // The object stays registered while marked, which is how fetches and loads recognise its row
    // and leave it out.
    object->deleted_ = true;
    deleted_[key] = object;
  }
  gone.push_back(object);
  for (std::size_t ri = 0; ri < object->relations_.size(); ++ri) {
    if (object->entity_->relationships()[ri].deleteRule != DeleteRule::Cascade) continue;
    if (!object->relations_[ri].loaded) loadRelation(*object, ri, nullptr);
    // Walked from a copy, so nothing the recursion does to the lists can disturb the loop.
    auto members = object->relations_[ri].members;
    for (const auto& m : members) deleteRecursive(m, gone);
  }
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) { deleteObjects({object}); }

// Reads the cascading lists of several objects in one query per relationship, to spare
// deleteRecursive a query for each object. It only prepares: lists it leaves unloaded are read
// there one by one. Members found further down the cascade are not covered.
void ManagedObjectContext::loadCascades(const std::vector<std::shared_ptr<ManagedObject>>& objects) {
  auto backend = coordinator_ ? coordinator_->backend() : nullptr;
  auto model = coordinator_ ? coordinator_->managedObjectModel() : nullptr;
  if (!backend || !model) return;
  // Owners by entity and relationship, read in one go each.
  std::map<std::pair<const EntityDescription*, std::size_t>, std::vector<ManagedObject*>> unloaded;
  for (const auto& object : objects) {
    if (!object || object->pk_ == 0 || object->deleted_ || object->detached_ || !owns(*object)) continue;
    for (std::size_t ri = 0; ri < object->relations_.size(); ++ri) {
      if (object->entity_->relationships()[ri].deleteRule != DeleteRule::Cascade) continue;
      if (!object->relations_[ri].loaded) unloaded[{object->entity_.get(), ri}].push_back(object.get());
    }
  }
  for (const auto& [where, owners] : unloaded) {
    if (owners.size() < 2) continue;  // one owner is read on its own as before
    std::vector<std::int64_t> pks;
    pks.reserve(owners.size());
    for (auto* o : owners) pks.push_back(o->pk_);
    auto rows = backend->fetchMembersOfOwners(*where.first, where.second, pks, nullptr);
    if (!rows) continue;  // each is then read on its own
    auto dest = model->entityAt(where.first->destinationOf(where.second)->indexInModel());
    // The grouped pointers lead into rows, which must neither grow nor go away until the loop
    // below is done.
    std::map<std::int64_t, std::vector<detail::StoredRow*>> byOwner;
    for (auto& [ownerPk, row] : *rows) byOwner[ownerPk].push_back(&row);
    for (auto* o : owners) {
      std::vector<std::shared_ptr<ManagedObject>> members;
      std::vector<std::int64_t> committed;
      // An owner without rows gets an empty group here, and its list is then marked loaded and
      // empty.
      for (auto* row : byOwner[o->pk_]) {
        committed.push_back(row->pk);
        auto known = registeredObject({dest->indexInModel(), row->pk});
        if (known && known->deleted_) continue;
        members.push_back(objectForRow(dest, row->pk, std::move(row->values)));
      }
      // Set after the objectForRow calls, which may refresh this very owner and clear its lists.
      // If a later owner's members clear them after all, deleteRecursive finds the list unloaded
      // and reads it again.
      auto& rel = o->relations_[where.second];
      rel.members = std::move(members);
      rel.committed = std::move(committed);
      rel.loaded = true;
    }
  }
}

void ManagedObjectContext::deleteObjects(const std::vector<std::shared_ptr<ManagedObject>>& objects) {
  auto l = lock();
  if (objects.size() > 1) loadCascades(objects);
  std::vector<std::shared_ptr<ManagedObject>> gone;
  for (const auto& object : objects) {
    // Skips objects of other contexts and those that an earlier object's cascade has already
    // taken.
    if (!object || !owns(*object) || object->deleted_) continue;
    deleteRecursive(object, gone);
  }
  // One pass over the relationship sets for the whole batch.
  removeFromRelations(gone);
  for (const auto& object : gone) {
    // Only objects taken out of inserted_ carry detached_ at this point. Saved ones stay in
    // deleted_ until save or rollback settles them.
    if (object->detached_) detach(*object);  // was inserted: leaves the context whole
  }
}

bool ManagedObjectContext::hasChanges() const {
  auto l = lock();
  return !inserted_.empty() || !updated_.empty() || !deleted_.empty();
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::insertedObjects() const {
  auto l = lock();
  return inserted_;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::updatedObjects() const {
  auto l = lock();
  std::vector<std::shared_ptr<ManagedObject>> out;
  for (const auto& [key, o] : updated_) out.push_back(o);
  return out;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::deletedObjects() const {
  auto l = lock();
  std::vector<std::shared_ptr<ManagedObject>> out;
  for (const auto& [key, o] : deleted_) out.push_back(o);
  return out;
}

// Validates, then writes deletes, inserts, updates and links in one transaction, and touches the
// objects' state only after the commit. A failure before that leaves the pending collections as
// they were, so the save can be repeated; only newRow_ may have been filled, and the next save
// overwrites it.
bool ManagedObjectContext::save(ErrorPtr* error) {
  auto l = lock();
  // With nothing pending, saving succeeds even without a store.
  if (inserted_.empty() && updated_.empty() && deleted_.empty()) return true;
  auto backend = coordinator_ ? coordinator_->backend() : nullptr;
  if (!backend) {
    base::setError(error, makeRecordsError(kPersistentStoreSaveError, "Cannot save: this context has no persistent store"));
    return false;
  }
  // Validation: mandatory attributes.
  auto validate = [&](const ManagedObject& o) {
    const auto& attributes = o.entity_->attributes();
    for (const std::size_t i : o.entity_->mandatoryAttributes()) {
      if (!o.values_[i].isNull()) continue;
      base::setError(error, makeRecordsError(kValidationMissingMandatoryPropertyError,
                                             o.entity_->name() + "." + attributes[i].name + " is a required value.",
                                             base::Dictionary{{kValidationObjectEntityKey, o.entity_->name()},
                                                              {kValidationKeyErrorKey, attributes[i].name}}));
      return false;
    }
    return true;
  };
  // Both groups are checked before the transaction begins, so a missing value costs no write.
  // Deleted objects are not checked, as their values are not written.
  for (const auto& o : inserted_) {
    if (!validate(*o)) return false;
  }
  for (const auto& [key, o] : updated_) {
    if (!validate(*o)) return false;
  }

  auto txn = backend->beginWrite(error);
  if (!txn) return false;
  // Deletes first, so a new object may take over a unique value of one
  // deleted; the map holds each entity's rows together.
  for (auto it = deleted_.begin(); it != deleted_.end();) {
    const EntityDescription& entity = *it->second->entity_;
    std::vector<std::int64_t> rows;
    // The inner loop consumes a run of one entity and moves the outer iterator along. Keys (0, 5),
    // (0, 8) and (2, 1) give one call with rows 5 and 8 and a second with row 1.
    for (; it != deleted_.end() && it->first.first == entity.indexInModel(); ++it) rows.push_back(it->second->pk_);
    if (!txn->removeAll(entity, rows, error)) return false;
  }
  // New rows, each entity's objects in one go, in the order they were
  // inserted.
  std::map<std::size_t, std::vector<ManagedObject*>> byEntity;
  {
    for (const auto& o : inserted_) byEntity[o->entity_->indexInModel()].push_back(o.get());
    std::vector<std::span<const Any>> rows;
    std::vector<std::int64_t> pks;
    for (const auto& [index, objects] : byEntity) {
      rows.clear();
      pks.clear();
      rows.reserve(objects.size());
      pks.reserve(objects.size());
      // Each entry is a view of the object's own slots, not a copy, so the values must stay put
      // until insertAll returns.
      for (const auto* o : objects) rows.push_back(o->values_);
      if (!txn->insertAll(*objects.front()->entity_, rows, &pks, error)) return false;
      // Kept apart from pk_ until the commit: a failed save must leave the object unsaved, with
      // pk_ still 0.
      for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->newRow_ = pks[i];
    }
  }
  // Every inserted object of this context took a row above.
  auto rowOf = [](const ManagedObject& m) -> std::int64_t {
    if (m.pk_ != 0) return m.pk_;
    // 0 stands for an object without a row, such as one that has left the context; gatherLinks
    // leaves it out.
    return m.inserted_ ? m.newRow_ : 0;
  };
  std::vector<std::shared_ptr<ManagedObject>> vanished;
  for (const auto& [key, o] : updated_) {
    std::vector<std::pair<std::size_t, Any>> changes;
    for (std::size_t i = 0; i < o->values_.size(); ++i) {
      const Any& before = o->snapshot_ ? (*o->snapshot_)[i] : Any();
      const Any& now = o->values_[i];
      // Only attributes that differ from the snapshot are written. One set from 5 to 7 and back to
      // 5 yields no entry.
      if (!o->snapshot_ || before.kind() != now.kind() || !(before == now)) changes.emplace_back(i, now);
    }
    bool found = true;
    // Called even with no changes to write, for instance when only links were edited, since found
    // also tells whether the row still exists.
    if (!txn->update(*o->entity_, o->pk_, changes, &found, error)) return false;
    // The row is gone from the store. The save goes on without this object, which gets no links
    // and is detached after the commit.
    if (!found) vanished.push_back(o);
  }
  // Links gone and new, gathered by entity and relationship and written in
  // one go each.
  using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;
  std::map<std::pair<const EntityDescription*, std::size_t>, std::pair<Pairs, Pairs>> linkChanges;
  std::vector<std::int64_t> now, before;
  // Each changed relationship's member rows, its committed ones once the
  // save is in: an unchanged one already holds them.
  std::vector<std::pair<ManagedObject::Relation*, std::vector<std::int64_t>>> newCommitted;
  // Compares a list's current rows with its committed ones and gathers the difference. It has to
  // run after the inserts, because new owners and members are known by the rows they got there.
  auto gatherLinks = [&](ManagedObject& o) {
    const std::int64_t owner = rowOf(o);
    for (std::size_t ri = 0; ri < o.relations_.size(); ++ri) {
      auto& rel = o.relations_[ri];
      if (!rel.loaded) continue;
      now.clear();
      for (const auto& m : rel.members) {
        if (auto p = rowOf(*m)) now.push_back(p);
      }
      std::sort(now.begin(), now.end());
      now.erase(std::unique(now.begin(), now.end()), now.end());
      before.assign(rel.committed.begin(), rel.committed.end());
      std::sort(before.begin(), before.end());
      before.erase(std::unique(before.begin(), before.end()), before.end());
      if (now == before) continue;
      auto& [gone, added] = linkChanges[{o.entity_.get(), ri}];
      std::size_t a = 0, b = 0;
      // Walks both sorted, duplicate-free lists side by side. With now {2, 5, 9} and before {2,
      // 7}, 2 is in both and skipped, 5 is added, 7 is gone, and 9 is added once before has run
      // out.
      while (a < now.size() || b < before.size()) {
        if (b == before.size() || (a < now.size() && now[a] < before[b])) {
          added.emplace_back(owner, now[a++]);
        } else if (a == now.size() || before[b] < now[a]) {
          gone.emplace_back(owner, before[b++]);
        } else {
          ++a;
          ++b;
        }
      }
      // Held back until the commit, since a failed save must leave committed matching the store.
      // The pointer stays good because an object's slots never move.
      newCommitted.emplace_back(&rel, std::move(now));
      now = {};
    }
  };
  for (const auto& o : inserted_) gatherLinks(*o);
  for (const auto& [key, o] : updated_) {
    if (std::find(vanished.begin(), vanished.end(), o) == vanished.end()) gatherLinks(*o);
  }
  for (const auto& [where, change] : linkChanges) {
    // Links that are gone are removed before the new ones of the same relationship are written.
    if (!txn->unlinkAll(*where.first, where.second, change.first, error) ||
        !txn->linkAll(*where.first, where.second, change.second, error))
      return false;
  }
  if (!txn->commit(error)) return false;
  txn.reset();

  // Saved: the objects take their rows and become clean.
  // Each entity's new rows follow one another, above its others: each goes
  // in right after the one before.
  for (const auto& [index, objects] : byEntity) {
    auto hint = registered_.lower_bound({index, objects.front()->newRow_});
    for (auto* o : objects) {
      o->pk_ = o->newRow_;
      o->inserted_ = false;
      // The hint is the place right after the new entry, so rows 11, 12 and 13 go in one after
      // another without a search for each. Assigning replaces an entry that may already stand
      // under the key.
      hint = std::next(registered_.insert_or_assign(hint, Key{index, o->pk_}, o->weak_from_this()));
    }
  }
  // The rows gathered above are the members' rows now: an inserted
  // member's new row is its key from here on.
  for (auto& [rel, rows] : newCommitted) rel->committed = std::move(rows);
  auto settle = [](ManagedObject& o) {
    o.updated_ = false;
    o.snapshot_.reset();
  };
  for (const auto& o : inserted_) settle(*o);
  for (const auto& [key, o] : updated_) settle(*o);
  // The rows no longer exist, so their keys leave the registry; holders of these objects can still
  // read the values but not change them.
  for (const auto& [key, o] : deleted_) {
    registered_.erase(key);
    detach(*o);
  }
  // These were settled with the other updated objects above, and now leave the context like
  // deleted ones.
  for (const auto& o : vanished) {
    registered_.erase({o->entity_->indexInModel(), o->pk_});
    detach(*o);
  }
  inserted_.clear();
  updated_.clear();
  deleted_.clear();
  return true;
}

void ManagedObjectContext::rollback() {
  auto l = lock();
  // Unsaved objects have no stored state to go back to, so they leave the context.
  for (const auto& o : inserted_) detach(*o);
  auto restore = [](ManagedObject& o) {
    // The snapshot holds the last saved values, for deleted objects too, as deleteRecursive takes
    // one when there is none.
    if (o.snapshot_) o.takeValues(std::move(*o.snapshot_));
    o.snapshot_.reset();
    o.updated_ = o.deleted_ = false;
    // Snapshots do not cover member lists, so these are dropped and read from the store on next
    // use.
    for (auto& rel : o.relations_) rel = ManagedObject::Relation{};
  };
  for (const auto& [key, o] : updated_) restore(*o);
  for (const auto& [key, o] : deleted_) restore(*o);
  inserted_.clear();
  updated_.clear();
  deleted_.clear();
}

// Detaches the objects still alive and forgets them, discarding pending changes without restoring
// values. Objects a caller still holds keep what they last had.
void ManagedObjectContext::reset() {
  auto l = lock();
  for (const auto& [key, weak] : registered_) {
    if (auto o = weak.lock()) detach(*o);
  }
  // Unsaved objects are missing from the registry and need their own pass. Changed and deleted
  // ones may be detached twice, which does no harm.
  for (const auto& o : inserted_) detach(*o);
  for (const auto& [key, o] : updated_) detach(*o);
  for (const auto& [key, o] : deleted_) detach(*o);
  // Emptied before release, which frees the pool's blocks without regard to nodes still in use.
  registered_.clear();
  registryNodes_.release();  // none is out now
  inserted_.clear();
  updated_.clear();
  deleted_.clear();
}

// Runs the block on the calling thread under the context's lock rather than on its queue. The lock
// is recursive, so the block may call the context and its objects freely.
void ManagedObjectContext::performBlockAndWait(const std::function<void()>& block) {
  auto l = lock();
  if (block) block();
}

void ManagedObjectContext::performBlock(std::function<void()> block) {
  std::shared_ptr<dispatch::Queue> queue;
  {
    auto l = lock();
    if (type_ == ConcurrencyType::MainQueue) {
      queue = dispatch::main();
    } else {
      // The serial queue is made on first use and then kept, so blocks of this context run in the
      // order they were given.
      if (!queue_) queue_ = dispatch::makeSerial("platform.records.context");
      queue = queue_;
    }
  }
  // Held by the queued block, so the context lives at least until the block has run.
  auto self = shared_from_this();
  queue->async([self, block = std::move(block)] {
    // Taken for the whole block, so its steps are not interleaved with other threads' use of the
    // context.
    auto l = self->lock();
    if (block) block();
  });
}

}  // namespace platform::records
