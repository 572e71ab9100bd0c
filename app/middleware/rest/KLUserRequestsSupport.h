#pragma once
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

// What the user and device request classes share: the active profile's
// region and id, the current language, and the log line of a record that
// does not map.
namespace lumidor::KLUserRequestsSupport {

// getRegion of the user manager (Null when unknown).
platform::base::Any region();
// The active profile's id (Null without one).
platform::base::Any activeUserId();
// currentLanguageIsoLabel of the localisation manager.
std::string currentLanguage();
// Logs at level 3 that a record of `className` could not be mapped.
void logMappingFailure(const char* className, const platform::base::ErrorPtr& error);

}  // namespace lumidor::KLUserRequestsSupport
