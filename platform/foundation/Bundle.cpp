/*
 * Resolves resource files and Info.json values for a bundle folder. Lookups start from
 * bundlePath(), which the main bundle asks for afresh on each call, so its results follow a
 * changed resources folder. pathForResource() probes the file system and takes the development
 * region from infoDictionary(), whose results sit in one process-wide, mutex-guarded cache keyed
 * by folder path.
 */
#include "platform/foundation/Bundle.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/JSON.h"

namespace platform::foundation {

using base::Any;
using base::Dictionary;
using base::FileUtil;
using base::Paths;

namespace {

// Info dictionaries by bundle folder: read once, shared by every Bundle.
struct InfoCache {
  std::mutex mutex;
  std::map<std::string, Dictionary> byPath;
};

// Allocated once and never deleted, so a bundle used during static destruction still finds a live
// cache.
InfoCache& infoCache() {
  static auto* c = new InfoCache;
  return *c;
}

// A missing file quietly gives an empty dictionary; text that does not parse to a JSON object
// gives the same but is logged.
Dictionary readInfo(const std::string& bundlePath) {
  std::string path = Paths::join(bundlePath, "Info.json");
  auto text = FileUtil::readFile(path);
  if (!text) return {};
  base::ErrorPtr error;
  auto value = JSONSerialization::parse(*text, &error);
  if (!value || !value->isDictionary()) {
    std::fprintf(stderr, "Bundle: ignoring unreadable %s\n", path.c_str());
    return {};
  }
  return *value->getDictionary();
}

bool isFile(const std::string& path) {
  bool dir = false;
  return FileUtil::fileExists(path, &dir) && !dir;
}

std::string lproj(std::string_view localization) {
  std::string l(localization);
  // "fr" becomes "fr.lproj" and "fr.lproj" stays as it is. The size test must come first: for a
  // shorter name, size() - 6 would wrap around.
  if (l.size() < 6 || l.compare(l.size() - 6, 6, ".lproj") != 0) l += ".lproj";
  return l;
}

}  // namespace

Bundle& Bundle::main() {
  static auto* b = new Bundle(std::string());
  return *b;
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
  bool dir = false;
  if (!FileUtil::fileExists(path, &dir) || !dir) return nullptr;
  return std::shared_ptr<Bundle>(new Bundle(path));
}

std::string Bundle::bundlePath() const { return path_.empty() ? Paths::resourcesDir() : path_; }

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view subdirectory, std::string_view localization) const {
  if (name.empty()) return std::nullopt;
  std::string file(name);
  if (!type.empty()) {
    // Types "png" and ".png" both turn "icon" into "icon.png".
    file += type.front() == '.' ? "" : ".";
    file += type;
  }
  std::string base = Paths::join(bundlePath(), std::string(subdirectory));
  auto in = [&](const std::string& folder) -> std::optional<std::string> {
    std::string p = Paths::join(folder.empty() ? base : Paths::join(base, folder), file);
    if (isFile(p)) return p;
    return std::nullopt;
  };
  // A requested localization is the only folder tried; there is no fallback from here.
  if (!localization.empty()) return in(lproj(localization));
  if (auto p = in("")) return p;
  std::string region = objectForInfoDictionaryKey("CFBundleDevelopmentRegion").stringValue();
  if (auto p = in(lproj(region.empty() ? "en" : region))) return p;
  return in("Base.lproj");
}

Dictionary Bundle::infoDictionary() const {
  std::string path = bundlePath();
  InfoCache& cache = infoCache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.byPath.find(path); it != cache.byPath.end()) return it->second;
  }
  Dictionary info = readInfo(path);  // outside the lock: a file read
  std::lock_guard lock(cache.mutex);
  // Two threads may both have read the file; emplace keeps the first entry, so both return the
  // same contents. Empty results are cached too, so an Info.json added later to that folder is not
  // noticed.
  return cache.byPath.emplace(path, std::move(info)).first->second;
}

Any Bundle::objectForInfoDictionaryKey(std::string_view key) const { return infoDictionary()[key]; }

std::string Bundle::bundleIdentifier() const { return objectForInfoDictionaryKey("CFBundleIdentifier").stringValue(); }

}  // namespace platform::foundation
