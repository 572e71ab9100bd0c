#include "platform/base/LogOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/FileUtil.h"

namespace platform::base::LogOutput {
namespace {

struct State {
  std::mutex mutex;
  std::FILE* file = nullptr;
  std::string path;
  bool standardError = true;
  std::string buffer;  // the line being written
};

// Never destroyed: a worker may log while the process exits.
State& state() {
  static State* instance = new State;
  return *instance;
}

// The line and its break in one write: standard error is unbuffered, and a
// write per piece costs a system call each.
void put(std::FILE* to, std::string& buffer, std::string_view line) {
  buffer.assign(line);
  buffer += '\n';
  std::fwrite(buffer.data(), 1, buffer.size(), to);
  std::fflush(to);
  if (buffer.capacity() > 4096) std::string().swap(buffer);  // a long line's room is not kept
}

void closeFileLocked(State& s) {
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.path.clear();
}

}  // namespace

bool toFile(const std::string& path, bool mirror, std::string* problem, bool append) {
  // The log is the user's alone (0600), as every file of the app.
  const int fd = FileUtil::openPrivateFile(path, O_WRONLY | (append ? O_APPEND : O_TRUNC));
  std::FILE* file = fd >= 0 ? ::fdopen(fd, append ? "a" : "w") : nullptr;
  if (!file) {
    if (problem) *problem = std::strerror(errno);
    if (fd >= 0) ::close(fd);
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
  if (s.file) put(s.file, s.buffer, line);
  if (s.standardError) put(stderr, s.buffer, line);
}

}  // namespace platform::base::LogOutput
