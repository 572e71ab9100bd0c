/*
 * Keeps a list of registrations and calls the matching ones on the posting thread. Posting copies
 * the matches under the center's lock and delivers after releasing it; removal takes entries off
 * the list under that lock and then retires each one. Every registration has its own mutex and
 * list of delivering threads, and through these removal waits for callbacks still running
 * elsewhere.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace platform::foundation {

// Shared between the center's list and the copies made by post, so it outlives its removal while a
// delivery still holds it. The fields up to `callback` are set before it is published and not
// changed afterwards.
struct NotificationCenter::Registration {
  std::uint64_t id;
  const void* observer;
  std::string name;
  const void* object;
  Callback callback;

  // Guards the delivery state below: which threads are inside the callback
  // now (a thread appears once per nested delivery), and whether it is gone.
  std::mutex mutex;
  std::condition_variable idle;
  std::vector<std::thread::id> delivering;
  bool removed = false;

  bool matches(const Notification& n) const {
    return (name.empty() || name == n.name) && (object == nullptr || object == n.object);
  }

  void deliver(const Notification& n) {
    auto self = std::this_thread::get_id();
    {
      // Testing `removed` and entering the thread under one lock leaves no gap: either retire()
      // sees this thread and waits, or this delivery sees the flag and returns.
      std::lock_guard lock(mutex);
      if (removed) return;
      delivering.push_back(self);
    }
    // A destructor does the sign-off so that it also happens when the callback throws; otherwise
    // retire() would wait forever. It erases a single entry, leaving those of outer nested
    // deliveries.
    struct Done {
      Registration& r;
      std::thread::id self;
      ~Done() {
        std::lock_guard lock(r.mutex);
        r.delivering.erase(std::find(r.delivering.begin(), r.delivering.end(), self));
        r.idle.notify_all();
      }
    } done{*this, self};
    callback(n);
  }

  // Stops new deliveries and waits for those running on other threads.
  void retire() {
    auto self = std::this_thread::get_id();
    std::unique_lock lock(mutex);
    removed = true;
    // Entries of the calling thread don't count, or a callback removing its own observer would
    // wait for itself. With A, A and B delivering, a call on A waits for B alone.
    idle.wait(lock, [&] {
      return std::all_of(delivering.begin(), delivering.end(), [&](std::thread::id t) { return t == self; });
    });
  }
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
  static auto* center = new NotificationCenter;  // never destroyed: observers may outlive static teardown
  return *center;
}

NotificationToken NotificationCenter::addObserver(const void* observer, std::string name, const void* object,
                                                  Callback callback) {
  auto r = std::make_shared<Registration>();
  r->observer = observer;
  r->name = std::move(name);
  r->object = object;
  r->callback = std::move(callback);
  std::lock_guard lock(mutex_);
  // Numbering and appending under the same lock keeps ids in list order; they start at 1, since 0
  // marks an empty token.
  r->id = nextId_++;
  registrations_.push_back(r);
  return NotificationToken{r->id};
}

NotificationToken NotificationCenter::addObserver(const void* observer, Callback callback) {
  return addObserver(observer, std::string(), nullptr, std::move(callback));
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<RegistrationPtr> targets;
  {
    // A registration added by a callback misses the notification being posted, and one removed
    // meanwhile is turned away in deliver().
    std::lock_guard lock(mutex_);
    for (const auto& r : registrations_) {
      if (r->matches(notification)) targets.push_back(r);
    }
  }
  // Outside the lock: callbacks may post, add and remove.
  for (const auto& r : targets) r->deliver(notification);
}

void NotificationCenter::post(std::string name, const void* object, base::Dictionary userInfo) {
  post(Notification{std::move(name), object, std::move(userInfo)});
}

template <class Pred>
void NotificationCenter::removeWhere(Pred pred) {
  std::vector<RegistrationPtr> removed;
  {
    std::lock_guard lock(mutex_);
    // The stable partition preserves the delivery order of the registrations that stay.
    auto keep = std::stable_partition(registrations_.begin(), registrations_.end(),
                                      [&](const RegistrationPtr& r) { return !pred(*r); });
    removed.assign(keep, registrations_.end());
    registrations_.erase(keep, registrations_.end());
  }
  // Must run without `mutex_`: the callbacks waited for may themselves post, add or remove.
  for (const auto& r : removed) r->retire();
}

void NotificationCenter::removeObserver(const void* observer) {
  // Null would otherwise match every registration made without an observer, which are meant to be
  // removed by token.
  if (!observer) return;
  removeWhere([&](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object) {
  if (!observer) return;
  removeWhere([&](const Registration& r) {
    return r.observer == observer && (name.empty() || r.name == name) && (object == nullptr || r.object == object);
  });
}

void NotificationCenter::removeObserver(NotificationToken token) {
  if (!token) return;
  removeWhere([&](const Registration& r) { return r.id == token.id; });
}

}  // namespace platform::foundation
