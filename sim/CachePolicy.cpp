#include "sim/CachePolicy.h"

#include <string_view>
#include <unordered_map>

namespace lumidor::sim {

int endpointMaxAge(const std::string& routeName) {
  // Lifetimes of the region's catalogue, in step with the app's cache
  // lifetimes of the same data (resources/CacheKeys.json).
  static const std::unordered_map<std::string_view, int> shared = {
      {"CONFIGURATION_URL", 300},
      {"OPERATOR_NOTIFICATIONS_URL", 300},
      {"CHANNELS_LIST_URL", 3600},
      {"CATEGORIES_LIST_URL", 3600},
      {"TOP_PLAYED_CHANNELS_URL", 600},
      {"EPG_LIST_URL", 1800},
      {"PROGRAM_DETAILS_URL", 1800},
      {"MOVIES_LIST_URL", 1800},
      {"SEARCH_URL", 600},
      {"VOD_RECOMMENDATIONS_URL", 900},
      {"SYSTEM_PRODUCT_RECOMMENDATIONS_URL", 900},
      {"PURCHASED_GROUPS_MOST_PURCHASED", 1800},
      {"PURCHASE_SUBSCRIPTIONS_URL", 900},
      {"STORE_CATEGORIES_URL", 900},
      {"PROMOTIONS_LIST_URL", 900},
      {"CONTENT_INFO_URL", 3600},
      {"CONTENT_INFO_STAG_URL", 3600},
      {"CONTENT_MEDIA_URL", 3600},
      {"AVATARS_URL", 3600},
      {"ADS_URL", 300},
      {"ADS_BLOCKS_URL", 300},
  };
  // Read with their own caches and accepted only as a full answer (a stored
  // answer would reach the app as a 304 it takes for a failure).
  static const std::unordered_map<std::string_view, int> fullAnswersOnly = {
      {"REMINDERS_URL", kNoStore},         {"MOVIE_BOOKMARKS_URL", kNoStore},   {"RECOMENDATIONS_URL", kNoStore},
      {"USER_CHANNELS_LIST_URL", kNoStore}, {"CHANNEL_MOSAICS_URL", kNoStore},
      // The theme package: the app keeps it unpacked with its own date stamp.
      {"THEME_URL", kNoStore},
      // A PIN check: its address holds the PIN.
      {"VALIDATE_ACCESS_URL", kNoStore},
      // The push stream's modes: asked again at each connection.
      {"MESSAGING_OPTIONS_URL", kNoStore},
  };
  const std::string_view name(routeName);
  const std::string_view key = name.substr(0, name.find('/'));
  // Literal paths (pictures, streams, media signing, notices) answer
  // their own headers; the sign-in steps hand out tokens.
  if (key.empty() || key.starts_with("OAUTH_")) return -1;
  if (auto it = fullAnswersOnly.find(key); it != fullAnswersOnly.end()) return it->second;
  if (auto it = shared.find(key); it != shared.end()) return it->second;
  return 0;
}

}  // namespace lumidor::sim
