/*
 * Lists a bundle's ".lproj" folders and picks the one that suits the user's languages.
 * preferredLocalizations() feeds the sorted folder names, the preferred languages and the bundle's
 * development region into preferredLocalizationsFromArray(), which does the matching on normalized
 * tags but returns names in their original spelling.
 */
#include "platform/foundation/BundleLocalizations.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/foundation/Locale.h"

namespace platform::foundation {

namespace {

// Makes tags comparable: "pt_BR" and "pt-br" both become "pt-br".
std::string normalized(std::string tag) {
  for (char& c : tag) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tag;
}

std::string languageOf(const std::string& normalizedTag) { return normalizedTag.substr(0, normalizedTag.find('-')); }

}  // namespace

std::vector<std::string> bundleLocalizations(const Bundle& bundle) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code overloads keep this from throwing: a folder that cannot be opened gives an
  // empty list, and a failed step ends the loop with the names found so far.
  for (std::filesystem::directory_iterator it(bundle.bundlePath(), ec), end; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    if (path.extension() != ".lproj" || !it->is_directory(ec)) continue;
    std::string name = path.stem().string();
    if (!name.empty() && name != "Base") out.push_back(std::move(name));
  }
  // Directory order is unspecified; sorting makes the choice between equally good matches
  // repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> preferredLocalizationsFromArray(const std::vector<std::string>& localizations,
                                                         const std::vector<std::string>& preferences,
                                                         const std::string& developmentRegion) {
  // Returns the first fitting entry, so list order breaks ties.
  auto find = [&](auto fits) -> const std::string* {
    for (const auto& l : localizations)
      if (fits(normalized(l))) return &l;
    return nullptr;
  };
  for (const auto& preference : preferences) {
    std::string wanted = normalized(preference);
    if (wanted.empty()) continue;
    // "zh-Hant-TW" tries "zh-Hant-TW", "zh-Hant", then "zh".
    for (std::string tag = wanted;;) {
      if (auto* l = find([&](const std::string& n) { return n == tag; })) return {*l};
      auto dash = tag.rfind('-');
      if (dash == std::string::npos) break;
      tag.resize(dash);
    }
    // Catches siblings that shortening cannot reach: "pt-PT" tries "pt-pt" and "pt", and only here
    // accepts "pt-BR". This runs before the next preference is looked at.
    std::string language = languageOf(wanted);
    if (auto* l = find([&](const std::string& n) { return languageOf(n) == language; })) return {*l};
  }
  // The empty list must be handled here, since front() below needs at least one element.
  if (std::find(localizations.begin(), localizations.end(), developmentRegion) != localizations.end() ||
      localizations.empty())
    return {developmentRegion};
  return {localizations.front()};
}

std::vector<std::string> preferredLocalizations(const Bundle& bundle) {
  std::string region = bundle.objectForInfoDictionaryKey("CFBundleDevelopmentRegion").stringValue();
  return preferredLocalizationsFromArray(bundleLocalizations(bundle), Locale::preferredLanguages(),
                                         region.empty() ? "en" : region);
}

}  // namespace platform::foundation
