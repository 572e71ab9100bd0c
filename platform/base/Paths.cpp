/*
 * Works out where the app's folders are from environment variables and creates them on request.
 * The folder getters pass through one chain: homeUncreated picks the root, join appends the
 * relative part and ensured makes the folder. Nothing is cached here, so a result holds for the
 * environment at the time of the call.
 */
#include "platform/base/Paths.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "SourcePaths.h"
#include "platform/base/Environment.h"
#include "platform/base/FileUtil.h"

namespace platform::base {
namespace {

// An unset variable and one set to nothing both come back empty, so the callers fall through to
// their next choice.
std::string env(const char* name) { return environment::get(name).value_or(std::string()); }

// Made private (0700) when missing: the home is the app's sandbox.
std::string ensured(const std::string& dir) {
  // A failure is printed and the path returned all the same; the caller meets the error when it
  // uses the folder.
  ErrorPtr error;
  if (!FileUtil::createDirectories(dir, &error)) {
    const ErrorPtr reason = error->underlyingError() ? error->underlyingError() : error;
    std::fprintf(stderr, "Paths: cannot create %s: %s\n", dir.c_str(), reason->localizedDescription().c_str());
  }
  return dir;
}

std::string homeUncreated() {
  if (auto h = env("LUMIDOR_HOME"); !h.empty()) return h;
  if (auto x = env("XDG_DATA_HOME"); !x.empty()) return Paths::join(x, "lumidor");
  if (auto u = env("HOME"); !u.empty()) return Paths::join(u, ".local/share/lumidor");
  return Paths::join(std::filesystem::temp_directory_path().string(), "lumidor");
}

std::string under(const char* relative) { return ensured(Paths::join(homeUncreated(), relative)); }

}  // namespace

std::string Paths::join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (name.empty()) return dir;
  // One slash at most is dropped: "a/" and "/b" give "a/b", as do "a" and "b".
  bool dirSlash = dir.back() == '/';
  bool nameSlash = name.front() == '/';
  if (dirSlash && nameSlash) return dir + name.substr(1);
  if (dirSlash || nameSlash) return dir + name;
  return dir + "/" + name;
}

std::string Paths::home() { return ensured(homeUncreated()); }
std::string Paths::homePath() { return homeUncreated(); }
std::string Paths::documents() { return under("Documents"); }
std::string Paths::library() { return under("Library"); }
std::string Paths::applicationSupport() { return under("Library/Application Support"); }
std::string Paths::caches() { return under("Library/Caches"); }
std::string Paths::preferences() { return under("Library/Preferences"); }
std::string Paths::tmp() { return under("tmp"); }

std::string Paths::resourcesDir() {
  if (auto r = env("LUMIDOR_RESOURCES"); !r.empty()) return r;
  return LUMIDOR_DEFAULT_RESOURCES_DIR;
}

}  // namespace platform::base
