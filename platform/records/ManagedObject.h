#pragma once
#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/records/Model.h"

namespace platform::records {

class ManagedObjectContext;

// Names a stored object across contexts: its entity and its row. An object
// that was never saved has a temporary identifier (primaryKey 0) that no
// other context can resolve.
struct ObjectID {
  std::string entityName;
  std::int64_t primaryKey = 0;
  bool isTemporary() const { return primaryKey == 0; }
  bool operator==(const ObjectID&) const = default;
};

// One object of the record database, as the platform's managed objects are:
// values by attribute name, to-many relationships as sets, and the state of
// its pending changes in its context. Every access takes its context's lock,
// so an object may be used from any thread its context is used from.
//
// Entity classes derive from it and register themselves
// (ManagedObject::registerClass<Channel>("Channel")); contexts then make
// objects of that class for the entity, so a fetch result can be cast to it.
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
 public:
  // Made only by contexts; a subclass passes it on to this constructor.
  class Init {
   private:
    friend class ManagedObjectContext;
    explicit Init(std::shared_ptr<const EntityDescription> entity, std::shared_ptr<std::recursive_mutex> mutex)
        : entity_(std::move(entity)), mutex_(std::move(mutex)) {}
    // An Init is given to the one object it makes, which takes these over.
    mutable std::shared_ptr<const EntityDescription> entity_;
    mutable std::shared_ptr<std::recursive_mutex> mutex_;
    // Room for the object's values and relationship sets, allocated with
    // the object itself (see make); null when the object was made otherwise.
    mutable void* storage_ = nullptr;
    friend class ManagedObject;
  };
  using Factory = std::function<std::shared_ptr<ManagedObject>(const Init&)>;

  explicit ManagedObject(const Init& init);
  virtual ~ManagedObject();
  ManagedObject(const ManagedObject&) = delete;
  ManagedObject& operator=(const ManagedObject&) = delete;

  // The class contexts make for entities whose class name is `className`.
  static void registerClass(const std::string& className, Factory factory);
  template <class T>
  static void registerClass(const std::string& className) {
    registerClass(className, [](const Init& init) { return make<T>(init); });
  }

  const EntityDescription& entity() const { return *entity_; }
  std::shared_ptr<const EntityDescription> entityDescription() const { return entity_; }
  // Null once the object was deleted and saved, rolled back out of its
  // context, reset away, or its context is gone.
  std::shared_ptr<ManagedObjectContext> managedObjectContext() const;
  ObjectID objectID() const;

  bool isInserted() const;  // inserted and not saved yet
  bool isUpdated() const;   // changed since it was last saved or fetched
  bool isDeleted() const;   // deleted and not saved yet
  bool hasChanges() const;

  // Null when the attribute is absent or there is no such attribute.
  base::Any valueForKey(std::string_view key) const;
  // Takes the value in the attribute's own form (see the model's types: any
  // number for numeric attributes and dates as seconds since 1970, a text,
  // bytes; Null to clear it). False, changing nothing, when there is no such
  // attribute, the value does not fit its type, or the object has no context
  // any more or is deleted.
  bool setValue(const base::Any& value, std::string_view key);
  bool setValue(base::Any&& value, std::string_view key);
  // The same for the attribute at `position` in entity().attributes() (see
  // AttributePositions); false too when there is none there (-1).
  bool setValueAt(int position, base::Any&& value);

  // Sets several attributes by position while holding the lock once, each
  // exactly as setValueAt would: for filling an object from an answer,
  // where taking the lock for every value costs more than the values.
  // Holds the context's lock until it goes: keep it for the run of sets.
  class ValueSetter {
   public:
    explicit ValueSetter(ManagedObject& object) : object_(object), lock_(object.lock()) {}
    bool set(int position, base::Any&& value) { return object_.setValueLocked(position, std::move(value)); }
    // The same for a plain value: written straight into the slot, with no
    // Any made and moved for it, when it is a new object's first value of
    // the attribute and already in the attribute's kept form (as nearly
    // every value filling a new object is); otherwise exactly as above.
    template <std::integral I>
    bool set(int position, I value) {
      return object_.setPlainLocked(position, static_cast<std::int64_t>(value));
    }
    bool set(int position, bool value) { return object_.setPlainLocked(position, value); }
    bool set(int position, double value) { return object_.setPlainLocked(position, value); }
    bool set(int position, const std::string& value) { return object_.setPlainLocked(position, value); }
    bool set(int position, std::string&& value) { return object_.setPlainLocked(position, std::move(value)); }
    bool set(int position, const char* value) { return set(position, std::string(value)); }
    // The value when there is one, else Null (clearing the attribute).
    template <class T>
    bool set(int position, const std::optional<T>& value) {
      return value ? set(position, *value) : object_.setNullLocked(position);
    }
    template <class T>
    bool set(int position, std::optional<T>&& value) {
      return value ? set(position, std::move(*value)) : object_.setNullLocked(position);
    }

   private:
    ManagedObject& object_;
    std::unique_lock<std::recursive_mutex> lock_;
  };

