#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

// The object model of the record database: entities with typed attributes,
// to-many relationships and indexes, as the platform's record framework
// describes them. A model is written in our own JSON form (see
// ManagedObjectModel::modelWithContentsOfFile) or built in code, and is
// immutable once made.
namespace platform::records {

class ManagedObjectContext;
class ManagedObjectModel;

enum class AttributeType { Integer16, Integer32, Integer64, Boolean, Double, String, Binary, Date };

// The name used in the JSON form ("integer16", "boolean", "binary", ...).
const char* attributeTypeName(AttributeType type);
std::optional<AttributeType> attributeTypeNamed(std::string_view name);

struct AttributeDescription {
  std::string name;
  AttributeType type = AttributeType::String;
  // A mandatory attribute left empty fails the save with
  // kValidationMissingMandatoryPropertyError.
  bool optional = true;
  // Given to a newly inserted object; Null for none.
  base::Any defaultValue;
};

enum class DeleteRule {
  Nullify,  // deleting the owner leaves the members; they only leave the set
  Cascade,  // deleting the owner deletes its members too
};

// A to-many relationship: an unordered set of objects of the destination
// entity. Membership is kept in a link table of its own, so one destination
// entity can serve several relationships and no inverse is needed.
struct RelationshipDescription {
  std::string name;
  std::string destinationEntity;
  DeleteRule deleteRule = DeleteRule::Nullify;
};

struct IndexDescription {
  std::vector<std::string> attributes;
  // A save that would store two objects with the same values fails with
  // kManagedObjectConstraintMergeError.
  bool unique = false;
};

namespace detail {

// Positions of names in a fixed list, found by a small open-addressed table
// rather than a walk of the list: attributes are looked up by name on every
// value read or set. Holds positions and hashes only; the list itself is
// passed in.
class NameIndex {
 public:
  NameIndex() = default;
  template <class List, class NameOf>
  NameIndex(const List& list, NameOf nameOf) {
    std::size_t size = 8;
    while (size < list.size() * 2) size *= 2;
    slots_.assign(size, Slot{});
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string_view name = nameOf(list[i]);
      const std::uint32_t h = hash(name);
      std::size_t at = h & (size - 1);
      bool known = false;
      for (; slots_[at].position >= 0; at = (at + 1) & (size - 1)) {
        if (slots_[at].hash == h && same(nameOf(list[static_cast<std::size_t>(slots_[at].position)]), name)) {
          known = true;  // the first one wins
          break;
        }
      }
      if (!known) slots_[at] = Slot{h, static_cast<std::int32_t>(i)};
    }
  }
  // -1 when no name of the list is `name`.
  template <class List, class NameOf>
  int find(const List& list, NameOf nameOf, std::string_view name) const {
    if (slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t h = hash(name);
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.position < 0) return -1;
      if (slot.hash == h && same(nameOf(list[static_cast<std::size_t>(slot.position)]), name)) return slot.position;
    }
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t position = -1;
  };
  // The length and a few letters: the names of a model are short and
  // rarely share them all.
  static std::uint32_t hash(std::string_view s) {
    const std::size_t n = s.size();
    if (n == 0) return 0;
    auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
    std::uint32_t h = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
    h = (h ^ at(0)) * 0x01000193u;
    h = (h ^ at(n > 2 ? 2 : n - 1)) * 0x01000193u;
    h = (h ^ at(n / 2)) * 0x01000193u;
    h = (h ^ at(n - 1)) * 0x01000193u;
    return h ^ (h >> 15);
  }
  static bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = a.size(); i-- > 0;) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  std::vector<Slot> slots_;
};

}  // namespace detail

