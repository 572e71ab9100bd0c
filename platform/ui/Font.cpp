/*
 * Answers which font faces are known and, besides the system font, makes fonts by name only for
 * those. Known names come from two places: the main bundle's information dictionary, read anew on
 * each query, and a process-wide list behind a mutex that registerFontName fills. A face the
 * bundle does not list must therefore be registered before fontWithName is asked for it.
 */
#include "platform/ui/Font.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/Bundle.h"

namespace platform::ui {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::string> names;
};

Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

// "OpenSans-Bold.ttf" is known as "OpenSans-Bold".
std::string faceOfFile(const std::string& file) {
  const auto slash = file.rfind('/');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  // Only the last extension goes: "fonts/A.B.ttf" gives "A.B". A name whose only dot comes first
  // is kept whole.
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::vector<std::string> bundleFaces() {
  std::vector<std::string> faces;
  const base::Any fonts = foundation::Bundle::main().objectForInfoDictionaryKey("UIAppFonts");
  if (const base::Array* files = fonts.getArray()) {
    for (const base::Any& file : *files) {
      if (const std::string* text = file.getString(); text && !text->empty()) faces.push_back(faceOfFile(*text));
    }
  }
  return faces;
}

}  // namespace

std::shared_ptr<Font> Font::fontWithName(std::string_view fontName, double pointSize) {
  if (fontName.empty()) return nullptr;
  // Checked before the lookup, because knownFontNames does not add the system face itself.
  if (fontName == kSystemFontName) return systemFontOfSize(pointSize);
  if (!isFontNameKnown(fontName)) return nullptr;
  return std::make_shared<Font>(std::string(fontName), pointSize, false);
}

std::shared_ptr<Font> Font::systemFontOfSize(double pointSize) {
  return std::make_shared<Font>(kSystemFontName, pointSize, true);
}

void Font::registerFontName(std::string fontName) {
  if (fontName.empty()) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (std::find(r.names.begin(), r.names.end(), fontName) == r.names.end()) r.names.push_back(std::move(fontName));
}

bool Font::isFontNameKnown(std::string_view fontName) {
  const auto names = knownFontNames();
  return std::find(names.begin(), names.end(), fontName) != names.end();
}

std::vector<std::string> Font::knownFontNames() {
  std::vector<std::string> names = bundleFaces();
  auto& r = registry();
  // The bundle is read before locking, so the lock covers only the registered list. A registered
  // name already found in the bundle is not added again.
  std::lock_guard lock(r.mutex);
  for (const auto& name : r.names) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

}  // namespace platform::ui
