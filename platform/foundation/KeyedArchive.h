#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

// Keyed archiving of model records, in the manner of the platform's keyed
// archiver: each record writes its fields by key and is rebuilt by a factory
// registered under its class name.
//
// The stored form is our own JSON text: every record is an object with a
// "$class" member naming its class, the whole wrapped as
//   {"$archiver": "LumidorKeyedArchive", "$version": 1, "$top": {...}}.
// Records form a tree: an object reached through two keys is stored twice
// and comes back as two copies, and a cycle makes archiving fail.
namespace platform::foundation {

class Coder;
class Decoder;

class Archivable {
 public:
  virtual ~Archivable() = default;
  virtual std::string archiveClassName() const = 0;
  virtual void encodeWithCoder(Coder& coder) const = 0;
};
using ArchivablePtr = std::shared_ptr<Archivable>;

class ArchiveRegistry {
 public:
  // Builds a record from its keyed fields; may answer nullptr to refuse.
  using Factory = std::function<ArchivablePtr(const Decoder&)>;
  // A later registration under the same name replaces the earlier one.
  static void registerClass(std::string name, Factory factory);
  static bool isRegistered(std::string_view name);
};

class Coder {
 public:
  ~Coder();
  Coder(const Coder&) = delete;
  Coder& operator=(const Coder&) = delete;

  void encodeBool(bool value, std::string_view key);
  void encodeInteger(std::int64_t value, std::string_view key);
  void encodeInt64(std::int64_t value, std::string_view key) { encodeInteger(value, key); }
  void encodeDouble(double value, std::string_view key);
  void encodeString(std::string_view value, std::string_view key);
  void encodeDate(base::Date value, std::string_view key);
  // A property-list value (dictionaries and arrays of plain values, bytes).
  // Shared objects inside it are dropped.
  void encodeValue(const base::Any& value, std::string_view key);
  // A nested record; null is stored as null.
  void encodeObject(const Archivable* object, std::string_view key);
  void encodeObject(const std::shared_ptr<const Archivable>& object, std::string_view key) {
    encodeObject(object.get(), key);
  }
  void encodeObjectArray(const std::vector<const Archivable*>& objects, std::string_view key);
  template <class T>
  void encodeObjects(const std::vector<std::shared_ptr<T>>& objects, std::string_view key) {
    std::vector<const Archivable*> raw;
    raw.reserve(objects.size());
    for (const auto& o : objects) raw.push_back(o.get());
    encodeObjectArray(raw, key);
  }

 private:
  friend class KeyedArchiver;
  struct State;
  explicit Coder(State& state, int depth);
  void encodeChild(const Archivable& object, nlohmann::ordered_json& out);
  nlohmann::ordered_json& member(std::string_view key);

  // Written straight into the archive's text (see archivedDataWithRootObject):
  // the member's key, or false when this coder builds a tree.
  bool writeKey(std::string_view key);
  void writeChild(const Archivable& object);

  State& state_;
  int depth_;
  std::unique_ptr<nlohmann::ordered_json> object_;  // null while writing text
  std::vector<std::string> written_;                // the keys written as text
};

// Reads the fields of one record. Every read answers a default when the key
// is missing or holds another kind: false, 0, nullopt, Null, nullptr.
// Numbers convert between kinds.
class Decoder {
 public:
  bool containsValueForKey(std::string_view key) const;
  const std::string& className() const { return className_; }

  bool decodeBoolForKey(std::string_view key) const;
  std::int64_t decodeIntegerForKey(std::string_view key) const;
  std::int64_t decodeInt64ForKey(std::string_view key) const { return decodeIntegerForKey(key); }
  double decodeDoubleForKey(std::string_view key) const;
  std::optional<std::string> decodeStringForKey(std::string_view key) const;
  std::optional<base::Date> decodeDateForKey(std::string_view key) const;
  base::Any decodeValueForKey(std::string_view key) const;

  // nullptr when missing, of an unknown class, or refused by its factory.
  ArchivablePtr decodeObjectForKey(std::string_view key) const;
  template <class T>
  std::shared_ptr<T> decodeObjectForKey(std::string_view key) const {
    return std::dynamic_pointer_cast<T>(decodeObjectForKey(key));
  }
  // The records that could be rebuilt, in order; others are left out.
  std::vector<ArchivablePtr> decodeObjectsForKey(std::string_view key) const;
  template <class T>
  std::vector<std::shared_ptr<T>> decodeObjectsForKey(std::string_view key) const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& o : decodeObjectsForKey(key)) {
      if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
    }
    return out;
  }

 private:
  friend class KeyedUnarchiver;
  Decoder(const nlohmann::ordered_json& object, int depth);
  const nlohmann::ordered_json* member(std::string_view key) const;
  static ArchivablePtr decodeRecord(const nlohmann::ordered_json& json, int depth);

  const nlohmann::ordered_json& object_;
  int depth_;
  std::string className_;
};

class KeyedArchiver {
 public:
  // Writes the archive atomically; false (and `error`) when the record could
  // not be archived or the file not written.
  static bool archiveRootObject(const Archivable& root, const std::string& path, base::ErrorPtr* error = nullptr);
  // The archive as bytes, to keep in a database; nullopt when the record
  // could not be archived.
  static std::optional<base::Any::Data> archivedDataWithRootObject(const Archivable& root);

 private:
  static std::optional<std::string> archiveText(const Archivable& root, int indent, std::string* failure);
};

class KeyedUnarchiver {
 public:
  // nullptr for a missing, unreadable or truncated file, a foreign format
  // or an unknown class; never throws.
  static ArchivablePtr unarchiveObjectWithFile(const std::string& path);
  static ArchivablePtr unarchiveObjectWithData(const base::Any::Data& data);
  static ArchivablePtr unarchiveObjectWithData(std::string_view data);
};

template <class T>
std::shared_ptr<T> unarchive(const std::string& path) {
  return std::dynamic_pointer_cast<T>(KeyedUnarchiver::unarchiveObjectWithFile(path));
}

template <class T>
std::shared_ptr<T> unarchiveData(const base::Any::Data& data) {
  return std::dynamic_pointer_cast<T>(KeyedUnarchiver::unarchiveObjectWithData(data));
}

}  // namespace platform::foundation
