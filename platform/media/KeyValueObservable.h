#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"

// Key-value observation of the platform's objects, as the native player's
// item and player offer it: an observer registers for a key with options and
// a context, and hears each change on the thread that made it.
namespace platform::media {

enum KeyValueObservingOptions : unsigned {
  KeyValueObservingOptionNew = 0x01,
  KeyValueObservingOptionOld = 0x02,
  // Also called once at registration, with the current value as the new one.
  KeyValueObservingOptionInitial = 0x04,
};

struct KeyValueChange {
  std::string keyPath;
  const void* object = nullptr;  // the observed object
  base::Any newValue;            // Null unless asked for with New (or a null value)
  base::Any oldValue;            // Null unless asked for with Old (never for the initial call)
  bool initial = false;          // the call made at registration
  const void* context = nullptr;
};

class KeyValueObservable {
 public:
  using Callback = std::function<void(const KeyValueChange&)>;

  KeyValueObservable() = default;
  KeyValueObservable(const KeyValueObservable&) = delete;
  KeyValueObservable& operator=(const KeyValueObservable&) = delete;
  virtual ~KeyValueObservable();

  void addObserver(const void* observer, std::string keyPath, unsigned options, const void* context,
                   Callback callback);
  // Removes the latest matching registration. The platform raises an
  // exception for a registration that does not exist; here it is a no-op
  // answering false, so an unbalanced removal cannot take the app down.
  bool removeObserver(const void* observer, std::string_view keyPath, const void* context);
  bool removeObserver(const void* observer, std::string_view keyPath);

  // The value a key reads now, as observers receive it (Null for an unknown key).
  virtual base::Any valueForKey(std::string_view key) const = 0;

 protected:
  // Tells the key's observers about a change; call after the value changed.
  void didChangeValueForKey(std::string_view key, const base::Any& oldValue);

 private:
  struct Registration {
    std::uint64_t id;
    const void* observer;
    std::string keyPath;
    unsigned options;
    const void* context;
    std::shared_ptr<Callback> callback;
  };
  bool removeWhere(const void* observer, std::string_view keyPath, bool anyContext, const void* context);

  std::vector<Registration> registrations_;
  std::uint64_t nextId_ = 1;
};

}  // namespace platform::media
