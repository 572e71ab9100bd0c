/*
 * Puts getenv, setenv and unsetenv behind one mutex; get copies the value before the lock is
 * released, because a later set may invalidate the pointer that getenv returned.
 */
#include "platform/base/Environment.h"

#include <cstdlib>
#include <mutex>

namespace platform::base::environment {
namespace {

std::mutex& lock() {
  static auto* mutex = new std::mutex;  // never destroyed: workers may read while the process exits
  return *mutex;
}

}  // namespace

std::optional<std::string> get(const char* name) {
  std::lock_guard guard(lock());
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void set(const char* name, const char* value) {
  std::lock_guard guard(lock());
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace platform::base::environment