  // Typed reads: nullopt when absent or of another kind.
  std::optional<std::string> stringForKey(std::string_view key) const;
  std::optional<std::int64_t> integerForKey(std::string_view key) const;
  std::optional<double> doubleForKey(std::string_view key) const;
  std::optional<bool> boolForKey(std::string_view key) const;
  std::optional<base::Any::Data> dataForKey(std::string_view key) const;
  std::optional<base::Date> dateForKey(std::string_view key) const;
  bool setDate(std::optional<base::Date> date, std::string_view key);

  // The members of a to-many relationship, read from the store on first
  // use. Empty when there is no such relationship.
  std::vector<std::shared_ptr<ManagedObject>> objectsForKey(std::string_view relationship) const;
  // Adds or removes a member: an object of the same context and of the
  // relationship's destination entity. False when that does not hold.
  bool addObject(const std::shared_ptr<ManagedObject>& object, std::string_view relationship);
  // Each as addObject, in order, under one taking of the lock and with room
  // made once: for filling a new object's list. False when any was not
  // added (the others are).
  bool addObjects(const std::vector<std::shared_ptr<ManagedObject>>& objects, std::string_view relationship);
  bool removeObject(const std::shared_ptr<ManagedObject>& object, std::string_view relationship);

 private:
  friend class ManagedObjectContext;

  struct Relation {
    bool loaded = false;
    std::vector<std::shared_ptr<ManagedObject>> members;
    std::vector<std::int64_t> committed;  // member rows in the store when last read or saved
  };

  // A fixed run of slots in room the object owns (its values, its
  // relationship sets), one per attribute or relationship of its entity.
  template <class T>
  class Slots {
   public:
    T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }
    operator std::span<const T>() const { return {data_, size_}; }

   private:
    friend class ManagedObject;
    T* data_ = nullptr;
    std::size_t size_ = 0;
  };

  // The bytes an object of `entity` keeps its slots in, and where the
  // relationship sets start among them.
  static std::size_t relationsOffset(const EntityDescription& entity) {
    return entity.attributes().size() * sizeof(base::Any);
  }
  static std::size_t slotBytes(const EntityDescription& entity) {
    return relationsOffset(entity) + entity.relationships().size() * sizeof(Relation);
  }

  // Allocates the object, its control block and the room for its slots in
  // one go: a list of a thousand records is three thousand allocations
  // fewer, each cheaper than the values it holds.
  template <class U>
  class WithSlots {
   public:
    using value_type = U;
    WithSlots(std::size_t extra, void** storage) : extra_(extra), storage_(storage) {}
    template <class V>
    WithSlots(const WithSlots<V>& other) : extra_(other.extra_), storage_(other.storage_) {}
    U* allocate(std::size_t n) {
      const std::size_t head = headBytes(n);
      auto* block = static_cast<unsigned char*>(::operator new(head + extra_));
      if (storage_) *storage_ = block + head;
      return reinterpret_cast<U*>(block);
    }
    // Unsized: clang leaves the sized form off unless asked for it.
    void deallocate(U* p, std::size_t) { ::operator delete(static_cast<void*>(p)); }
    template <class V>
    bool operator==(const WithSlots<V>& other) const {
      return extra_ == other.extra_;
    }

   private:
    template <class V>
    friend class WithSlots;
    static std::size_t headBytes(std::size_t n) {
      constexpr std::size_t align = alignof(std::max_align_t);
      return (n * sizeof(U) + align - 1) / align * align;
    }
    std::size_t extra_;
    void** storage_;  // where the room's address goes, read by the constructor
  };
  template <class T>
  static std::shared_ptr<T> make(const Init& init) {
    static_assert(alignof(base::Any) <= alignof(std::max_align_t) && alignof(Relation) <= alignof(std::max_align_t));
    init.storage_ = nullptr;
    return std::allocate_shared<T>(WithSlots<T>(slotBytes(*init.entity_), &init.storage_), init);
  }

  static Factory factoryFor(const std::string& className);
  // Changes whenever a class is registered, so a context may keep what
  // factoryFor answered until then.
  static std::uint64_t classesGeneration();
  // Whether the context is still there, for a change that needs nothing
  // of it: an inserted object, or one whose change is already noted.
  bool pendingInLiveContext() const { return (inserted_ || updated_) && !context_.expired(); }
  std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(*mutex_); }
  std::optional<base::Any> number(std::string_view key) const;
  // setValueAt with the lock already held.
  bool setValueLocked(int position, base::Any&& value);
  // setValueLocked for a plain value (std::int64_t, bool, double, a text).
  template <class T>
  bool setPlainLocked(int position, T&& value);
  // setValueLocked for Null.
  bool setNullLocked(int position) {
    const auto index = static_cast<std::size_t>(position);
    if (position >= 0 && index < values_.size() && inserted_ && !deleted_ && !detached_ && values_[index].isNull()) {
      return !context_.expired();  // a new object's attribute left empty: nothing changes
    }
    return setValueLocked(position, base::Any());
  }
  // Whether an attribute of `type` keeps the plain value as it is (as
  // detail::inKeptForm says of the value in an Any).
  static bool keptAs(std::int64_t value, AttributeType type) {
    switch (type) {
      case AttributeType::Integer64: return true;
      case AttributeType::Integer32: return value == static_cast<std::int32_t>(value);
      case AttributeType::Integer16: return value == static_cast<std::int16_t>(value);
      default: return false;
    }
  }
  static bool keptAs(bool, AttributeType type) { return type == AttributeType::Boolean; }
  static bool keptAs(double, AttributeType type) {
    return type == AttributeType::Double || type == AttributeType::Date;
  }
  static bool keptAs(const std::string&, AttributeType type) { return type == AttributeType::String; }
  // Takes a row's values (as many as there are attributes; the rest Null).
  void takeValues(std::vector<base::Any>&& values);
  std::vector<base::Any> copyValues() const { return std::vector<base::Any>(values_.begin(), values_.end()); }

  const std::shared_ptr<const EntityDescription> entity_;
  const std::shared_ptr<std::recursive_mutex> mutex_;  // the context's lock
  // Everything below is guarded by *mutex_.
  std::weak_ptr<ManagedObjectContext> context_;
  bool detached_ = false;
  std::int64_t pk_ = 0;
  std::int64_t newRow_ = 0;  // while inserted: the row a save under way gave it
  std::uint64_t insertOrder_ = 0;
  // The values in the order of entity().attributes(), and the to-many
  // relationships in the order of its relationships(), both in storage_.
  Slots<base::Any> values_;
  std::optional<std::vector<base::Any>> snapshot_;  // the saved values while changed
  Slots<Relation> relations_;
  // The room of values_ and relations_ when the object was not made by
  // make (a factory of its own): allocated apart then.
  std::unique_ptr<std::max_align_t[]> ownStorage_;
  bool inserted_ = false;
  bool updated_ = false;
  bool deleted_ = false;
};

