#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/CocoaError.h"
#include "platform/base/Error.h"

namespace platform::base {

// File operations as the app's code used the platform's file manager and
// data objects.
//
// What the app writes is the user's alone, as on the phone, where the app's
// sandbox keeps it from other apps: files it makes are 0600 and folders
// 0700, whatever the process's umask (profiles with their PINs, e-mail and
// birth date, tokens in the keychain file, the log, the caches). Failures are reported in the Cocoa error domain with the
// platform's codes (CocoaError.h) and the system's errno as the underlying
// error in the POSIX domain.
class FileUtil {
 public:
  // The whole file as bytes; nullopt when it cannot be read.
  static std::optional<std::string> readFile(const std::string& path, ErrorPtr* error = nullptr);

  // Writes to a temporary file beside `path` (mode 0600), flushes it to disk
  // and renames it over `path`: a reader sees the old contents or the new, never a part,
  // and a failed write leaves the old file as it was. The parent folder must
  // exist. Without `flushToDisk` the file is not forced to the disk before
  // the rename: still all-or-nothing if the process dies, much faster, but a
  // power loss may lose it.
  static bool writeFileAtomically(const std::string& path, std::string_view contents, ErrorPtr* error = nullptr,
                                  bool flushToDisk = true);

  // Removes a file, or a folder with everything in it. A missing item is an
  // error (kFileNoSuchFileError), as on the platform.
  static bool removeItem(const std::string& path, ErrorPtr* error = nullptr);

  static bool fileExists(const std::string& path, bool* isDirectory = nullptr);

  // The names (not paths) in a folder, sorted; nullopt when it cannot be read.
  static std::optional<std::vector<std::string>> listDirectory(const std::string& path, ErrorPtr* error = nullptr);

  // Copies a file or a whole folder, the copies private (0600 files, 0700
  // folders) whatever the original's mode. Fails when `to` exists already
  // (kFileWriteFileExistsError) or `from` is missing (kFileReadNoSuchFileError).
  static bool copyItem(const std::string& from, const std::string& to, ErrorPtr* error = nullptr);

  // Creates the folder and its missing parents, each made 0700; true when it
  // exists already (an existing folder keeps its mode).
  static bool createDirectories(const std::string& path, ErrorPtr* error = nullptr);

  // Opens (creating when missing, with `flags` such as O_WRONLY | O_TRUNC)
  // a file that is then 0600, also when it existed with a wider mode.
  // The descriptor, or -1 with errno set.
  static int openPrivateFile(const std::string& path, int flags);
  // Makes an existing file 0600 (a folder 0700); false when it cannot.
  static bool makePrivate(const std::string& path);

  // Whether a write's errno means there is no room for it: a full disk, a
  // quota reached, or a file past the size the system lets it grow to.
  static bool isOutOfSpace(int err);
};

}  // namespace platform::base
