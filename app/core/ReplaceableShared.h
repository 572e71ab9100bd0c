#pragma once
// A process-wide instance made on first use, which tests can retire so that
// the next use makes a fresh one (it reads its settings again). A retired
// one is kept, never deleted: a screen or a queue may still hold it.
#include <atomic>
#include <mutex>
#include <vector>

namespace lumidor {

template <class T>
class ReplaceableShared {
 public:
  // The current instance; `make` (returning a new T) makes it on first use.
  template <class Make>
  T& get(Make&& make) {
    if (T* current = current_.load(std::memory_order_acquire)) return *current;
    std::lock_guard lock(mutex_);
    if (T* current = current_.load(std::memory_order_acquire)) return *current;
    T* made = make();
    current_.store(made, std::memory_order_release);
    return *made;
  }
  // Ends the current instance's turn; it, or null when none was made.
  T* retire() {
    std::lock_guard lock(mutex_);
    T* retired = current_.exchange(nullptr, std::memory_order_acq_rel);
    if (retired) retired_.push_back(retired);
    return retired;
  }

 private:
  std::atomic<T*> current_{nullptr};
  std::mutex mutex_;
  std::vector<T*> retired_;
};

}  // namespace lumidor
