/*
 * Reads, writes, lists, copies and removes files with a mix of POSIX calls and std::filesystem,
 * and keeps no state between calls. A failing call hands its errno to readError or writeError,
 * which pick a code and a sentence and let makeFileError build the error; calls with their own
 * wording go to makeFileError directly. Because cleanup calls such as close and unlink may
 * overwrite errno, it is captured before they run. Permissions are set with an explicit chmod or
 * fchmod after creation, since the mode given to open or mkdir is cut by the umask.
 */
#include "platform/base/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform::base {
namespace fs = std::filesystem;
namespace {

// A path ending in a slash has an empty last component, so "docs/" is shown whole instead of as an
// empty name.
std::string fileName(const std::string& path) {
  auto name = fs::path(path).filename().string();
  return name.empty() ? path : name;
}

// ENOTDIR means that a parent in the path is not a folder, so the item cannot exist and counts as
// missing too.
long readCode(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kFileReadNoSuchFileError;
    case EACCES:
    case EPERM:
      return kFileReadNoPermissionError;
    default:
      return kFileReadUnknownError;
  }
}

long writeCode(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kFileNoSuchFileError;
    case EACCES:
    case EPERM:
    case EROFS:
      return kFileWriteNoPermissionError;
    case EEXIST:
      return kFileWriteFileExistsError;
    default:
      return FileUtil::isOutOfSpace(err) ? kFileWriteOutOfSpaceError : kFileWriteUnknownError;
  }
}

// The code tells callers the kind of failure, while a nonzero err is wrapped as a POSIX error
// beneath it, so the exact cause is kept even when several errnos share one code.
ErrorPtr makeFileError(long code, int err, const std::string& path, std::string description) {
  Dictionary info;
  info.set(kLocalizedDescriptionKey, std::move(description));
  info.set(kFilePathErrorKey, path);
  if (err != 0) {
    info.set(kUnderlyingErrorKey, Any::object(Error::make(kPOSIXErrorDomain, err, std::strerror(err))));
  }
  return Error::make(kCocoaErrorDomain, code, std::move(info));
}

ErrorPtr readError(int err, const std::string& path) {
  long code = readCode(err);
  std::string name = fileName(path);
  std::string text = code == kFileReadNoSuchFileError
                         ? "The file \u201c" + name + "\u201d couldn\u2019t be opened because there is no such file."
                         : "The file \u201c" + name + "\u201d couldn\u2019t be opened.";
  return makeFileError(code, err, path, std::move(text));
}

ErrorPtr writeError(int err, const std::string& path) {
  long code = writeCode(err);
  std::string name = fileName(path);
  std::string text;
  if (code == kFileWriteFileExistsError) {
    text = "The file \u201c" + name + "\u201d couldn\u2019t be saved because a file with the same name already exists.";
  } else if (code == kFileWriteOutOfSpaceError) {
    text = "The file \u201c" + name + "\u201d couldn\u2019t be saved because there isn\u2019t enough space.";
  } else if (code == kFileNoSuchFileError) {
    // The file itself need not exist before a write, so a missing item here is taken to be its
    // parent folder.
    text = "The folder for \u201c" + name + "\u201d doesn\u2019t exist.";
  } else {
    text = "The file \u201c" + name + "\u201d couldn\u2019t be saved.";
  }
  return makeFileError(code, err, path, std::move(text));
}

