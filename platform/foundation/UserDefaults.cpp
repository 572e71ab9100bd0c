/*
 * Holds settings in memory as two dictionaries, stored and registered, and mirrors the stored one
 * to a JSON file. The typed getters all read through objectForKey, which prefers a stored value
 * over a registered one. A change edits the stored dictionary and rewrites the whole file under
 * mutex_, then posts its notification once the lock is gone. load() and persistLocked() take no
 * lock themselves: their callers hold mutex_, except the constructor, whose object nobody else can
 * reach yet.
 */
#include "platform/foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/base/CocoaError.h"
#include "platform/base/Environment.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform::foundation {

using base::Any;
using base::Dictionary;

namespace {

std::string standardPath() { return base::Paths::join(base::Paths::preferences(), "defaults.json"); }

// What decides where the app's home is; standard() reloads when it changes.
std::string homeKey() {
  // The newline after each value, even an unset one, keeps the positions apart: only HOME=/a gives
  // "\n\n/a\n", while only LUMIDOR_HOME=/a gives "/a\n\n\n". An unset variable and an empty one
  // read the same.
  std::string key;
  for (const char* name : {"LUMIDOR_HOME", "XDG_DATA_HOME", "HOME"}) {
    key += base::environment::get(name).value_or("");
    key += '\n';
  }
  return key;
}

std::mutex& standardMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

UserDefaults& UserDefaults::standard() {
  std::lock_guard lock(standardMutex());
  static std::string key = homeKey();
  static auto* defaults = new UserDefaults(standardPath());  // never destroyed, like every singleton here
  // The one object is pointed at the new file rather than replaced, so references handed out
  // earlier stay valid. Registered defaults are dropped too and must be registered again after a
  // move.
  if (std::string now = homeKey(); now != key) {
    key = now;
    // Lock order is the standard mutex first, then the object's; taking them the other way round
    // elsewhere could deadlock.
    std::lock_guard inner(defaults->mutex_);
    defaults->path_ = standardPath();
    defaults->registered_.clear();
    defaults->load();
  }
  return *defaults;
}

void UserDefaults::resetStandardForTests() {
  // standard() has released its own lock when it returns, and may just have reloaded; loading
  // again below does no harm.
  UserDefaults& d = standard();
  std::lock_guard lock(d.mutex_);
  d.path_ = standardPath();
  d.registered_.clear();
  d.load();
}

void UserDefaults::load() {
  // Everything is reset first, so each early return below leaves an empty store with no remembered
  // write problem.
  stored_.clear();
  unreadable_ = false;
  toldWriteProblem_.clear();
  auto text = base::FileUtil::readFile(path_);
  if (!text) return;  // nothing stored yet
  nlohmann::ordered_json json;
  try {
    json = nlohmann::ordered_json::parse(*text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "UserDefaults: ignoring unreadable %s: %s\n", path_.c_str(), e.what());
    // Makes synchronize() leave the file alone. Empty text lands here as well, since it is not
    // valid JSON.
    unreadable_ = true;
    return;
  }
  if (!json.is_object()) {
    std::fprintf(stderr, "UserDefaults: ignoring %s: not a dictionary\n", path_.c_str());
    unreadable_ = true;
    return;
  }
  Any decoded = propertylist::fromJson(json);
  if (auto* d = decoded.getDictionary()) stored_ = *d;
}

bool UserDefaults::persistLocked(bool flushToDisk) {
  // From here the stored values take over the file, so a later synchronize() writes again even if
  // this write fails.
  unreadable_ = false;
  // With the replace handler, invalid UTF-8 in a string becomes U+FFFD in the file; the default
  // handler would throw out of the setter. The value in memory keeps its bytes.
  std::string text = propertylist::toJson(Any(stored_)).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  base::FileUtil::createDirectories(std::filesystem::path(path_).parent_path().string());
  base::ErrorPtr error;
  if (!base::FileUtil::writeFileAtomically(path_, text, &error, flushToDisk)) {
    // A full disk in the words the settings screen uses, not by the store
    // file's name; told once until a write succeeds again.
    const bool full = error && error->domain() == base::kCocoaErrorDomain && error->code() == base::kFileWriteOutOfSpaceError;
    const std::string problem = full ? "not enough space; the setting was not kept"
                                     : "cannot write " + path_ + ": " + (error ? error->localizedDescription() : "unknown error");
    // Compares the whole message, so a repeated failure stays quiet but a different one is
    // printed.
    if (problem != toldWriteProblem_) {
      std::fprintf(stderr, "UserDefaults: %s\n", problem.c_str());
      toldWriteProblem_ = problem;
    }
    return false;
  }
  toldWriteProblem_.clear();
  return true;
}

void UserDefaults::changed() { NotificationCenter::defaultCenter().post(NSUserDefaultsDidChangeNotification, this); }

Any UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (const Any* v = stored_.find(key)) return *v;
  return registered_[key];
}

void UserDefaults::setObject(Any value, std::string_view key) {
  // A Null kept in stored_ would be found by objectForKey and hide the registered value; removing
  // the key lets that value show again.
  if (value.isNull()) {
    removeObjectForKey(key);
    return;
  }
  if (propertylist::containsUnstorable(value)) {
    std::fprintf(stderr, "UserDefaults: refusing to store a value without a property-list form for key \"%.*s\"\n",
                 static_cast<int>(key.size()), key.data());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    stored_.set(std::string(key), std::move(value));
    // The result is not used: after a failed write the value still answers in memory, and the next
    // successful write carries it, because each one holds the full dictionary.
    persistLocked(false);
  }
  // Posted outside the block above because mutex_ is not recursive: an observer that reads a
  // setting on this thread would otherwise deadlock.
  changed();
}

void UserDefaults::removeObjectForKey(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    // Removing a key that is not stored neither writes the file nor notifies, even if the key has
    // a registered value.
    if (!stored_.erase(key)) return;
    persistLocked(false);
  }
  changed();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  Any v = objectForKey(key);
  if (v.isString() || v.isInt() || v.isDouble()) return v.stringValue();
  return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).intValue(); }
double UserDefaults::doubleForKey(std::string_view key) const { return objectForKey(key).doubleValue(); }
bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).boolValue(); }

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
  // The local copy keeps the pointer below valid after objectForKey has released the lock.
  Any v = objectForKey(key);
  if (auto* d = v.getDictionary()) return *d;
  return std::nullopt;
}

std::optional<base::Array> UserDefaults::arrayForKey(std::string_view key) const {
  Any v = objectForKey(key);
  if (auto* a = v.getArray()) return *a;
  return std::nullopt;
}

std::optional<Any::Data> UserDefaults::dataForKey(std::string_view key) const {
  Any v = objectForKey(key);
  if (auto* d = v.getData()) return *d;
  return std::nullopt;
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
  std::lock_guard lock(mutex_);
  registered_.merge(defaults);
}

Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  // Starts from the registered values so that merging the stored ones over them gives the same
  // precedence as objectForKey.
  Dictionary all = registered_;
  all.merge(stored_);
  return all;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  // An unreadable file stays for inspection until a real change replaces it.
  if (unreadable_) return true;
  return persistLocked(true);
}

}  // namespace platform::foundation
