#pragma once
#include <memory>
#include <type_traits>
#include <utility>

// Views and screens live on the main thread: made, changed and destroyed
// there. A block that runs on a worker and holds one may be the last to let
// it go; these see that the letting go happens on the main thread.
namespace platform::dispatch {

// Lets go of the reference at once on the main thread, else on the main
// queue: when it was the last one, the object ends on the main thread.
void releaseOnMain(std::shared_ptr<const void> object);

// A strong reference to a main-thread object, for a block that travels
// through a worker: whichever copy goes last, and wherever it goes, the
// object is destroyed on the main thread. Use it only on the main thread
// (and read it on a worker only as far as the object allows).
template <class T>
class MainHeld {
 public:
  MainHeld() = default;
  template <class U>
    requires std::is_convertible_v<U*, T*>
  MainHeld(std::shared_ptr<U> object) : object_(std::move(object)) {}
  MainHeld(const MainHeld&) = default;
  MainHeld(MainHeld&& other) noexcept = default;
  // By value: what this held is let go as the argument ends, on the main
  // thread as anywhere else.
  MainHeld& operator=(MainHeld other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~MainHeld() {
    if (object_) releaseOnMain(std::move(object_));
  }

  const std::shared_ptr<T>& shared() const { return object_; }
  T* get() const { return object_.get(); }
  T* operator->() const { return object_.get(); }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return static_cast<bool>(object_); }

 private:
  std::shared_ptr<T> object_;
};

}  // namespace platform::dispatch
