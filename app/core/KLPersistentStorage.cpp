#include "core/KLPersistentStorage.h"

#include "platform/foundation/NotificationCenter.h"

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/KLLogger.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Format.h"
#include "platform/base/Paths.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JSON.h"
#include "platform/security/Digest.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Array;
using platform::base::Date;
using platform::base::Dictionary;
using platform::base::FileUtil;
using platform::base::Paths;
using platform::foundation::Archivable;
using Json = nlohmann::ordered_json;
namespace plist = platform::foundation::propertylist;

namespace {

// The entry file: {"$archiver": kFormat, "$version": 1, "key": <store key>, "value": <value>}.
constexpr const char* kFormat = "KLPersistentStorage";
constexpr int kFormatVersion = 1;
// Tags of the values a property list cannot hold. Dictionary keys that start
// with "$" are written with one more "$", so a tag never meets a real key.
constexpr const char* kDateTag = "$date";
constexpr const char* kRecordTag = "$record";

bool encodeValue(const Any& value, Json& out, std::string& failure) {
  switch (value.kind()) {
    case Any::Kind::Double:
      if (!std::isfinite(*value.getDouble())) {
        failure = "a real that is not finite";
        return false;
      }
      out = plist::toJson(value);
      return true;
    case Any::Kind::Array: {
      out = Json::array();
      for (const Any& item : *value.getArray()) {
        Json encoded;
        if (!encodeValue(item, encoded, failure)) return false;
        out.push_back(std::move(encoded));
      }
      return true;
    }
    case Any::Kind::Dictionary: {
      out = Json::object();
      for (const auto& [key, item] : *value.getDictionary()) {
        Json encoded;
        if (!encodeValue(item, encoded, failure)) return false;
        out[plist::escapeKey(key)] = std::move(encoded);
      }
      return true;
    }
    case Any::Kind::Object: {
      if (auto date = value.getObject<Date>()) {
        out = Json{{kDateTag, date->timeIntervalSince1970()}};
        return true;
      }
      if (auto record = value.getObject<Archivable>()) {
        auto data = platform::foundation::KeyedArchiver::archivedDataWithRootObject(*record);
        Json archive = data ? Json::parse(data->begin(), data->end(), nullptr, false) : Json();
        if (!data || archive.is_discarded()) {
          failure = "a record that cannot be archived (" + record->archiveClassName() + ")";
          return false;
        }
        out = Json{{kRecordTag, std::move(archive)}};
        return true;
      }
      failure = "a shared object that is neither a record nor a date";
      return false;
    }
    default:
      out = plist::toJson(value);
      return true;
  }
}

Any decodeValue(const Json& json, int depth) {
  if (depth > platform::foundation::JSONSerialization::kMaxDepth) return Any();
  if (json.is_array()) {
    Array list;
    list.reserve(json.size());
    for (const Json& item : json) list.push_back(decodeValue(item, depth + 1));
    return Any(std::move(list));
  }
  if (json.is_object()) {
    if (json.size() == 1 && json.contains(kDateTag) && json[kDateTag].is_number()) {
      return Any::object(std::make_shared<Date>(Date::fromTimeIntervalSince1970(json[kDateTag].get<double>())));
    }
    if (json.size() == 1 && json.contains(kRecordTag)) {
      // nullptr when the record's class is not registered (yet): read as nothing.
      auto record = platform::foundation::KeyedUnarchiver::unarchiveObjectWithData(json[kRecordTag].dump());
      return record ? Any::object<Archivable>(std::move(record)) : Any();
    }
    if (json.size() == 1 && json.contains("$data")) return plist::fromJson(json);
    Dictionary dictionary;
    for (auto it = json.begin(); it != json.end(); ++it) {
      const std::string& key = it.key();
      if (key.size() >= 1 && key[0] == '$' && (key.size() < 2 || key[1] != '$')) continue;  // an unknown tag
      dictionary.set(plist::unescapeKey(key), decodeValue(it.value(), depth + 1));
    }
    return Any(std::move(dictionary));
  }
  return plist::fromJson(json);
}

std::string entryPath(const std::string& storeKey) {
  // Store keys hold "/" and ":" (the middleware URL of the users' key): the
  // file is named by the key's digest, and the key is kept inside.
  return Paths::join(KLPersistentStorage::storagePath(), platform::security::md5Hex(storeKey) + ".json");
}

}  // namespace

struct KLPersistentStorage::State {
  std::mutex mutex;
  // What each store key holds now: the encoded value, or nullopt for none.
  // A key is here once it was read from disk or written in this process.
  std::unordered_map<std::string, std::optional<Json>> entries;
  // Orders the writes: the last one handed over is the one left on disk.
  platform::dispatch::QueuePtr queue = platform::dispatch::makeSerial("tv.lumidor.persistent-storage");
};

KLPersistentStorage& KLPersistentStorage::sharedInstance() {
  static KLPersistentStorage* instance = new KLPersistentStorage();
  return *instance;
}

KLPersistentStorage::KLPersistentStorage() : state_(std::make_shared<State>()) {}

std::string KLPersistentStorage::cacheIdForKey(std::string_view key) {
  Any displayName = platform::foundation::Bundle::main().objectForInfoDictionaryKey("CFBundleDisplayName");
  return platform::base::format("%@_%@", displayName, key);
}

