#include "platform/base/LogOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::base::LogOutput {
namespace {

struct State {
  std::mutex mutex;
  std::FILE* file = nullptr;
  std::string path;
  bool standardError = true;
};

// Never destroyed: a worker may log while the process exits.
State& state() {
  static State* instance = new State;
  return *instance;
}

void put(std::FILE* to, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

void closeFileLocked(State& s) {
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.path.clear();
}

}  // namespace

bool toFile(const std::string& path, bool mirror, std::string* problem) {
  std::FILE* file = std::fopen(path.c_str(), "we");
  if (!file) {
    if (problem) *problem = std::strerror(errno);
    return false;
  }
  auto& s = state();
  std::lock_guard lock(s.mutex);
  closeFileLocked(s);
  s.file = file;
  s.path = path;
  s.standardError = mirror;
  return true;
}

void toStandardError() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  closeFileLocked(s);
  s.standardError = true;
}

void discard() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  closeFileLocked(s);
  s.standardError = false;
}

std::string filePath() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.path;
}

bool takesLines() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.file || s.standardError;
}

void write(std::string_view line) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) put(s.file, line);
  if (s.standardError) put(stderr, line);
}

}  // namespace platform::base::LogOutput
