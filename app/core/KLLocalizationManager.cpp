#include "core/KLLocalizationManager.h"

#include <algorithm>
#include <filesystem>

#include "core/KLLogger.h"
#include "platform/base/Paths.h"
#include "platform/foundation/StringsFile.h"

namespace lumidor {

namespace {

std::string lookup(const std::filesystem::path& folder, const std::string& key) {
  auto table = platform::foundation::StringsFile::read((folder / "Localizable.strings").string());
  if (!table) return key;
  if (auto* text = table->find(key); text && text->isString()) return *text->getString();
  return key;
}

}  // namespace

KLLocalizationManager& KLLocalizationManager::sharedInstance() {
  static KLLocalizationManager* instance = new KLLocalizationManager();
  return *instance;
}

KLLocalizationManager::KLLocalizationManager() : currentLanguage_(std::make_shared<KLLanguage>("en")) {
  KLLog(1, "Loaded LocalizationManager with language: %@.", currentLanguage_->isoLabel());
}

std::string KLLocalizationManager::getLocalisationForKey(const std::string& key,
                                                         const std::optional<std::string>& languageCode) const {
  std::string folderName = languageCode.value_or(currentLanguage_->isoLabel());
  std::replace(folderName.begin(), folderName.end(), '_', '-');
  folderName += ".lproj";

  std::error_code ec;
  std::filesystem::path documents = std::filesystem::path(platform::base::Paths::documents()) / folderName;
  if (std::filesystem::is_directory(documents, ec)) return lookup(documents, key);
  std::filesystem::path bundled = std::filesystem::path(platform::base::Paths::resourcesDir()) / folderName;
  if (std::filesystem::is_directory(bundled, ec)) return lookup(bundled, key);
  return key;
}

std::string KLLocalizationManager::currentLanguageIsoLabel() const {
  const std::string& label = currentLanguage_->isoLabel();
  return label.substr(0, label.find('-'));
}

}  // namespace lumidor
