/*
 * Gives fuzz targets a throwaway home folder, an aborting failure report and deterministic ways to
 * cut up an input. The views handed out borrow the caller's bytes, which must outlive them.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/base/Console.h"
#include "platform/base/SystemLog.h"

namespace lumidor::fuzz {

namespace {

// Never freed, so the path is still there when the exit handler runs; empty until a folder was
// made.
std::string& homeFolder() {
  static std::string* home = new std::string();
  return *home;
}

// Runs on a normal exit only: abort() in fail() skips exit handlers, so a failed run leaves its
// folder behind.
void removeHome() {
  std::error_code ignored;
  if (!homeFolder().empty()) std::filesystem::remove_all(homeFolder(), ignored);
}

}  // namespace

void setUpOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The home in memory when it can be had: the stores sync what they
    // write (the keychain every item), which on a disk costs the replay of
    // a corpus most of its time.
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (!std::getenv("TMPDIR") && access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string pattern = (base / "lumidor-fuzz-XXXXXX").string();
    // mkdtemp fills in the X's within pattern itself; if it fails, LUMIDOR_HOME stays as it was.
    if (char* dir = mkdtemp(pattern.data())) {
      homeFolder() = dir;
      setenv("LUMIDOR_HOME", dir, 1);
      std::atexit(removeHome);
    }
    const char* verbose = std::getenv("LUMIDOR_FUZZ_VERBOSE");
    if (!verbose || std::string_view(verbose) != "1") {
      platform::base::SystemLog::setSink([](std::string_view) {});
      platform::base::Console::setSink([](std::string_view) {});
    }
  });
}

void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

std::uint8_t Input::byte() { return pos_ < size_ ? data_[pos_++] : 0; }

// Does not advance pos_, so a later byte() still takes from the same bytes.
std::string_view Input::rest() const {
  return std::string_view(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
}

std::vector<std::string_view> pieces(std::string_view text, std::uint8_t seed) {
  std::vector<std::string_view> out;
  std::uint32_t state = seed * 2654435761u + 1;
  while (!text.empty()) {
    state = state * 1664525u + 1013904223u;
    // The 1 + keeps each piece non-empty, so the loop ends. Seed 0 starts with state 1, steps to
    // 1015568748, whose top byte is 60: a first piece of 61 bytes, or the whole text if shorter.
    const std::size_t size = std::min<std::size_t>(text.size(), 1 + (state >> 24) % 64);
    out.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return out;
}

}  // namespace lumidor::fuzz
