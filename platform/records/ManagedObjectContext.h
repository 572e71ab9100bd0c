#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/base/Error.h"
#include "platform/records/ManagedObject.h"
#include "platform/records/Model.h"
#include "platform/records/Predicate.h"

namespace platform::dispatch {
class Queue;
}

namespace platform::records {

class PersistentStoreCoordinator;

namespace detail {
// Equal-sized nodes cut from blocks of many and kept on a free list when
// given back: a save of a large list registers thousands of objects at
// once, one map node each. The size is fixed by the first node taken;
// other sizes go to the heap. Not thread-safe: its one map's guard keeps it.
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() { release(); }
  void* take(std::size_t size);
  void give(void* node, std::size_t size) noexcept;
  // Frees every block: only while no node is out.
  void release() noexcept;

 private:
  struct Free {
    Free* next;
  };
  static constexpr std::size_t kNodesPerBlock = 512;
  std::size_t size_ = 0;  // of a slot, rounded up for any node's alignment
  std::size_t asked_ = 0;  // the node size the slots are for
  Free* free_ = nullptr;
  std::vector<void*> blocks_;
};

template <class T>
class PoolAllocator {
 public:
  using value_type = T;
  explicit PoolAllocator(NodePool* pool) noexcept : pool_(pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) noexcept : pool_(other.pool()) {}
  T* allocate(std::size_t n) {
    if (n == 1) return static_cast<T*>(pool_->take(sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1) {
      pool_->give(p, sizeof(T));
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }
  NodePool* pool() const noexcept { return pool_; }
  template <class U>
  bool operator==(const PoolAllocator<U>& other) const noexcept {
    return pool_ == other.pool();
  }

 private:
  NodePool* pool_;
};
}  // namespace detail

// A scratch pad of objects over a coordinator's store, as the platform's
// managed-object contexts are: insert, fetch, change and delete objects, then
// save them in one transaction or roll them back.
//
// Fetches see the context's own pending work: unsaved inserts and changes
// that match the predicate are included, pending deletes are not. Within one
// context each stored row is one object.
//
// Thread safety: every operation takes the context's own recursive lock, so
// the context and its objects may be called from several threads; a group of
// calls that must not interleave with other threads goes in
// performBlockAndWait.
class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
 public:
  enum class ConcurrencyType { PrivateQueue, MainQueue };

  static std::shared_ptr<ManagedObjectContext> make(ConcurrencyType type = ConcurrencyType::PrivateQueue);
  ~ManagedObjectContext();
  ManagedObjectContext(const ManagedObjectContext&) = delete;
  ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

  ConcurrencyType concurrencyType() const { return type_; }
  std::shared_ptr<PersistentStoreCoordinator> persistentStoreCoordinator() const;
  void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);

  // A new object of the entity, pending insertion, with the attributes'
  // defaults. nullptr with an error when the model has no such entity.
  std::shared_ptr<ManagedObject> insertNewObject(std::string_view entityName, base::ErrorPtr* error = nullptr);
  // The same for an entity of this context's model (the destination of a
  // relationship, say), with no name to look up: for filling a list. nullptr
  // with an error when the entity is of another model.
  std::shared_ptr<ManagedObject> insertNewObject(const EntityDescription& entity, base::ErrorPtr* error = nullptr);
  template <class T, class Entity>
  std::shared_ptr<T> insertNewObject(const Entity& entity, base::ErrorPtr* error = nullptr) {
    auto object = insertNewObject(entity, error);
    // Most entities are made as exactly their registered class: no search
    // of the class tree is needed then.
    if (object && typeid(*object) == typeid(T)) return std::static_pointer_cast<T>(std::move(object));
    return std::dynamic_pointer_cast<T>(std::move(object));
  }

  // nullopt with an error when the entity, a key of the predicate or a sort
  // key is unknown, the context has no store, or the store fails.
  std::optional<std::vector<std::shared_ptr<ManagedObject>>> executeFetchRequest(const FetchRequest& request,
                                                                                 base::ErrorPtr* error = nullptr);
  std::optional<std::size_t> countForFetchRequest(const FetchRequest& request, base::ErrorPtr* error = nullptr);
  // The saved rows matching the request's predicate (up to its limit, by
  // row, its sort ignored) as dictionaries of the named attributes (an absent
  // value is left out). No objects are made and nothing unsaved is seen: for
  // the small fields of rows that also hold large ones. nullopt with an error
  // as executeFetchRequest, or when a key is no attribute.
  std::optional<std::vector<base::Dictionary>> fetchStoredValues(const FetchRequest& request,
                                                                 const std::vector<std::string>& keys,
                                                                 base::ErrorPtr* error = nullptr);
  // The object of a saved row, fetched when not registered yet; nullptr with
  // an error when there is no such row (or the identifier is temporary).
  std::shared_ptr<ManagedObject> existingObjectWithID(const ObjectID& objectID, base::ErrorPtr* error = nullptr);

