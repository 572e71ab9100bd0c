/*
 * Checks at start that the app's folders can be written, and moves the last run's log aside. The
 * check creates a real file in each folder and stops at the first failure. Both parts report a
 * problem as text and success as nothing.
 */
#include "headless/Home.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"

namespace lumidor::headless {
namespace {

using platform::base::Paths;

// Why `dir` cannot be written, or nothing.
std::optional<std::string> writeProblem(const std::string& dir) {
  // mkstemp replaces the X's in place with a name not yet in use, so no existing file is touched
  // and `probe` then holds the name to unlink.
  std::string probe = Paths::join(dir, ".write-check-XXXXXX");
  const int fd = mkstemp(probe.data());
  if (fd < 0) return std::string(std::strerror(errno));
  close(fd);
  unlink(probe.c_str());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unwritableHomeFolder() {
  // The home first, without the Paths helpers, which would make their
  // folders and complain on their own.
  const std::string home = Paths::homePath();
  platform::base::ErrorPtr error;
  if (!platform::base::FileUtil::createDirectories(home, &error)) {
    // The underlying error, where there is one, is closer to the cause than the error that wraps
    // it.
    const auto reason = error->underlyingError() ? error->underlyingError() : error;
    return "cannot write to " + home + ": " + reason->localizedDescription();
  }
  if (auto problem = writeProblem(home)) return "cannot write to " + home + ": " + *problem;
  for (const std::string& dir : {Paths::documents(), Paths::library(), Paths::applicationSupport(), Paths::caches(),
                                 Paths::preferences(), Paths::tmp()}) {
    if (auto problem = writeProblem(dir)) return "cannot write to " + dir + ": " + *problem;
  }
  return std::nullopt;
}

std::string logFilePath() { return Paths::join(Paths::documents(), "LumidorTV.log"); }

std::string previousLogFilePath() { return Paths::join(Paths::documents(), "LumidorTV.previous.log"); }

std::optional<std::string> keepPreviousLog() {
  namespace fs = std::filesystem;
  const std::string log = logFilePath();
  const std::string previous = previousLogFilePath();
  std::error_code error;
  // Without a log from the last run, an older previous log stays where it is.
  if (!fs::exists(log, error)) return std::nullopt;
  // The copies go together: a ".1" of an older run beside a newer log would mislead.
  fs::remove(previous + ".1", error);
  // Replaces an existing previous log. It also resets `error`, so a failed removal above does not
  // count.
  fs::rename(log, previous, error);
  if (error) return "cannot keep the previous log as " + previous + ": " + error.message();
  if (fs::exists(log + ".1", error)) {
    fs::rename(log + ".1", previous + ".1", error);
    if (error) return "cannot keep the previous log's older part as " + previous + ".1: " + error.message();
  }
  return std::nullopt;
}

}  // namespace lumidor::headless
