// A full disk for the test that holds it: while a FullDisk lives, no file of
// this process may grow past 0 bytes, so every write fails as on a disk with
// no room left (the system answers EFBIG, not ENOSPC; both read as no space).
#pragma once
#include <sys/resource.h>

#include <csignal>

namespace platform::testing {

class FullDisk {
 public:
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = previous_;
    none.rlim_cur = 0;
    full_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
  }
  ~FullDisk() { release(); }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool isFull() const { return full_; }
  // Room again, before the test looks at what was kept.
  void release() {
    if (released_) return;
    released_ = true;
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  struct rlimit previous_ {};
  void (*previousHandler_)(int) = SIG_DFL;
  bool full_ = false;
  bool released_ = false;
};

}  // namespace platform::testing
