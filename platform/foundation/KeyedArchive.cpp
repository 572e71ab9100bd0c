/*
 * Saves trees of objects as JSON records and rebuilds them through factories registered by class
 * name. A coder writes each object's fields either into a JSON tree, used for files, or directly
 * as compact text, used for in-memory data; both forms must give the same bytes. Nested objects
 * get a coder of their own that shares one state, where a failure is noted and looked at only at
 * the end. Reading parses the text, checks the header and hands each record to its factory, which
 * pulls out fields by key and may decode further records. A class has to be registered before its
 * records are read.
 */
#include "platform/foundation/KeyedArchive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/base/CocoaError.h"
#include "platform/base/FileUtil.h"
#include "platform/foundation/JSON.h"

namespace platform::foundation {

using base::Any;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kArchiver = "LumidorKeyedArchive";
constexpr int kVersion = 1;
// Records nested deeper than this are taken for a cycle (archiving) or a
// hostile file (unarchiving).
constexpr int kMaxObjectDepth = 256;

struct Registry {
  std::mutex mutex;
  // std::less<> lets find() take a string_view without building a string.
  std::map<std::string, ArchiveRegistry::Factory, std::less<>> factories;
};

// Created on first use, so classes can register during static initialisation in any order. It is
// not deleted, so it stays usable while other statics are being destroyed.
Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

ArchiveRegistry::Factory factoryFor(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.factories.find(name);
  // Returns a copy, so that the factory runs after the lock is released. A factory that decodes
  // nested records comes back here, and would lock the same mutex twice if it were called under
  // it. An unknown name gives an empty factory.
  return it == r.factories.end() ? ArchiveRegistry::Factory() : it->second;
}

std::string dumpJson(const Json& j, int indent) {
  // Invalid UTF-8 is replaced, where the default handler would throw. An indent of -1 means
  // compact output.
  return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// contains() has to come first: the const operator[] must not be used with a missing key.
bool isRecord(const Json& j) { return j.is_object() && j.contains("$class") && j["$class"].is_string(); }

}  // namespace

// ---- registry ----------------------------------------------------------------

void ArchiveRegistry::registerClass(std::string name, Factory factory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Registering a name again replaces its earlier factory.
  r.factories[std::move(name)] = std::move(factory);
}

bool ArchiveRegistry::isRegistered(std::string_view name) { return static_cast<bool>(factoryFor(name)); }

// ---- coder -------------------------------------------------------------------

// An archive kept in a database is written straight as text, in the very
// bytes the tree's compact dump gives: building the tree cost most of
// archiving a small record. What the text writer cannot be sure to write
// alike (a key written twice, which the tree replaces in place) makes the
// archive be built as a tree after all.
struct Coder::State {
  std::string failure;          // empty while archiving goes well
  std::string* text = nullptr;  // the archive's text, while written straight
  bool asTree = false;          // the text could not be written alike
};

namespace {

// Text the compact dump writes unchanged between its quotes: printable ASCII
// without a quote or a backslash.
bool isPlainArchiveText(std::string_view s) {
  for (char c : s) {
    // Where char is signed, the bytes of UTF-8 sequences are negative; the cast makes them 0x80
    // and up, so such text is left to the dump.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

void appendArchiveText(std::string& out, std::string_view s) {
  if (!isPlainArchiveText(s)) {
    out += dumpJson(Json(std::string(s)), -1);
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

// Spells out only the kinds whose text is sure to equal the dump's. Reals go to the library for
// its number format, containers and bytes for their tags and escaped keys.
void appendArchiveValue(std::string& out, const Any& value) {
  switch (value.kind()) {
    case Any::Kind::Null: out += "null"; return;
    case Any::Kind::Bool: out += *value.getBool() ? "true" : "false"; return;
    case Any::Kind::Int: out += std::to_string(*value.getInt()); return;
    case Any::Kind::String: appendArchiveText(out, *value.getString()); return;
    default: out += dumpJson(propertylist::toJson(value), -1); return;
  }
}

}  // namespace

// The mode is fixed here: with state.text set there is no object_ and fields go out as text,
// otherwise they are collected in object_. Child coders share the state and so the mode.
Coder::Coder(State& state, int depth)
    : state_(state), depth_(depth), object_(state.text ? nullptr : std::make_unique<Json>(Json::object())) {}
Coder::~Coder() = default;

// For tree mode only, as object_ is null otherwise. A key used again overwrites its slot and keeps
// its place.
Json& Coder::member(std::string_view key) { return (*object_)[propertylist::escapeKey(key)]; }

// Returns false in tree mode, telling the caller to use member(). After true, the key and colon
// are written and the caller must append exactly one value.
bool Coder::writeKey(std::string_view key) {
  if (object_) return false;
  std::string escaped = propertylist::escapeKey(key);
  // Writing carries on after a repeated key, but asTree makes the archiver throw this text away.
  if (std::find(written_.begin(), written_.end(), escaped) != written_.end()) state_.asTree = true;
  std::string& out = *state_.text;
  // The comma needs no check for a first field, since writeChild() has already written "$class".
  out += ',';
  appendArchiveText(out, escaped);
  out += ':';
  written_.push_back(std::move(escaped));
  return true;
}

void Coder::encodeBool(bool value, std::string_view key) {
  if (!writeKey(key)) {
    member(key) = value;
    return;
  }
  *state_.text += value ? "true" : "false";
}
void Coder::encodeInteger(std::int64_t value, std::string_view key) {
  if (!writeKey(key)) {
    member(key) = value;
    return;
  }
  *state_.text += std::to_string(value);
}
void Coder::encodeDouble(double value, std::string_view key) {
  // JSON has no NaN or infinity; keep the slot so containsValueForKey holds.
  Json number = std::isfinite(value) ? Json(value) : Json();
  // A non-finite value is stored as null, so the key is present but decodeDoubleForKey() gives 0.0
  // for it.
  if (!writeKey(key)) {
    member(key) = std::move(number);
    return;
  }
  *state_.text += dumpJson(number, -1);
}
void Coder::encodeString(std::string_view value, std::string_view key) {
  if (!writeKey(key)) {
    member(key) = std::string(value);
    return;
  }
  appendArchiveText(*state_.text, value);
}
void Coder::encodeDate(base::Date value, std::string_view key) {
  // "$date" is a tag and is deliberately not escaped; a dictionary's own key of that name would be
  // stored as "$$date".
  Json date = Json{{"$date", value.timeIntervalSince1970()}};
  if (!writeKey(key)) {
    member(key) = std::move(date);
    return;
  }
  *state_.text += dumpJson(date, -1);
}
void Coder::encodeValue(const Any& value, std::string_view key) {
  if (!writeKey(key)) {
    member(key) = propertylist::toJson(value);
    return;
  }
  appendArchiveValue(*state_.text, value);
}

void Coder::encodeChild(const Archivable& object, Json& out) {
  // The root record is at depth 1, so 256 nested records pass and the 257th is refused. The first
  // failure is kept; encoding goes on with null in this place and the archive is rejected at the
  // end.
  if (depth_ + 1 > kMaxObjectDepth) {
    if (state_.failure.empty()) state_.failure = "records nested too deep (a cycle?) at " + object.archiveClassName();
    out = Json();
    return;
  }
  Coder child(state_, depth_ + 1);
  (*child.object_)["$class"] = object.archiveClassName();
  // The object adds its fields to the child, behind "$class". Its own key "$class" would be
  // escaped to "$$class", so it cannot overwrite the class name.
  object.encodeWithCoder(child);
  out = std::move(*child.object_);
}

// The text counterpart of encodeChild(). Depth limit, failure message and the order of members
// must match it, or the two archive forms drift apart.
void Coder::writeChild(const Archivable& object) {
  std::string& out = *state_.text;
  if (depth_ + 1 > kMaxObjectDepth) {
    if (state_.failure.empty()) state_.failure = "records nested too deep (a cycle?) at " + object.archiveClassName();
    out += "null";
    return;
  }
  Coder child(state_, depth_ + 1);
  out += "{\"$class\":";
  appendArchiveText(out, object.archiveClassName());
  object.encodeWithCoder(child);
  out += '}';
}

void Coder::encodeObject(const Archivable* object, std::string_view key) {
  if (writeKey(key)) {
    if (object) {
      writeChild(*object);
    } else {
      *state_.text += "null";
    }
    return;
  }
  // Null is stored under the key, so containsValueForKey() is true while decodeObjectForKey()
  // returns nullptr.
  if (!object) {
    member(key) = Json();
    return;
  }
  Json encoded;
  encodeChild(*object, encoded);
  member(key) = std::move(encoded);
}

// Null entries keep their place in the archive but are dropped by decodeObjectsForKey(): A, null,
// B is stored as three elements and read back as two objects.
void Coder::encodeObjectArray(const std::vector<const Archivable*>& objects, std::string_view key) {
  if (writeKey(key)) {
    *state_.text += '[';
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (i > 0) *state_.text += ',';
      if (objects[i]) {
        writeChild(*objects[i]);
      } else {
        *state_.text += "null";
      }
    }
    *state_.text += ']';
    return;
  }
  Json list = Json::array();
  for (const Archivable* o : objects) {
    Json encoded;
    if (o) encodeChild(*o, encoded);
    list.push_back(std::move(encoded));
  }
  member(key) = std::move(list);
}

// ---- decoder -----------------------------------------------------------------

Decoder::Decoder(const Json& object, int depth) : object_(object), depth_(depth) {
  // For anything that is not a record the class name stays empty.
  if (isRecord(object)) className_ = object["$class"].get<std::string>();
}

const Json* Decoder::member(std::string_view key) const {
  // Escapes the key just as the coder did, so a caller's key cannot reach tags such as "$class".
  auto it = object_.find(propertylist::escapeKey(key));
  return it == object_.end() ? nullptr : &*it;
}

bool Decoder::containsValueForKey(std::string_view key) const { return member(key) != nullptr; }

bool Decoder::decodeBoolForKey(std::string_view key) const {
  const Json* j = member(key);
  if (!j) return false;
  if (j->is_boolean()) return j->get<bool>();
  // Numbers are accepted as well: 1 reads as true, 0 as false.
  if (j->is_number()) return j->get<double>() != 0.0;
  return false;
}

std::int64_t Decoder::decodeIntegerForKey(std::string_view key) const {
  const Json* j = member(key);
  if (!j || !(j->is_number() || j->is_boolean())) return 0;
  // Goes through a dynamic value so that booleans, reals and large unsigned numbers follow its
  // conversion rules.
  return JSONSerialization::fromJson(*j).intValue();
}

double Decoder::decodeDoubleForKey(std::string_view key) const {
  const Json* j = member(key);
  if (!j || !(j->is_number() || j->is_boolean())) return 0.0;
  return JSONSerialization::fromJson(*j).doubleValue();
}

std::optional<std::string> Decoder::decodeStringForKey(std::string_view key) const {
  const Json* j = member(key);
  // A missing key and a value of another type look the same to the caller; an empty string that
  // was stored is still returned as one.
  if (!j || !j->is_string()) return std::nullopt;
  return j->get<std::string>();
}

std::optional<base::Date> Decoder::decodeDateForKey(std::string_view key) const {
  const Json* j = member(key);
  if (!j || !j->is_object()) return std::nullopt;
  auto it = j->find("$date");
  if (it == j->end() || !it->is_number()) return std::nullopt;
  return base::Date::fromTimeIntervalSince1970(it->get<double>());
}

Any Decoder::decodeValueForKey(std::string_view key) const {
  const Json* j = member(key);
  if (!j) return Any();
  // Records and dates are not plain values.
  if (j->is_object() && (j->contains("$class") || j->contains("$date"))) return Any();
  // Dictionary keys starting with '$' were doubled when stored, so the check above matches tags
  // and not a dictionary's own keys.
  return propertylist::fromJson(*j);
}

// Returns nullptr for anything that is no record, is nested too deep, has an unregistered class or
// whose factory throws a std::exception. A factory decoding a child therefore sees a missing
// object, and the failure does not spread by itself.
ArchivablePtr Decoder::decodeRecord(const Json& json, int depth) {
  if (!isRecord(json) || depth > kMaxObjectDepth) return nullptr;
  const auto& name = json["$class"].get_ref<const std::string&>();
  auto factory = factoryFor(name);
  if (!factory) {
    std::fprintf(stderr, "KeyedArchive: no class registered as \"%s\"\n", name.c_str());
    return nullptr;
  }
  try {
    return factory(Decoder(json, depth));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KeyedArchive: \"%s\" could not be rebuilt: %s\n", name.c_str(), e.what());
    return nullptr;
  }
}

ArchivablePtr Decoder::decodeObjectForKey(std::string_view key) const {
  const Json* j = member(key);
  // Each nested record counts one level more, which is what makes the limit in decodeRecord()
  // work.
  return j ? decodeRecord(*j, depth_ + 1) : nullptr;
}

std::vector<ArchivablePtr> Decoder::decodeObjectsForKey(std::string_view key) const {
  std::vector<ArchivablePtr> out;
  const Json* j = member(key);
  if (!j || !j->is_array()) return out;
  for (const auto& e : *j) {
    if (auto o = decodeRecord(e, depth_ + 1)) out.push_back(std::move(o));
  }
  return out;
}

// ---- archiver and unarchiver -------------------------------------------------

std::optional<std::string> KeyedArchiver::archiveText(const Archivable& root, int indent, std::string* failure) {
  Coder::State state;
  Json top;
  {
    // Depth 0 belongs to this outer coder, which holds no record; the root gets depth 1, as in
    // decodeRecord().
    Coder coder(state, 0);
    coder.encodeChild(root, top);
  }
  // failure is written through without a check, so callers must pass a valid pointer.
  if (!state.failure.empty()) {
    *failure = state.failure;
    return std::nullopt;
  }
  // The ordered type keeps these members in this order. archivedDataWithRootObject() writes the
  // same header by hand, so both have to change together.
  Json doc = {{"$archiver", kArchiver}, {"$version", kVersion}, {"$top", std::move(top)}};
  return dumpJson(doc, indent);
}

bool KeyedArchiver::archiveRootObject(const Archivable& root, const std::string& path, base::ErrorPtr* error) {
  std::string failure;
  // Files are indented by two spaces, unlike the compact in-memory form.
  auto text = archiveText(root, 2, &failure);
  if (!text) {
    base::setError(error, base::Error::make(base::kCocoaErrorDomain, base::kPropertyListWriteInvalidError,
                                            "The record couldn\u2019t be archived: " + failure));
    return false;
  }
  return base::FileUtil::writeFileAtomically(path, *text, error);
}

std::optional<Any::Data> KeyedArchiver::archivedDataWithRootObject(const Archivable& root) {
  std::string text = "{\"$archiver\":";
  appendArchiveText(text, kArchiver);
  text += ",\"$version\":" + std::to_string(kVersion) + ",\"$top\":";
  Coder::State state;
  // Has to be set before the coder is constructed, because the constructor picks its mode from it.
  state.text = &text;
  {
    Coder coder(state, 0);
    coder.writeChild(root);
  }
  if (!state.failure.empty()) return std::nullopt;
  if (!state.asTree) {
    // Closes the outer object opened with the header; writeChild() has closed the root record.
    text += '}';
    return Any::Data(text.begin(), text.end());
  }
  std::string failure;
  // Encodes the root a second time from the start, so encodeWithCoder() may run twice for one
  // archive and must not depend on being called once.
  auto tree = archiveText(root, -1, &failure);
  if (!tree) return std::nullopt;
  return Any::Data(tree->begin(), tree->end());
}

ArchivablePtr KeyedUnarchiver::unarchiveObjectWithData(std::string_view data) {
  // With exceptions off, malformed text gives a discarded value, which is tested next.
  Json doc = Json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return nullptr;
  auto archiver = doc.find("$archiver");
  auto top = doc.find("$top");
  // The test against end() must precede the dereference. "$version" is not looked at.
  if (archiver == doc.end() || *archiver != kArchiver || top == doc.end()) return nullptr;
  return Decoder::decodeRecord(*top, 1);
}

ArchivablePtr KeyedUnarchiver::unarchiveObjectWithData(const Any::Data& data) {
  // Only a view of the bytes, without a copy; data has to live until the call returns.
  return unarchiveObjectWithData(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

ArchivablePtr KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path) {
  auto text = base::FileUtil::readFile(path);
  // An unreadable file and unusable contents both give nullptr.
  if (!text) return nullptr;
  return unarchiveObjectWithData(std::string_view(*text));
}

}  // namespace platform::foundation
