#pragma once
#include <optional>
#include <string>

// The process's environment, read and changed under one lock. The C
// library's getenv and setenv must never run at once (a value read while
// another thread sets one may be half written or already moved); workers
// read the app's home from here while a test program moves it between
// tests, so every reader and writer of such a variable goes through these.
namespace platform::base::environment {

// The variable's value; nothing when it is not set.
std::optional<std::string> get(const char* name);
// Sets the variable; a null value unsets it.
void set(const char* name, const char* value);

}  // namespace platform::base::environment
