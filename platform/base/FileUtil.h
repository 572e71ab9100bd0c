#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/CocoaError.h"
#include "platform/base/Error.h"

namespace platform::base {

// File operations as the app's code used the platform's file manager and
// data objects. Failures are reported in the Cocoa error domain with the
// platform's codes (CocoaError.h) and the system's errno as the underlying
// error in the POSIX domain.
class FileUtil {
 public:
  // The whole file as bytes; nullopt when it cannot be read.
  static std::optional<std::string> readFile(const std::string& path, ErrorPtr* error = nullptr);

  // Writes to a temporary file beside `path`, flushes it to disk and renames
  // it over `path`: a reader sees the old contents or the new, never a part,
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

  // Copies a file or a whole folder. Fails when `to` exists already
  // (kFileWriteFileExistsError) or `from` is missing (kFileReadNoSuchFileError).
  static bool copyItem(const std::string& from, const std::string& to, ErrorPtr* error = nullptr);

  // Creates the folder and its missing parents; true when it exists already.
  static bool createDirectories(const std::string& path, ErrorPtr* error = nullptr);
};

}  // namespace platform::base
