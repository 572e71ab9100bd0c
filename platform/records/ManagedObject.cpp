/*
 * Implements the reads, writes and relationship edits of one record object, plus the process-wide
 * table of factories from which contexts make subclasses. Reads and edits take the recursive lock
 * shared with the context, find a slot by its position in the entity, and work on values and
 * member lists kept in one raw block. Before an edit touches a clean, saved object, the context is
 * told through noteChanged, which has to come first for values because it copies them as they
 * still are. Member lists are filled through the context's loadRelation when first needed.
 */
#include "platform/records/ManagedObject.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include "platform/records/ManagedObjectContext.h"
#include "platform/records/ValueRules.h"

namespace platform::records {

using base::Any;

namespace {

struct ClassRegistry {
  std::mutex mutex;
  std::map<std::string, ManagedObject::Factory> factories;
  std::atomic<std::uint64_t> generation{1};
};

// Made on first use and never destroyed, so a registration or lookup that runs during static
// initialization or at exit still finds it.
ClassRegistry& classRegistry() {
  static auto* registry = new ClassRegistry;
  return *registry;
}

}  // namespace

void ManagedObject::registerClass(const std::string& className, Factory factory) {
  auto& r = classRegistry();
  std::lock_guard lock(r.mutex);
  r.factories[className] = std::move(factory);
  // Raised after the factory is stored, so a context that sees the new number also finds the new
  // factory when it asks factoryFor.
  r.generation.fetch_add(1);
}

std::uint64_t ManagedObject::classesGeneration() { return classRegistry().generation.load(); }

ManagedObject::Factory ManagedObject::factoryFor(const std::string& className) {
  auto& r = classRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.factories.find(className);
  // An empty Factory stands for an unregistered class; makeObject then falls back to a plain
  // ManagedObject. A copy is returned, so the factory itself runs outside this mutex.
  return it == r.factories.end() ? Factory() : it->second;
}

ManagedObject::ManagedObject(const Init& init) : entity_(std::move(init.entity_)), mutex_(std::move(init.mutex_)) {
  auto* storage = static_cast<unsigned char*>(init.storage_);
  init.storage_ = nullptr;  // the room is this object's alone
  if (!storage) {
    // Rounds the room up to whole max_align_t units, which gives it the alignment the slots need.
    // If that unit is 16 bytes and the slots take 100, (100 + 15) / 16 gives 7 units, or 112
    // bytes. An entity without slots still gets one unit.
    const std::size_t words = (slotBytes(*entity_) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    ownStorage_.reset(new std::max_align_t[words > 0 ? words : 1]);
    storage = reinterpret_cast<unsigned char*>(ownStorage_.get());
  }
  const std::size_t attributes = entity_->attributes().size();
  const std::size_t relationships = entity_->relationships().size();
  values_.data_ = reinterpret_cast<Any*>(storage);
  // Each made by its own constructor, Null and empty: value-initializing
  // would clear the room byte by byte first.
  std::uninitialized_default_construct_n(values_.data_, attributes);
  // The size is fixed here for the object's life, so a check against values_.size() is a check
  // against the entity's attributes.
  values_.size_ = attributes;
  relations_.data_ = reinterpret_cast<Relation*>(storage + relationsOffset(*entity_));
  std::uninitialized_default_construct_n(relations_.data_, relationships);
  relations_.size_ = relationships;
}

ManagedObject::~ManagedObject() {
  // The slots were constructed in raw room, so they have to be destroyed by hand; freeing the room
  // releases only bytes.
  std::destroy(relations_.begin(), relations_.end());
  std::destroy(values_.begin(), values_.end());
}

// Surplus values are dropped and missing ones become Null: two values for three slots fill the
// first two and clear the third. Nothing is noted as a change, since contexts use this to load and
// restore objects.
void ManagedObject::takeValues(std::vector<Any>&& values) {
  const std::size_t n = std::min(values.size(), values_.size());
  std::move(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), values_.begin());
  std::fill(values_.begin() + n, values_.end(), Any());
}

std::shared_ptr<ManagedObjectContext> ManagedObject::managedObjectContext() const {
  auto l = lock();
  return detached_ ? nullptr : context_.lock();
}

ObjectID ManagedObject::objectID() const {
  auto l = lock();
  // pk_ stays 0 until the first save, so an identifier taken before it is temporary and does not
  // equal the one taken afterwards.
  return ObjectID{entity_->name(), pk_};
}

bool ManagedObject::isInserted() const {
  auto l = lock();
  return inserted_;
}

bool ManagedObject::isUpdated() const {
  auto l = lock();
  return updated_;
}

bool ManagedObject::isDeleted() const {
  auto l = lock();
  return deleted_;
}

bool ManagedObject::hasChanges() const {
  auto l = lock();
  return inserted_ || updated_ || deleted_;
}

Any ManagedObject::valueForKey(std::string_view key) const {
  auto l = lock();
  int i = entity_->attributeIndex(key);
  return i < 0 ? Any() : values_[static_cast<std::size_t>(i)];
}

// Copies first, because the rvalue path may convert the value in place.
bool ManagedObject::setValue(const Any& value, std::string_view key) { return setValue(Any(value), key); }

bool ManagedObject::setValue(Any&& value, std::string_view key) {
  // An unknown key gives a negative position, which setValueAt refuses. The lookup needs no lock,
  // as entity_ never changes.
  return setValueAt(entity_->attributeIndex(key), std::move(value));
}

bool ManagedObject::setValueAt(int position, Any&& value) {
  if (position < 0 || static_cast<std::size_t>(position) >= entity_->attributes().size()) return false;
  auto l = lock();
  return setValueLocked(position, std::move(value));
}

bool ManagedObject::setValueLocked(int position, Any&& value) {
  const auto index = static_cast<std::size_t>(position);
  if (position < 0 || index >= values_.size() || deleted_ || detached_) return false;
  const AttributeType type = entity_->attributes()[index].type;
  // A value not yet in the attribute's kept form is converted here, and one that cannot be is
  // refused before the slot is touched. The comparison below therefore sees both values in the
  // same form.
  if (!detail::inKeptForm(value, type) && !detail::normalizeInPlace(value, type)) return false;
  Any& current = values_[index];
  // A new object's first value of an attribute: there is no change to note
  // and nothing to compare, only whether the context is still there.
  if (inserted_ && current.isNull()) {
    if (context_.expired()) return false;
    if (!value.isNull()) current = std::move(value);
    return true;
  }
  // The context notes the first change of a saved object; otherwise only
  // whether it is still there matters.
  std::shared_ptr<ManagedObjectContext> context;
  if (!pendingInLiveContext()) {
    context = context_.lock();
    if (!context) return false;
  }
  // Storing an equal value is not a change: a clean object stays clean and no snapshot is made.
  // Differing kinds count as a change without being compared further.
  if (current.kind() == value.kind() && (value.isNull() || current == value)) return true;
  // Must run before the assignment: the snapshot it takes is what save compares with and rollback
  // returns to.
  if (context) context->noteChanged(*this);
  current = std::move(value);
  return true;
}

std::optional<std::string> ManagedObject::stringForKey(std::string_view key) const {
  Any v = valueForKey(key);
  if (const auto* s = v.getString()) return *s;
  return std::nullopt;
}

// The integer, double, bool and date reads share this test and then convert with the Any's own
// accessor, so the number need not have been stored in the type asked for.
std::optional<Any> ManagedObject::number(std::string_view key) const {
  Any v = valueForKey(key);
  if (!v.isNumber()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> ManagedObject::integerForKey(std::string_view key) const {
  auto v = number(key);
  return v ? std::optional<std::int64_t>(v->intValue()) : std::nullopt;
}

std::optional<double> ManagedObject::doubleForKey(std::string_view key) const {
  auto v = number(key);
  return v ? std::optional<double>(v->doubleValue()) : std::nullopt;
}

std::optional<bool> ManagedObject::boolForKey(std::string_view key) const {
  auto v = number(key);
  return v ? std::optional<bool>(v->boolValue()) : std::nullopt;
}

std::optional<Any::Data> ManagedObject::dataForKey(std::string_view key) const {
  // Read in place: a stored body can be megabytes, copied once, not twice.
  auto l = lock();
  int i = entity_->attributeIndex(key);
  if (i < 0) return std::nullopt;
  if (const auto* d = values_[static_cast<std::size_t>(i)].getData()) return *d;
  return std::nullopt;
}

std::optional<base::Date> ManagedObject::dateForKey(std::string_view key) const {
  auto v = number(key);
  if (!v) return std::nullopt;
  return base::Date::fromTimeIntervalSince1970(v->doubleValue());
}

bool ManagedObject::setDate(std::optional<base::Date> date, std::string_view key) {
  // The same seconds since 1970 that dateForKey reads back; no date clears the attribute.
  return setValue(date ? Any(date->timeIntervalSince1970()) : Any(), key);
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::objectsForKey(std::string_view relationship) const {
  auto l = lock();
  int i = entity_->relationshipIndex(relationship);
  if (i < 0) return {};
  auto index = static_cast<std::size_t>(i);
  // A detached object answers with the members it already has in memory. If loading fails, the
  // list stays unloaded and empty, and the next call tries again.
  if (!relations_[index].loaded && !detached_) {
    if (auto context = context_.lock()) context->loadRelation(const_cast<ManagedObject&>(*this), index, nullptr);
  }
  return relations_[index].members;
}

bool ManagedObject::addObject(const std::shared_ptr<ManagedObject>& object, std::string_view relationship) {
  auto l = lock();
  int i = entity_->relationshipIndex(relationship);
  // Objects of one context share its lock; any other lock means another context.
  if (i < 0 || !object || object->mutex_ != mutex_) return false;
  auto index = static_cast<std::size_t>(i);
  // Entities are compared by address, so one of the same name from another model instance does not
  // fit.
  if (&object->entity() != entity_->destinationOf(index)) return false;
  if (deleted_ || detached_ || object->deleted_ || object->detached_) return false;
  Relation& rel = relations_[index];
  std::shared_ptr<ManagedObjectContext> context;
  // The context is needed only to load the list or to note a first change. With a loaded list and
  // a change already pending, it stays null, which is why the call to noteChanged below is
  // conditional.
  if (!rel.loaded || !pendingInLiveContext()) {
    context = context_.lock();
    if (!context) return false;
  }
  if (!rel.loaded && !context->loadRelation(*this, index, nullptr)) return false;
  // Members form a set: adding one that is already there succeeds without marking the object
  // changed.
  if (std::find(rel.members.begin(), rel.members.end(), object) != rel.members.end()) return true;
  if (context) context->noteChanged(*this);
  rel.members.push_back(object);
  return true;
}

bool ManagedObject::addObjects(const std::vector<std::shared_ptr<ManagedObject>>& objects,
                               std::string_view relationship) {
  // An empty batch succeeds before anything is checked, even the relationship's name.
  if (objects.empty()) return true;
  auto l = lock();
  int i = entity_->relationshipIndex(relationship);
  if (i < 0 || deleted_ || detached_) return false;
  auto index = static_cast<std::size_t>(i);
  Relation& rel = relations_[index];
  std::shared_ptr<ManagedObjectContext> context;
  if (!rel.loaded || !pendingInLiveContext()) {
    context = context_.lock();
    if (!context) return false;
  }
  if (!rel.loaded && !context->loadRelation(*this, index, nullptr)) return false;
  const EntityDescription* destination = entity_->destinationOf(index);
  rel.members.reserve(rel.members.size() + objects.size());
  bool all = true;
  for (const auto& object : objects) {
    // As addObject: the same context (its lock), the destination entity, neither gone.
    if (!object || object->mutex_ != mutex_ || &object->entity() != destination || object->deleted_ ||
        object->detached_) {
      all = false;
      continue;
    }
    if (std::find(rel.members.begin(), rel.members.end(), object) != rel.members.end()) continue;
    // Noted at the first real addition, so a batch of refused or already present objects leaves a
    // clean object clean.
    if (context) {
      context->noteChanged(*this);
      context.reset();  // noted once
    }
    rel.members.push_back(object);
  }
  return all;
}

// Unlike adding, this does not check the destination entity: an object of another entity is simply
// not found, and removing a non-member counts as success.
bool ManagedObject::removeObject(const std::shared_ptr<ManagedObject>& object, std::string_view relationship) {
  auto l = lock();
  int i = entity_->relationshipIndex(relationship);
  if (i < 0 || !object || object->mutex_ != mutex_) return false;
  auto index = static_cast<std::size_t>(i);
  if (deleted_ || detached_) return false;
  auto context = context_.lock();
  if (!context) return false;
  Relation& rel = relations_[index];
  if (!rel.loaded && !context->loadRelation(*this, index, nullptr)) return false;
  auto it = std::find(rel.members.begin(), rel.members.end(), object);
  if (it == rel.members.end()) return true;
  context->noteChanged(*this);
  rel.members.erase(it);
  return true;
}

}  // namespace platform::records