std::string KLPersistentStorage::storagePath() { return Paths::join(Paths::library(), "PersistentStorage"); }

Any KLPersistentStorage::recordValue(std::shared_ptr<const Archivable> record) {
  return Any::object<const Archivable>(std::move(record));
}

Any KLPersistentStorage::dateValue(Date date) { return Any::object(std::make_shared<Date>(date)); }

void KLPersistentStorage::setObject(const Any& object, std::string_view key) {
  if (object.isNull()) {
    removeObjectForKey(key);
    return;
  }
  store(cacheIdForKey(key), object);
}

void KLPersistentStorage::setObject(const std::shared_ptr<const Archivable>& record, std::string_view key) {
  setObject(recordValue(record), key);
}

void KLPersistentStorage::setObject(Date date, std::string_view key) { setObject(dateValue(date), key); }

void KLPersistentStorage::removeObjectForKey(std::string_view key) { store(cacheIdForKey(key), std::nullopt); }

void KLPersistentStorage::store(std::string storeKey, std::optional<Any> value) {
  // Encoded now, on the caller's thread: a record changed after this call
  // does not change what is stored.
  std::optional<Json> encoded;
  std::string text;
  if (value) {
    Json json;
    std::string failure;
    if (!encodeValue(*value, json, failure)) {
      KLLog(3, "Could not persist object for key %@: it holds %@.", storeKey, failure);
      return;
    }
    Json file = {{"$archiver", kFormat}, {"$version", kFormatVersion}, {"key", storeKey}, {"value", json}};
    text = file.dump(-1, ' ', false, Json::error_handler_t::replace);
    encoded = std::move(json);
  }

  State& state = *sharedInstance().state_;
  std::lock_guard lock(state.mutex);
  state.entries[storeKey] = std::move(encoded);
  // Queued under the lock, so the queue's order is the order of the entries.
  bool remove = !value;
  state.queue->async([storeKey, text = std::move(text), remove] {
    std::string path = entryPath(storeKey);
    platform::base::ErrorPtr error;
    if (remove) {
      if (FileUtil::fileExists(path) && !FileUtil::removeItem(path, &error)) {
        KLLog(3, "Could not remove persisted object for key %@: %@", storeKey,
              error ? error->localizedDescription() : std::string("unknown error"));
      }
      return;
    }
    if (!FileUtil::createDirectories(KLPersistentStorage::storagePath(), &error) ||
        !FileUtil::writeFileAtomically(path, text, &error)) {
      KLLog(3, "Could not persist object for key %@: %@", storeKey,
            error ? error->localizedDescription() : std::string("unknown error"));
      // Whoever changed the value is told, on the main queue: a setting the
      // user made must not pass for saved.
      platform::dispatch::main()->async([storeKey, error] {
        platform::base::Dictionary info{{"key", Any(storeKey)}};
        if (error) info.set("error", Any::object<const platform::base::Error>(error));
        platform::foundation::NotificationCenter::defaultCenter().post(kWriteFailedNotification, nullptr, std::move(info));
      });
      return;
    }
    platform::base::SystemLog::write(
        platform::base::format("%s Object persisted for key %@", __PRETTY_FUNCTION__, storeKey));
  });
}

Any KLPersistentStorage::getObjectForKey(std::string_view key) {
  std::string storeKey = cacheIdForKey(key);
  State& state = *sharedInstance().state_;
  std::optional<Json> value;
  std::string unreadable;  // logged after the lock is released: the logger reads the configuration
  {
    std::lock_guard lock(state.mutex);
    auto it = state.entries.find(storeKey);
    if (it == state.entries.end()) {
      // Read under the lock, so a write of the same key cannot slip in
      // between this read and the entry it leaves behind.
      std::string path = entryPath(storeKey);
      if (FileUtil::fileExists(path)) {
        auto text = FileUtil::readFile(path);
        Json file = text ? Json::parse(*text, nullptr, false) : Json();
        if (text && !file.is_discarded() && file.is_object() && file.value("$archiver", "") == kFormat &&
            file.value("key", "") == storeKey && file.contains("value")) {
          value = file["value"];
        } else {
          unreadable = path;
        }
      }
      it = state.entries.emplace(storeKey, value).first;
    } else {
      value = it->second;
    }
  }
  if (!unreadable.empty()) {
    KLLog(3, "Ignoring unreadable persistent storage file %@ for key %@.", unreadable, storeKey);
  }
  return value ? decodeValue(*value, 1) : Any();
}

std::optional<Date> KLPersistentStorage::getDateForKey(std::string_view key) {
  if (auto date = getObjectForKey(key).getObject<Date>()) return *date;
  return std::nullopt;
}

void KLPersistentStorage::setDiskCacheAgeLimit(double seconds) { diskCacheAgeLimit_.store(seconds); }

double KLPersistentStorage::diskCacheAgeLimit() const { return diskCacheAgeLimit_.load(); }

void KLPersistentStorage::waitForPendingWrites() { sharedInstance().state_->queue->sync([] {}); }

void KLPersistentStorage::resetForTesting() {
  waitForPendingWrites();
  State& state = *sharedInstance().state_;
  std::lock_guard lock(state.mutex);
  state.entries.clear();
}

}  // namespace lumidor
