#pragma once
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"

// Which of a bundle's localisations the user gets, as the platform chooses
// them from the user's preferred languages.
namespace platform::foundation {

// The names of the bundle's "*.lproj" folders without the extension
// ("en", "pt-BR"), sorted; "Base" is not a localisation.
std::vector<std::string> bundleLocalizations(const Bundle& bundle);

// The localisation to use, as a one-element list: for the first preference
// that any localisation fits, the localisation that fits it best (the same
// tag, then the tag without its region or script, then any localisation of
// the same language; "_" and "-" and letter case are not told apart). When
// no preference fits: the development region when it is among the
// localisations, else the first localisation, else the development region.
std::vector<std::string> preferredLocalizationsFromArray(const std::vector<std::string>& localizations,
                                                         const std::vector<std::string>& preferences,
                                                         const std::string& developmentRegion = "en");

// The bundle's localisations for Locale::preferredLanguages(), with the
// development region of its information dictionary (default "en").
std::vector<std::string> preferredLocalizations(const Bundle& bundle);

}  // namespace platform::foundation
