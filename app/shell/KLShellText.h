#pragma once
#include <optional>
#include <string>

#include "core/KLLocalizationManager.h"

namespace lumidor {

// The current language's text for a localisation key.
inline std::string shellText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

}  // namespace lumidor