// write may take fewer bytes than it was given, so the view shrinks by what was taken: of 10 bytes
// with 4 written, the next call gets the other 6. An interrupted call is repeated; on false, errno
// still holds the reason.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> FileUtil::readFile(const std::string& path, ErrorPtr* error) {
  // Opening a folder read-only succeeds on Linux; it is the first read that fails.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setError(error, readError(errno, path));
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;  // EISDIR for a folder
      ::close(fd);
      setError(error, readError(err, path));
      return std::nullopt;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool FileUtil::writeFileAtomically(const std::string& path, std::string_view contents, ErrorPtr* error,
                                   bool flushToDisk) {
  fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // For "a/b.txt" the template is "a/.b.txt.tmp-XXXXXX". It lies in the target's own folder
  // because rename cannot cross file systems. mkstemp replaces the X's in place, so tmpl then
  // holds the real name that the later unlink and rename need.
  std::string tmpl = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    setError(error, writeError(errno, path));
    return false;
  }
  // Takes err by value, so the caller's errno is read before close and unlink can change it. Only
  // for use while fd is open.
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    setError(error, writeError(err, path));
    return false;
  };
  // mkstemp makes the file 0600 already; said again, so no umask or
  // library default can widen it.
  ::fchmod(fd, 0600);
  if (!writeAll(fd, contents)) return fail(errno);
  if (flushToDisk && ::fsync(fd) != 0) return fail(errno);
  // close can report a write error that was held back. The descriptor must not be closed a second
  // time, so this branch cleans up by itself instead of calling fail.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    setError(error, writeError(err, path));
    return false;
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    setError(error, writeError(err, path));
    return false;
  }
  if (!flushToDisk) return true;
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new contents are already in place, so failing to open or sync the folder does not turn the
  // result into a failure.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool FileUtil::removeItem(const std::string& path, ErrorPtr* error) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone can still be removed;
  // remove_all likewise deletes a link and not what it points to.
  if (!fs::exists(fs::symlink_status(path, ec))) {
    setError(error, makeFileError(
                        kFileNoSuchFileError, ENOENT, path,
                        "\u201c" + fileName(path) + "\u201d couldn\u2019t be removed because it doesn\u2019t exist."));
    return false;
  }
  fs::remove_all(path, ec);
  if (ec) {
    setError(error, makeFileError(writeCode(ec.value()), ec.value(), path,
                                  "\u201c" + fileName(path) + "\u201d couldn\u2019t be removed."));
    return false;
  }
  return true;
}

bool FileUtil::fileExists(const std::string& path, bool* isDirectory) {
  std::error_code ec;
  // Follows links, unlike the checks in removeItem and copyItem: a link to a missing target does
  // not exist here.
  auto st = fs::status(path, ec);
  bool exists = !ec && fs::exists(st);
  if (isDirectory) *isDirectory = exists && fs::is_directory(st);
  return exists;
}

std::optional<std::vector<std::string>> FileUtil::listDirectory(const std::string& path, ErrorPtr* error) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) {
    setError(error, readError(ec.value(), path));
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and ec alone
  // tells an error from a finished listing. The names gathered so far are then dropped.
  if (ec) {
    setError(error, readError(ec.value(), path));
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool FileUtil::copyItem(const std::string& from, const std::string& to, ErrorPtr* error) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) {
    setError(error, readError(ENOENT, from));
    return false;
  }
  // A dangling link at the destination counts as existing too, so nothing is copied over or
  // through it.
  if (fs::exists(fs::symlink_status(to, ec))) {
    setError(error, writeError(EEXIST, to));
    return false;
  }
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    setError(error, writeError(ec.value(), to));
    return false;
  }
  // The copies take the originals' modes (a resource is 0644): made private.
  makePrivate(to);
  if (fs::is_directory(fs::symlink_status(to, ec))) {
    for (auto it = fs::recursive_directory_iterator(to, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // Links are copied as links; a chmod through one would change the mode of its target, which
      // may lie outside the copy.
      if (!it->is_symlink()) makePrivate(it->path().string());
    }
  }
  return true;
}

bool FileUtil::isOutOfSpace(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

bool FileUtil::makePrivate(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link is refused here before chmod, which would follow it.
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  return ::chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0700 : 0600) == 0;
}

int FileUtil::openPrivateFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The mode passed to open applies only to a file it creates; this narrows one that was there
  // already.
  if (::fchmod(fd, 0600) != 0) {
    const int err = errno;
    ::close(fd);
    // Callers read errno after -1, so the cause is put back in case close changed it.
    errno = err;
    return -1;
  }
  return fd;
}

bool FileUtil::createDirectories(const std::string& path, ErrorPtr* error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  // Each missing folder from the top down, made 0700: mkdir's mode is cut
  // by the umask, chmod says it exactly.
  int err = 0;
  fs::path partial;
  for (const auto& part : fs::path(path)) {
    partial /= part;
    // "/a/b/" is walked as "/", "a", "b" and an empty part; the root and the empty part name
    // nothing to create.
    if (part.empty() || part == "/") continue;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      ::chmod(partial.c_str(), 0700);
    } else if (errno != EEXIST) {
      err = errno;
      break;
    }
  }
  if (err != 0 || !fs::is_directory(path, ec)) {
    // With no mkdir failure and no status error, something other than a folder stands at the path,
    // which is reported as EEXIST.
    if (err == 0) err = ec ? ec.value() : EEXIST;
    setError(error, makeFileError(writeCode(err), err, path,
                                  "The folder \u201c" + fileName(path) + "\u201d couldn\u2019t be created."));
    return false;
  }
  return true;
}

}  // namespace platform::base