  // Marks the object deleted; members of its cascading relationships are
  // deleted with it, and it leaves every relationship set of this context.
  // An object of another context is ignored.
  void deleteObject(const std::shared_ptr<ManagedObject>& object);
  // Each as deleteObject, leaving the relationship sets in one pass: for
  // deleting a whole list.
  void deleteObjects(const std::vector<std::shared_ptr<ManagedObject>>& objects);

  bool hasChanges() const;
  std::vector<std::shared_ptr<ManagedObject>> insertedObjects() const;
  std::vector<std::shared_ptr<ManagedObject>> updatedObjects() const;
  std::vector<std::shared_ptr<ManagedObject>> deletedObjects() const;

  // Writes every pending change in one transaction. On failure nothing is
  // written, the changes stay pending and the error says why (a mandatory
  // attribute left empty, a unique index broken, the store failing). An
  // update of a row another context deleted meanwhile is dropped: the delete
  // wins.
  bool save(base::ErrorPtr* error = nullptr);
  // Drops pending inserts, deletes and changes; changed objects take their
  // saved values again.
  void rollback();
  // Forgets every object: pending work is dropped and all objects leave the
  // context.
  void reset();

  // Runs the block holding the context's lock, on the calling thread.
  void performBlockAndWait(const std::function<void()>& block);
  // Runs the block later holding the context's lock: on the main queue for
  // a main-queue context, else on a serial queue of the context's own.
  void performBlock(std::function<void()> block);

 private:
  friend class ManagedObject;
  using Key = std::pair<std::size_t, std::int64_t>;  // entity position, row

  explicit ManagedObjectContext(ConcurrencyType type);
  std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(*mutex_); }

  // All below run with the lock held.
  std::shared_ptr<ManagedObject> makeObject(const std::shared_ptr<const EntityDescription>& entity);
  // A new object of the entity at `at` of the model (entitiesModel_).
  std::shared_ptr<ManagedObject> insertAt(std::size_t at);
  std::shared_ptr<ManagedObject> registeredObject(const Key& key) const;
  std::shared_ptr<ManagedObject> objectForRow(const std::shared_ptr<const EntityDescription>& entity,
                                              std::int64_t pk, std::vector<base::Any>&& values);
  bool owns(const ManagedObject& object) const;
  void noteChanged(ManagedObject& object);
  bool loadRelation(ManagedObject& object, std::size_t index, base::ErrorPtr* error);
  // Marks the object and its cascade deleted and adds them to `gone`.
  void deleteRecursive(const std::shared_ptr<ManagedObject>& object, std::vector<std::shared_ptr<ManagedObject>>& gone);
  // Reads the unloaded cascading relationships of the objects, one read per
  // entity and relationship rather than one per object.
  void loadCascades(const std::vector<std::shared_ptr<ManagedObject>>& objects);
  // Takes the objects out of every loaded relationship set that holds them.
  void removeFromRelations(const std::vector<std::shared_ptr<ManagedObject>>& targets);
  void detach(ManagedObject& object);
  void pruneRegistry();

  const ConcurrencyType type_;
  const std::shared_ptr<std::recursive_mutex> mutex_;
  // Guarded by *mutex_.
  std::shared_ptr<PersistentStoreCoordinator> coordinator_;
  std::shared_ptr<dispatch::Queue> queue_;
  // Declared before the registry, whose nodes it holds.
  detail::NodePool registryNodes_;
  std::map<Key, std::weak_ptr<ManagedObject>, std::less<Key>,
           detail::PoolAllocator<std::pair<const Key, std::weak_ptr<ManagedObject>>>>
      registered_{detail::PoolAllocator<std::pair<const Key, std::weak_ptr<ManagedObject>>>(&registryNodes_)};
  std::size_t pruneAt_ = 256;
  std::vector<std::shared_ptr<ManagedObject>> inserted_;
  std::map<Key, std::shared_ptr<ManagedObject>> updated_;
  std::map<Key, std::shared_ptr<ManagedObject>> deleted_;
  std::uint64_t nextInsertOrder_ = 1;
  // What ManagedObject::factoryFor answered per entity position, while no
  // class was registered since and the entity there names the same class.
  struct KnownFactory {
    std::uint64_t generation = 0;
    std::shared_ptr<const EntityDescription> entity;  // kept, so no other entity can come to stand where it did
    ManagedObject::Factory factory;
  };
  std::vector<KnownFactory> factories_;
  // The coordinator's model and its entities by position, made on the first
  // insert of each: an insert finds its entity by name without a new handle.
  std::shared_ptr<const ManagedObjectModel> entitiesModel_;
  std::vector<std::shared_ptr<const EntityDescription>> entities_;
};

}  // namespace platform::records
