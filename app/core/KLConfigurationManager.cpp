#include "core/KLConfigurationManager.h"

#include "platform/base/Paths.h"
#include "platform/base/FileUtil.h"
#include "platform/foundation/JSON.h"

namespace lumidor {

KLConfigurationManager& KLConfigurationManager::sharedInstance() {
  static KLConfigurationManager* instance = new KLConfigurationManager();
  return *instance;
}

KLConfigurationManager::KLConfigurationManager() {
  auto path = platform::base::Paths::resourcesDir() + "/ConfigurationKeys.json";
  if (auto text = platform::base::FileUtil::readFile(path)) {
    if (auto parsed = platform::foundation::JSONSerialization::parse(*text, nullptr)) {
      if (auto* dict = parsed->getDictionary()) parseAndUpdateConfigData(*dict, false);
    }
  }
}

std::shared_ptr<const KLConfigurationManager::Values> KLConfigurationManager::values() const {
  std::lock_guard lock(mutex_);
  return values_;
}

void KLConfigurationManager::parseAndUpdateConfigData(const platform::base::Dictionary& data, bool /*isServerData*/) {
  std::lock_guard lock(mutex_);
  auto next = std::make_shared<Values>(*values_);
  if (auto* v = data.find("local.REMOTE_LOGGING_URL")) next->REMOTE_LOGGING_URL = v->stringValue();
  configData_.merge(data);
  values_ = std::move(next);
}

std::string KLConfigurationManager::REMOTE_LOGGING_URL() const { return values()->REMOTE_LOGGING_URL; }

}  // namespace lumidor