class EntityDescription {
 public:
  EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                    std::vector<RelationshipDescription> relationships = {}, std::vector<IndexDescription> indexes = {},
                    std::string managedObjectClassName = {});

  const std::string& name() const { return name_; }
  // The class made for objects of this entity (ManagedObject::registerClass);
  // the entity's name unless the model names another.
  const std::string& managedObjectClassName() const { return className_; }
  const std::vector<AttributeDescription>& attributes() const { return attributes_; }
  const std::vector<RelationshipDescription>& relationships() const { return relationships_; }
  const std::vector<IndexDescription>& indexes() const { return indexes_; }
  // Positions of the attributes that may not be left empty, in order: a
  // save checks only these on each of its objects.
  const std::vector<std::size_t>& mandatoryAttributes() const { return mandatory_; }

  // Position of the attribute or relationship; -1 when there is none.
  int attributeIndex(std::string_view name) const;
  int relationshipIndex(std::string_view name) const;
  const AttributeDescription* attributeNamed(std::string_view name) const;
  const RelationshipDescription* relationshipNamed(std::string_view name) const;

  // The model this entity belongs to (null while it is being built) and its
  // position there.
  const ManagedObjectModel* managedObjectModel() const { return model_; }
  std::size_t indexInModel() const { return indexInModel_; }
  // The destination entity of a relationship of this entity.
  const EntityDescription* destinationOf(std::size_t relationshipIndex) const;
  // The positions of the attributes with a default, in order (set by the
  // model): a new object takes these and has Null everywhere else.
  const std::vector<std::size_t>& defaultedAttributes() const { return defaulted_; }

  // The entity named so in the model of the context's coordinator; null when
  // the context has no coordinator or the model has no such entity.
  static std::shared_ptr<const EntityDescription> entityForName(std::string_view name,
                                                                const ManagedObjectContext& context);

 private:
  friend class ManagedObjectModel;
  std::string name_;
  std::vector<AttributeDescription> attributes_;
  std::vector<RelationshipDescription> relationships_;
  std::vector<IndexDescription> indexes_;
  std::vector<std::size_t> mandatory_;
  std::string className_;
  const ManagedObjectModel* model_ = nullptr;
  std::size_t indexInModel_ = 0;
  std::vector<std::size_t> destinations_;
  std::vector<std::size_t> defaulted_;
  detail::NameIndex attributeNames_;
};

class ManagedObjectModel : public std::enable_shared_from_this<ManagedObjectModel> {
 public:
  // A model from its entities. Names must be identifiers (letters, digits,
  // "_", not starting with a digit, not starting with "Z_"), unique within
  // their scope; relationships must name an entity of the model and indexes
  // attributes of their entity. nullptr with an error otherwise.
  static std::shared_ptr<ManagedObjectModel> make(std::vector<EntityDescription> entities,
                                                  base::ErrorPtr* error = nullptr);

  // A model in our JSON form:
  //   {"entities": [{"name": "Channel", "className": "Channel",
  //                  "attributes": [{"name": "id", "type": "integer64", "optional": true, "default": 0}],
  //                  "relationships": [{"name": "mediaResources", "destination": "MediaResource",
  //                                     "deleteRule": "cascade"}],
  //                  "indexes": [{"attributes": ["id"], "unique": false}]}]}
  // Only "name" and attribute "type" are required. A missing file reports
  // kFileReadNoSuchFileError, a malformed one kFileReadCorruptFileError.
  static std::shared_ptr<ManagedObjectModel> modelWithContentsOfFile(const std::string& path,
                                                                     base::ErrorPtr* error = nullptr);
  static std::shared_ptr<ManagedObjectModel> modelFromJSON(std::string_view text, base::ErrorPtr* error = nullptr);

  const std::vector<EntityDescription>& entities() const { return entities_; }
  // Kept alive by the model: the pointer shares the model's ownership.
  std::shared_ptr<const EntityDescription> entityNamed(std::string_view name) const;
  // The position of the entity named so in entities(); -1 when there is none.
  int entityIndex(std::string_view name) const;
  std::shared_ptr<const EntityDescription> entityAt(std::size_t index) const;

  // A canonical text of everything the store's tables depend on; a store
  // compares it to tell whether its tables match this model.
  const std::string& schemaSignature() const { return signature_; }

 private:
  ManagedObjectModel() = default;
  std::vector<EntityDescription> entities_;
  detail::NameIndex entityNames_;
  std::string signature_;
};

}  // namespace platform::records
