#include "platform/base/LogOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
  std::size_t written = 0;  // bytes in the file
  std::size_t limit = kDefaultFileLimit;
};

// Never destroyed: a worker may log while the process exits.
State& state() {
  static State* instance = new State;
  return *instance;
}

// The line (cut to kMaxLineBytes) and its break in one write: standard
// error is unbuffered, and a write per piece costs a system call each.
std::size_t put(std::FILE* to, std::string& buffer, std::string_view line) {
  if (line.size() > kMaxLineBytes) {
    buffer.assign(line.substr(0, kMaxLineBytes));
    buffer += " [" + std::to_string(line.size() - kMaxLineBytes) + " more bytes not logged]";
  } else {
    buffer.assign(line);
  }
  buffer += '\n';
  const std::size_t size = buffer.size();
  std::fwrite(buffer.data(), 1, size, to);
  std::fflush(to);
  if (buffer.capacity() > 4096) std::string().swap(buffer);  // a long line's room is not kept
  return size;
}

// The file as it is becomes "<path>.1"; the log goes on in a new file.
void rollOverLocked(State& s) {
  std::fclose(s.file);
  s.file = nullptr;
  const std::string older = s.path + ".1";
  std::rename(s.path.c_str(), older.c_str());
  const int fd = FileUtil::openPrivateFile(s.path, O_WRONLY | O_TRUNC);
  s.file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!s.file && fd >= 0) ::close(fd);
  s.written = 0;
  if (!s.file) s.path.clear();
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
  const long size = append && std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : 0;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  closeFileLocked(s);
  s.file = file;
  s.path = path;
  s.standardError = mirror;
  s.written = size > 0 ? static_cast<std::size_t>(size) : 0;
  return true;
}

void setFileLimit(std::size_t bytes) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.limit = bytes;
}

std::size_t fileLimit() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.limit;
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
  if (s.file) {
    const std::size_t longest = std::min(line.size(), kMaxLineBytes) + 64;
    if (s.written > 0 && s.written + longest > s.limit) rollOverLocked(s);
    if (s.file) s.written += put(s.file, s.buffer, line);
  }
  if (s.standardError) put(stderr, s.buffer, line);
}

}  // namespace platform::base::LogOutput