template <class T>
bool ManagedObject::setPlainLocked(int position, T&& value) {
  const auto index = static_cast<std::size_t>(position);
  if (position >= 0 && index < values_.size() && inserted_ && !deleted_ && !detached_ && values_[index].isNull() &&
      keptAs(value, entity_->attributes()[index].type)) {
    // As setValueLocked does for a new object's first value: nothing to
    // note or compare. The slot holds Null, whose end does nothing, so the
    // value is made in its place.
    if (context_.expired()) return false;
    std::construct_at(&values_[index], std::forward<T>(value));
    return true;
  }
  return setValueLocked(position, base::Any(std::forward<T>(value)));
}

// Where a fixed list of attribute names stands in an object's entity: found
// once, and found again for an object of another entity (of another model,
// say), for code that fills many objects without looking each name up.
//
// Read without taking a lock (it is read for every object filled): the
// positions and their entity are changed, under the lock, between two steps
// of a version, and a read that saw the version move takes the lock.
template <std::size_t N>
class AttributePositions {
 public:
  explicit AttributePositions(const std::array<std::string_view, N>& names) : names_(names) {}
  AttributePositions(const AttributePositions&) = delete;
  AttributePositions& operator=(const AttributePositions&) = delete;

  // Each name's position in the object's entity, -1 where it has none.
  std::array<int, N> of(const ManagedObject& object) const {
    const EntityDescription* wanted = &object.entity();
    const std::uint64_t before = version_.load(std::memory_order_acquire);
    // The entity is kept, so no other entity can come to stand where it does.
    // The positions and the entity are read with acquire and written with
    // release: a read that saw a value a change wrote also sees the version
    // that change began with, so the second look at the version catches it
    // (no fence, which the thread checker cannot follow).
    if (before % 2 == 0 && entity_.load(std::memory_order_acquire) == wanted) {
      std::array<int, N> out;
      for (std::size_t i = 0; i < N; ++i) out[i] = positions_[i].load(std::memory_order_acquire);
      if (version_.load(std::memory_order_relaxed) == before) return out;
    }
    std::lock_guard lock(mutex_);
    std::array<int, N> out;
    if (kept_.get() == wanted) {
      for (std::size_t i = 0; i < N; ++i) out[i] = positions_[i].load(std::memory_order_relaxed);
      return out;
    }
    for (std::size_t i = 0; i < N; ++i) out[i] = wanted->attributeIndex(names_[i]);
    const std::uint64_t version = version_.load(std::memory_order_relaxed);
    version_.store(version + 1, std::memory_order_relaxed);
    entity_.store(wanted, std::memory_order_release);
    for (std::size_t i = 0; i < N; ++i) positions_[i].store(out[i], std::memory_order_release);
    version_.store(version + 2, std::memory_order_release);
    kept_ = object.entityDescription();
    return out;
  }

 private:
  const std::array<std::string_view, N> names_;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const EntityDescription> kept_;  // guarded by mutex_: the entity below, kept alive
  mutable std::atomic<std::uint64_t> version_{0};         // odd while the two below change
  mutable std::atomic<const EntityDescription*> entity_{nullptr};
  mutable std::array<std::atomic<int>, N> positions_{};
};

}  // namespace platform::records
