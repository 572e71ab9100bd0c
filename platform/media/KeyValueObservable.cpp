/*
 * Keeps a list of observer registrations and calls those whose key path equals a changed key, in
 * the order they registered. The derived class supplies current values through valueForKey and
 * calls didChangeValueForKey after a change. Registrations are not locked, so calls on one object
 * must not overlap across threads.
 */
#include "platform/media/KeyValueObservable.h"

#include <algorithm>

namespace platform::media {

KeyValueObservable::~KeyValueObservable() = default;

void KeyValueObservable::addObserver(const void* observer, std::string keyPath, unsigned options,
                                     const void* context, Callback callback) {
  auto shared = std::make_shared<Callback>(std::move(callback));
  // Registered before the initial call, so that callback can already remove itself. keyPath is
  // copied here because it is moved from below.
  registrations_.push_back(Registration{nextId_++, observer, keyPath, options, context, shared});
  if (options & KeyValueObservingOptionInitial) {
    KeyValueChange change;
    change.keyPath = std::move(keyPath);
    change.object = this;
    change.initial = true;
    change.context = context;
    if (options & KeyValueObservingOptionNew) change.newValue = valueForKey(change.keyPath);
    (*shared)(change);
  }
}

bool KeyValueObservable::removeWhere(const void* observer, std::string_view keyPath, bool anyContext,
                                     const void* context) {
  auto match = std::find_if(registrations_.rbegin(), registrations_.rend(), [&](const Registration& r) {
    return r.observer == observer && r.keyPath == keyPath && (anyContext || r.context == context);
  });
  if (match == registrations_.rend()) return false;
  // A reverse iterator's base() points one element past it: for a match at index 1, match.base()
  // is index 2 and std::next(match).base() is index 1, the one to erase.
  registrations_.erase(std::next(match).base());
  return true;
}

bool KeyValueObservable::removeObserver(const void* observer, std::string_view keyPath, const void* context) {
  return removeWhere(observer, keyPath, false, context);
}

bool KeyValueObservable::removeObserver(const void* observer, std::string_view keyPath) {
  return removeWhere(observer, keyPath, true, nullptr);
}

void KeyValueObservable::didChangeValueForKey(std::string_view key, const base::Any& oldValue) {
  // Observers may add or remove registrations from their callbacks: walk a
  // snapshot and skip the ones removed meanwhile.
  std::vector<std::uint64_t> ids;
  // Ids are kept rather than pointers, which a callback's add or remove could invalidate.
  // Observers added during the walk do not hear this change.
  for (const auto& r : registrations_) {
    if (r.keyPath == key) ids.push_back(r.id);
  }
  if (ids.empty()) return;
  // Read once, so the observers of this change get the same new value even if a callback changes
  // the key again.
  base::Any newValue = valueForKey(key);
  for (auto id : ids) {
    auto it = std::find_if(registrations_.begin(), registrations_.end(),
                           [id](const Registration& r) { return r.id == id; });
    if (it == registrations_.end()) continue;
    KeyValueChange change;
    change.keyPath = std::string(key);
    change.object = this;
    change.context = it->context;
    if (it->options & KeyValueObservingOptionNew) change.newValue = newValue;
    if (it->options & KeyValueObservingOptionOld) change.oldValue = oldValue;
    auto callback = it->callback;  // the registration may go while it runs
    (*callback)(change);
  }
}

}  // namespace platform::media
