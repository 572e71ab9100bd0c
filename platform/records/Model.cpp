/*
 * Checks and builds the description of a record database: entities, their attributes, to-many
 * relationships and indexes. Data runs one way: a file's text goes to modelFromJSON, which checks
 * only the shape of the JSON, and the entities it gathers go to make, which checks names and
 * references, fills in the derived positions and writes the schema signature. Callers that build
 * entities in code enter at make. Entities refer to each other by position in the model's list, so
 * that list must keep its order once make has resolved them. Failures come back as nullptr with
 * the error set.
 */
#include "platform/records/Model.h"

#include <nlohmann/json.hpp>
#include <set>

#include "platform/base/CocoaError.h"
#include "platform/base/FileUtil.h"
#include "platform/foundation/JSON.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/PersistentStoreCoordinator.h"
#include "platform/records/RecordsError.h"
#include "platform/records/ValueRules.h"

namespace platform::records {

using base::Any;
using base::ErrorPtr;
using json = nlohmann::ordered_json;

namespace {

struct TypeName {
  AttributeType type;
  const char* name;
};
// Read in both directions, by attributeTypeName and attributeTypeNamed. A type without a row here
// could not be read from JSON and would be written as "string", so a new AttributeType needs its
// row.
constexpr TypeName kTypeNames[] = {
    {AttributeType::Integer16, "integer16"}, {AttributeType::Integer32, "integer32"},
    {AttributeType::Integer64, "integer64"}, {AttributeType::Boolean, "boolean"},
    {AttributeType::Double, "double"},       {AttributeType::String, "string"},
    {AttributeType::Binary, "binary"},       {AttributeType::Date, "date"},
};

// Names become table and column names (always quoted), so they are kept to
// plain identifiers; "Z_" is ours (primary keys, link tables, metadata).
bool isIdentifier(const std::string& s) {
  // The ranges are spelled out so that the locale has no say and bytes outside ASCII are refused.
  // For example "_id" and "item2" pass, while "2item", "my-item" and "Z_item" do not.
  if (s.empty() || s.size() > 128) return false;
  if (s.rfind("Z_", 0) == 0) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s) {
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Accessors for NameIndex, which keeps no names itself and asks for them again on every lookup.
// They return references because the index holds the result as a string_view; a string returned by
// value would be gone before it was compared.
const std::string& nameOfAttribute(const AttributeDescription& a) { return a.name; }
const std::string& nameOfEntity(const EntityDescription& e) { return e.name(); }

// For models that are well-formed but break a rule of make; JSON of the wrong shape is reported by
// modelFromJSON with a different code.
ErrorPtr modelError(const std::string& what) {
  return makeRecordsError(kManagedObjectValidationError, "The managed object model is not valid: " + what);
}

}  // namespace

const char* attributeTypeName(AttributeType type) {
  for (const auto& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  // Reached only by a value that has no row in the table.
  return "string";
}

std::optional<AttributeType> attributeTypeNamed(std::string_view name) {
  for (const auto& t : kTypeNames) {
    if (name == t.name) return t.type;
  }
  return std::nullopt;
}

// className_ falls back to the member name_, not the parameter, which has been moved from by then.
// This and attributeNames_, which is built from attributes_, rely on the declaration order in the
// class: name_ and attributes_ must stay ahead of them.
EntityDescription::EntityDescription(std::string name, std::vector<AttributeDescription> attributes,
                                     std::vector<RelationshipDescription> relationships,
                                     std::vector<IndexDescription> indexes, std::string managedObjectClassName)
    : name_(std::move(name)),
      attributes_(std::move(attributes)),
      relationships_(std::move(relationships)),
      indexes_(std::move(indexes)),
      className_(managedObjectClassName.empty() ? name_ : std::move(managedObjectClassName)),
      attributeNames_(attributes_, nameOfAttribute) {
  // With attributes id (mandatory), title (optional) and url (mandatory), mandatory_ becomes 0, 2.
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    if (!attributes_[i].optional) mandatory_.push_back(i);
  }
}

// Usable before the entity belongs to a model, since the index is built in the constructor; make
// relies on this when it checks the columns of indexes.
int EntityDescription::attributeIndex(std::string_view name) const {
  return attributeNames_.find(attributes_, nameOfAttribute, name);
}

// A plain walk, unlike attributes, which have a name index.
int EntityDescription::relationshipIndex(std::string_view name) const {
  for (std::size_t i = 0; i < relationships_.size(); ++i) {
    if (relationships_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

const AttributeDescription* EntityDescription::attributeNamed(std::string_view name) const {
  int i = attributeIndex(name);
  return i < 0 ? nullptr : &attributes_[static_cast<std::size_t>(i)];
}

const RelationshipDescription* EntityDescription::relationshipNamed(std::string_view name) const {
  int i = relationshipIndex(name);
  return i < 0 ? nullptr : &relationships_[static_cast<std::size_t>(i)];
}

// destinations_ runs parallel to relationships_ and holds positions in the model's entity list.
// Null is returned for an entity that no model has taken in yet and for a position out of range.
const EntityDescription* EntityDescription::destinationOf(std::size_t relationshipIndex) const {
  if (!model_ || relationshipIndex >= destinations_.size()) return nullptr;
  return &model_->entities()[destinations_[relationshipIndex]];
}

std::shared_ptr<const EntityDescription> EntityDescription::entityForName(std::string_view name,
                                                                         const ManagedObjectContext& context) {
  auto coordinator = context.persistentStoreCoordinator();
  if (!coordinator || !coordinator->managedObjectModel()) return nullptr;
  return coordinator->managedObjectModel()->entityNamed(name);
}

// Works on its own copy of the entities and hands them to the model only after every check has
// passed, so a failure leaves no half-built model behind.
std::shared_ptr<ManagedObjectModel> ManagedObjectModel::make(std::vector<EntityDescription> entities,
                                                             ErrorPtr* error) {
  // Entity names are settled in a pass of their own, so that the search for relationship
  // destinations below can match at most one entity.
  std::set<std::string> entityNames;
  for (const auto& e : entities) {
    if (!isIdentifier(e.name_)) {
      base::setError(error, modelError("bad entity name \"" + e.name_ + "\""));
      return nullptr;
    }
    if (!entityNames.insert(e.name_).second) {
      base::setError(error, modelError("entity \"" + e.name_ + "\" is declared twice"));
      return nullptr;
    }
  }
  // Plain new, because the constructor is private and make_shared could not reach it.
  std::shared_ptr<ManagedObjectModel> model(new ManagedObjectModel());
  // The signature holds names, types, destinations and index columns with their uniqueness.
  // Optionality, defaults, class names and delete rules stay out, so changing those leaves it the
  // same. The JSON type keeps insertion order, so reordering entities or attributes does change
  // it.
  json signature = json::array();
  for (std::size_t ei = 0; ei < entities.size(); ++ei) {
    EntityDescription& e = entities[ei];
    // Shared by attributes and relationships, so a relationship cannot take the name of an
    // attribute of the same entity.
    std::set<std::string> names;
    json sigEntity = {{"name", e.name_}, {"attributes", json::array()}, {"relationships", json::array()},
                      {"indexes", json::array()}};
    // An entity copied out of a finished model arrives with this list filled, and appending to it
    // would list positions twice. The same goes for destinations_ below.
    e.defaulted_.clear();
    for (auto& a : e.attributes_) {
      if (!isIdentifier(a.name) || !names.insert(a.name).second) {
        base::setError(error, modelError("bad or repeated property \"" + a.name + "\" of " + e.name_));
        return nullptr;
      }
      auto def = detail::normalizeValue(a.defaultValue, a.type);
      if (!def) {
        base::setError(error, modelError("default of " + e.name_ + "." + a.name + " is not a " +
                                         attributeTypeName(a.type)));
        return nullptr;
      }
      // The normalized value replaces the given one, so the null test below and later readers see
      // the form that normalizeValue returned for the type.
      a.defaultValue = *def;
      // The distance from the start of the vector is the attribute's position: the third attribute
      // gives 2.
      if (!a.defaultValue.isNull()) e.defaulted_.push_back(static_cast<std::size_t>(&a - e.attributes_.data()));
      sigEntity["attributes"].push_back({a.name, attributeTypeName(a.type)});
    }
    e.destinations_.clear();
    for (const auto& r : e.relationships_) {
      if (!isIdentifier(r.name) || !names.insert(r.name).second) {
        base::setError(error, modelError("bad or repeated property \"" + r.name + "\" of " + e.name_));
        return nullptr;
      }
      // The list's size stands for "not found". With entities Channel and MediaResource, dest
      // starts at 2 and becomes 1 for a relationship to MediaResource; if it is still 2 after the
      // loop, the name is unknown. An entity may name itself or one declared later.
      std::size_t dest = entities.size();
      for (std::size_t di = 0; di < entities.size(); ++di) {
        if (entities[di].name_ == r.destinationEntity) dest = di;
      }
      if (dest == entities.size()) {
        base::setError(error, modelError("relationship " + e.name_ + "." + r.name + " names no entity \"" +
                                         r.destinationEntity + "\""));
        return nullptr;
      }
      e.destinations_.push_back(dest);
      sigEntity["relationships"].push_back({r.name, r.destinationEntity});
    }
    for (const auto& idx : e.indexes_) {
      if (idx.attributes.empty()) {
        base::setError(error, modelError("an index of " + e.name_ + " has no attributes"));
        return nullptr;
      }
      json cols = json::array();
      for (const auto& col : idx.attributes) {
        // Looks among attributes only, so an index over a relationship is refused.
        if (e.attributeIndex(col) < 0) {
          base::setError(error, modelError("an index of " + e.name_ + " names no attribute \"" + col + "\""));
          return nullptr;
        }
        cols.push_back(col);
      }
      sigEntity["indexes"].push_back({{"attributes", cols}, {"unique", idx.unique}});
    }
    e.indexInModel_ = ei;
    signature.push_back(std::move(sigEntity));
  }
  model->entities_ = std::move(entities);
  // Set after the move, when the entities are in their final place. The pointer is a plain one, as
  // an owning pointer from entity to model would form a cycle and keep the model from being freed.
  for (auto& e : model->entities_) e.model_ = model.get();
  model->entityNames_ = detail::NameIndex(model->entities_, nameOfEntity);
  model->signature_ = signature.dump();
  return model;
}

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::modelWithContentsOfFile(const std::string& path,
                                                                                ErrorPtr* error) {
  ErrorPtr readError;
  auto text = base::FileUtil::readFile(path, &readError);
  if (!text) {
    base::Dictionary info{{base::kFilePathErrorKey, path}};
    // The reader's own error travels along as the underlying one, so the cause of the failure is
    // not lost.
    if (readError) info.set(base::kUnderlyingErrorKey, Any::object(readError));
    base::setError(error, makeRecordsError(base::kFileReadNoSuchFileError,
                                           "The managed object model at " + path + " could not be read.", info));
    return nullptr;
  }
  return modelFromJSON(*text, error);
}

std::shared_ptr<ManagedObjectModel> ManagedObjectModel::modelFromJSON(std::string_view text, ErrorPtr* error) {
  auto corrupt = [&](const std::string& what) {
    base::setError(error, makeRecordsError(base::kFileReadCorruptFileError,
                                           "The managed object model is not in the correct format: " + what));
    return nullptr;
  };
  // With exceptions turned off, a syntax error yields a discarded value, which the next line
  // tests.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return corrupt("not a JSON object");
  auto list = doc.find("entities");
  if (list == doc.end() || !list->is_array()) return corrupt("no \"entities\" list");
  // Gives nothing both for a missing key and for a value that is not a string, so required keys
  // need only one test.
  auto str = [](const json& o, const char* key) -> std::optional<std::string> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  std::vector<EntityDescription> entities;
  for (const auto& je : *list) {
    if (!je.is_object()) return corrupt("an entity is not an object");
    auto name = str(je, "name");
    if (!name) return corrupt("an entity has no name");
    std::vector<AttributeDescription> attributes;
    if (auto it = je.find("attributes"); it != je.end()) {
      if (!it->is_array()) return corrupt("attributes of " + *name + " are not a list");
      for (const auto& ja : *it) {
        auto an = ja.is_object() ? str(ja, "name") : std::nullopt;
        auto tn = ja.is_object() ? str(ja, "type") : std::nullopt;
        if (!an || !tn) return corrupt("an attribute of " + *name + " has no name or type");
        auto type = attributeTypeNamed(*tn);
        if (!type) return corrupt("attribute " + *name + "." + *an + " has the unknown type \"" + *tn + "\"");
        // Optional, with no default, unless the keys read below say otherwise.
        AttributeDescription a{*an, *type, true, Any()};
        if (auto o = ja.find("optional"); o != ja.end()) {
          if (!o->is_boolean()) return corrupt("\"optional\" of " + *name + "." + *an + " is not a boolean");
          a.optional = o->get<bool>();
        }
        // Taken as it comes; make checks it against the attribute's type.
        if (auto d = ja.find("default"); d != ja.end()) a.defaultValue = foundation::JSONSerialization::fromJson(*d);
        attributes.push_back(std::move(a));
      }
    }
    std::vector<RelationshipDescription> relationships;
    if (auto it = je.find("relationships"); it != je.end()) {
      if (!it->is_array()) return corrupt("relationships of " + *name + " are not a list");
      for (const auto& jr : *it) {
        auto rn = jr.is_object() ? str(jr, "name") : std::nullopt;
        auto dest = jr.is_object() ? str(jr, "destination") : std::nullopt;
        if (!rn || !dest) return corrupt("a relationship of " + *name + " has no name or destination");
        // "toMany" may be left out or be true; false or a value that is not a boolean is refused.
        if (auto tm = jr.find("toMany"); tm != jr.end() && !(tm->is_boolean() && tm->get<bool>()))
          return corrupt("relationship " + *name + "." + *rn + ": only to-many relationships are supported");
        RelationshipDescription r{*rn, *dest, DeleteRule::Nullify};
        if (auto rule = str(jr, "deleteRule")) {
          if (*rule == "cascade") {
            r.deleteRule = DeleteRule::Cascade;
          } else if (*rule != "nullify") {
            return corrupt("relationship " + *name + "." + *rn + " has the unknown delete rule \"" + *rule + "\"");
          }
        }
        relationships.push_back(std::move(r));
      }
    }
    std::vector<IndexDescription> indexes;
    if (auto it = je.find("indexes"); it != je.end()) {
      if (!it->is_array()) return corrupt("indexes of " + *name + " are not a list");
      for (const auto& ji : *it) {
        if (!ji.is_object()) return corrupt("an index of " + *name + " is not an object");
        IndexDescription idx;
        auto cols = ji.find("attributes");
        if (cols == ji.end() || !cols->is_array()) return corrupt("an index of " + *name + " has no attributes");
        for (const auto& c : *cols) {
          if (!c.is_string()) return corrupt("an index of " + *name + " names a non-text attribute");
          idx.attributes.push_back(c.get<std::string>());
        }
        if (auto u = ji.find("unique"); u != ji.end()) {
          if (!u->is_boolean()) return corrupt("\"unique\" of an index of " + *name + " is not a boolean");
          idx.unique = u->get<bool>();
        }
        indexes.push_back(std::move(idx));
      }
    }
    // An empty class name makes the constructor use the entity's name.
    entities.emplace_back(*name, std::move(attributes), std::move(relationships), std::move(indexes),
                          str(je, "className").value_or(""));
  }
  return make(std::move(entities), error);
}

std::shared_ptr<const EntityDescription> ManagedObjectModel::entityNamed(std::string_view name) const {
  const int i = entityNames_.find(entities_, nameOfEntity, name);
  if (i < 0) return nullptr;
  // The aliasing constructor points at the entity but counts as an owner of the model, so the
  // entity outlives the caller's own hold on the model.
  return std::shared_ptr<const EntityDescription>(shared_from_this(), &entities_[static_cast<std::size_t>(i)]);
}

int ManagedObjectModel::entityIndex(std::string_view name) const {
  return entityNames_.find(entities_, nameOfEntity, name);
}

std::shared_ptr<const EntityDescription> ManagedObjectModel::entityAt(std::size_t index) const {
  if (index >= entities_.size()) return nullptr;
  return std::shared_ptr<const EntityDescription>(shared_from_this(), &entities_[index]);
}

}  // namespace platform::records
