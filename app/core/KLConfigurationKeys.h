/*
 * Keeps one macro table of configuration keys from which the code for each key is generated, so a
 * key is added, renamed or retyped in a single row. Expanding it here yields a constexpr array;
 * KLConfigurationManager expands it again into its snapshot fields, its accessors and its parsing
 * steps, all in row order. The second argument of a row becomes part of several names, so it has
 * to match a value alias, an enumerator and a reader function together. The array is constant and
 * needs no set-up before use.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Any.h"

// Every configuration key, in the order the parser reads it, with the
// reader that reads it and the property of KLConfigurationManager that
// exposes the value:
//
//   X(key, reader kind, PROPERTY)
//
// Reader kinds name the KLDictionaryParsingHelpers reader (tryParse<Kind>)
// and the field's type (KLConfigValue_<Kind>). The file, the persisted
// dictionary and the middleware's answer all use these key names. Property
// names follow the key without its group prefix, except where the operator's
// older names were kept (USER_FAVOURITE_PRODUCTS_URL, the VOD_* switches,
// EPG_MAX_DAYS_OFFSET, CONTENT_RECORDING_EARLY_AVAILABILITY_DELAY, STATISTICS_*).
// The logger's level is set right after the first key, so LOG_LEVEL stays first.
#define KL_CONFIGURATION_KEYS(X) \
  X("core.client.LOG_LEVEL", String, LOG_LEVEL) \
  X("local.ADS_BLOCKS_URL", String, ADS_BLOCKS_URL) \
  X("local.ADS_URL", String, ADS_URL) \
  X("local.REQUEST_TIMEOUT", Int, REQUEST_TIMEOUT) \
  X("local.AVAILABLE_LANGUAGES", StringArray, AVAILABLE_LANGUAGES) \
  X("local.USER_LANGUAGE", String, USER_LANGUAGE) \
  X("local.DEFAULT_THEME", String, DEFAULT_THEME) \
  X("local.ANALYTICS_TRACKING_ID", String, ANALYTICS_TRACKING_ID) \
  X("local.OAUTH_CONSUMER_KEY", String, OAUTH_CONSUMER_KEY) \
  X("local.OAUTH_CONSUMER_SECRET", String, OAUTH_CONSUMER_SECRET) \
  X("local.MIDDLEWARE_ADDRESS", String, MIDDLEWARE_ADDRESS) \
  X("local.MIDDLEWARE_ADDRESS_PORT", String, MIDDLEWARE_ADDRESS_PORT) \
  X("local.APP_NAME_PREFIX", String, APP_NAME_PREFIX) \
  X("local.SERVER_CHANGE_ENABLED", Boolean, SERVER_CHANGE_ENABLED) \
  X("local.LOCALIZATION_DAYS_TO_EXPIRE", Int, LOCALIZATION_DAYS_TO_EXPIRE) \
  X("local.CRASH_REPORTER_KEY", String, CRASH_REPORTER_KEY) \
  X("local.SERVER_REQUEST_RETRY_COUNT", Int, SERVER_REQUEST_RETRY_COUNT) \
  X("local.TOP_WATCHED_CHANNELS_COUNT", Int, TOP_WATCHED_CHANNELS_COUNT) \
  X("local.TOP_WATCHED_MOVIES_COUNT", Int, TOP_WATCHED_MOVIES_COUNT) \
  X("local.PLATFORM_VERSION", Int, PLATFORM_VERSION) \
  X("local.DEFAULT_MEDIA_PLAYER", String, DEFAULT_MEDIA_PLAYER) \
  X("local.CUSTOM_REMINDER_OFFSET_SEC", Int, CUSTOM_REMINDER_OFFSET_SEC) \
  X("local.NEW_USER_SYSTEM_PIN", Int, NEW_USER_SYSTEM_PIN) \
  X("local.SYSTEM_BOOKMARK_END_LIMIT", Int, SYSTEM_BOOKMARK_END_LIMIT) \
  X("local.MEDIA_PLAYER_SEEK_TOLERANCE_ENABLED", Boolean, MEDIA_PLAYER_SEEK_TOLERANCE_ENABLED) \
  X("local.MIDDLEWARE_AVAILABLE_URL", String, MIDDLEWARE_AVAILABLE_URL) \
  X("local.OAUTH_REQUEST_TOKEN_PATH", String, OAUTH_REQUEST_TOKEN_PATH) \
  X("local.OAUTH_ACCESS_TOKEN_PATH", String, OAUTH_ACCESS_TOKEN_PATH) \
  X("local.OAUTH_AUTHORIZE_PATH", String, OAUTH_AUTHORIZE_PATH) \
  X("local.CONFIGURATION_URL", String, CONFIGURATION_URL) \
  X("local.LOCALIZATION_URL", String, LOCALIZATION_URL) \
  X("local.PROFILES_URL", String, PROFILES_URL) \
  X("local.VALIDATE_ACCESS_URL", String, VALIDATE_ACCESS_URL) \
  X("local.CHANNELS_LIST_URL", String, CHANNELS_LIST_URL) \
  X("local.CATEGORIES_LIST_URL", String, CATEGORIES_LIST_URL) \
  X("local.CHANNEL_MOSAICS_URL", String, CHANNEL_MOSAICS_URL) \
  X("local.USER_CHANNELS_LIST_URL", String, USER_CHANNELS_LIST_URL) \
  X("local.USER_CHANNEL_CHANGES_URL", String, USER_CHANNEL_CHANGES_URL) \
  X("local.USER_CATEGORIES_LIST_URL", String, USER_CATEGORIES_LIST_URL) \
  X("local.USER_PARENTAL_HIDDEN_CHANNELS_URL", String, USER_PARENTAL_HIDDEN_CHANNELS_URL) \
  X("local.TOP_PLAYED_CHANNELS_URL", String, TOP_PLAYED_CHANNELS_URL) \
  X("local.MOVIES_LIST_URL", String, MOVIES_LIST_URL) \
  X("local.VOD_RECOMMENDATIONS_URL", String, VOD_RECOMMENDATIONS_URL) \
  X("local.USER_FAVORITES_MOVIES_URL", String, USER_FAVORITES_MOVIES_URL) \
  X("local.FAVORITE_MOVIE_URL", String, FAVORITE_MOVIE_URL) \
  X("local.MOVIE_BOOKMARKS_URL", String, MOVIE_BOOKMARKS_URL) \
  X("local.PROMOTIONS_LIST_URL", String, PROMOTIONS_LIST_URL) \
  X("local.EPG_LIST_URL", String, EPG_LIST_URL) \
  X("local.PROGRAM_DETAILS_URL", String, PROGRAM_DETAILS_URL) \
  X("local.REMINDERS_URL", String, REMINDERS_URL) \
  X("local.REMINDERS_PROGRAM_URL", String, REMINDERS_PROGRAM_URL) \
  X("local.TIMESHIFT_RECORDINGS_URL", String, TIMESHIFT_RECORDINGS_URL) \
  X("local.PROGRAM_RECORDING_URL", String, PROGRAM_RECORDING_URL) \
  X("local.QUOTA_URL", String, QUOTA_URL) \
  X("local.DELETE_RECORDING_URL", String, DELETE_RECORDING_URL) \
  X("local.STOP_RECORDING_URL", String, STOP_RECORDING_URL) \
  X("local.SERIES_RECORDINGS_URL", String, SERIES_RECORDINGS_URL) \
  X("local.ADOPT_SERIES_EPISODE_RECORDING_URL", String, ADOPT_SERIES_EPISODE_RECORDING_URL) \
  X("local.RECOMENDATIONS_URL", String, RECOMENDATIONS_URL) \
  X("local.MESSAGING_OPTIONS_URL", String, MESSAGING_OPTIONS_URL) \
  X("local.DEVICE_LIST_URL", String, DEVICE_LIST_URL) \
  X("local.COMMAND_INVOKE_URL", String, COMMAND_INVOKE_URL) \
  X("local.SEARCH_URL", String, SEARCH_URL) \
  X("local.AVATARS_URL", String, AVATARS_URL) \
  X("local.LANGUAGES_URL", String, LANGUAGES_URL) \
  X("local.PURCHASE_SUBSCRIPTION_URL", String, PURCHASE_SUBSCRIPTION_URL) \
  X("local.PURCHASE_SUBSCRIPTIONS_URL", String, PURCHASE_SUBSCRIPTIONS_URL) \
  X("local.SUBSCRIPTION_STATUS_URL", String, SUBSCRIPTION_STATUS_URL) \
  X("local.AVAILABLE_PRODUCTS_URL", String, AVAILABLE_PRODUCTS_URL) \
  X("local.PURCHASED_PRODUCTS_URL", String, PURCHASED_PRODUCTS_URL) \
  X("local.PURCHASED_GROUPS_MOST_PURCHASED", String, PURCHASED_GROUPS_MOST_PURCHASED) \
  X("local.THEME_URL", String, THEME_URL) \
  X("local.STORE_CATEGORIES_URL", String, STORE_CATEGORIES_URL) \
  X("local.STORE_PRODUCTS_URL", String, STORE_PRODUCTS_URL) \
  X("local.STORE_PRODUCTS_VISIBLE_URL", String, STORE_PRODUCTS_VISIBLE_URL) \
  X("local.CONTENT_INFO_URL", String, CONTENT_INFO_URL) \
  X("local.CONTENT_INFO_STAG_URL", String, CONTENT_INFO_STAG_URL) \
  X("local.CONTENT_MEDIA_URL", String, CONTENT_MEDIA_URL) \
  X("local.USER_FAVORITE_PRODUCTS_URL", String, USER_FAVOURITE_PRODUCTS_URL) \
  X("local.USER_REMOVE_FAVOURITE_PRODUCTS_URL", String, USER_REMOVE_FAVOURITE_PRODUCTS_URL) \
  X("local.SYSTEM_PRODUCT_RECOMMENDATIONS_URL", String, SYSTEM_PRODUCT_RECOMMENDATIONS_URL) \
  X("local.REMOTE_LOGGING_URL", String, REMOTE_LOGGING_URL) \
  X("local.AUTH_CONTACT_EMAIL", String, AUTH_CONTACT_EMAIL) \
  X("local.QOE_ANALYTICS_ENABLED", Boolean, QOE_ANALYTICS_ENABLED) \
  X("local.OPERATOR_NOTIFICATIONS_URL", String, OPERATOR_NOTIFICATIONS_URL) \
  X("local.DEVICE_UPDATE_URL", String, DEVICE_UPDATE_URL) \
  X("local.YOUTUBE_API_KEY", String, YOUTUBE_API_KEY) \
  X("local.YOUTUBE_API_ADDRESS", String, YOUTUBE_API_ADDRESS) \
  X("local.YOUTUBE_WATCH_ADDRESS", String, YOUTUBE_WATCH_ADDRESS) \
  X("local.PERSONAL_DATA_VISIBLE", Boolean, PERSONAL_DATA_VISIBLE) \
  X("local.WEB_AUTH_URL", String, WEB_AUTH_URL) \
  X("local.EXT_AUTH_URL", String, EXT_AUTH_URL) \
  X("local.PURCHASE_OPTION_VISIBLE", Boolean, PURCHASE_OPTION_VISIBLE) \
  X("local.TAB_DEBUG_ENABLED", Boolean, TAB_DEBUG_ENABLED) \
  X("core.client.vod.MOST_WATCHED_CATEGORY_ENABLED", Boolean, MOST_WATCHED_CATEGORY_ENABLED) \
  X("core.client.vod.MOST_PURCHASED_CATEGORY_ENABLED", Boolean, MOST_PURCHASED_CATEGORY_ENABLED) \
  X("core.client.vod.ALL_MOVIES_CATEGORY_ENABLED", Boolean, VOD_ALL_CATEGORY_ENABLED) \
  X("core.client.vod.TOP_CATEGORY_ENABLED", Boolean, VOD_TOP_CATEGORY_ENABLED) \
  X("core.client.vod.TOP_RATED_CATEGORY_ENABLED", Boolean, VOD_TOP_RATED_CATEGORY_ENABLED) \
  X("core.client.vod.NEW_CATEGORY_ENABLED", Boolean, VOD_NEW_CATEGORY_ENABLED) \
  X("core.client.vod.LAST_CATEGORY_ENABLED", Boolean, VOD_LAST_ENTRIES_CATEGORY_ENABLED) \
  X("local.VOD_LAST_CATEGORY_INTERVAL_IN_DAYS", Int, VOD_LAST_ENTRIES_CATEGORY_INTERVAL_IN_DAYS) \
  X("local.VOD_LANGUAGE_CATEGORY", Dictionary, VOD_LANGUAGE_CATEGORY) \
  X("user.MAX_PIN_SIZE", Int, MAX_PIN_SIZE) \
  X("user.MIN_PIN_SIZE", Int, MIN_PIN_SIZE) \
  X("epg.client.MAX_DAYS_OFFSET", Int, EPG_MAX_DAYS_OFFSET) \
  X("content.recording.EARLY_AVAILABILITY_DELAY", Int, CONTENT_RECORDING_EARLY_AVAILABILITY_DELAY) \
  X("vod.MAX_BOOKMARKS_PER_CONTENT", Int, MAX_BOOKMARKS_PER_CONTENT) \
  X("core.client.PARENTAL_UNLOCK_DURATION", Int, PARENTAL_UNLOCK_DURATION) \
  X("msgpush.client.MESSAGING_RESTART_MAX_DELAY", Int, MESSAGING_RESTART_MAX_DELAY) \
  X("core.statistics.INTERVAL", Int, STATISTICS_INTERVAL) \
  X("core.statistics.URL", String, STATISTICS_URL) \
  X("core.statistics.MAX_EVENTS_TO_SEND", Int, STATISTICS_MAX_EVENTS_TO_SEND)

namespace lumidor {

using KLConfigValue_String = std::string;
using KLConfigValue_Int = std::int64_t;
using KLConfigValue_Boolean = bool;
using KLConfigValue_StringArray = std::vector<std::string>;
using KLConfigValue_Dictionary = platform::base::Dictionary;

// An enumerator is spelled exactly as the kind in a table row, because the entry macro puts that
// word after KLConfigurationReaderKind::. A new kind needs an enumerator here, a KLConfigValue_
// alias above and a tryParse reader with the same suffix; with one of them absent, the first row
// that uses the kind does not compile. Code that walks the table can switch on this value to
// choose a type: Int stands for a signed 64-bit integer, not a plain int.
enum class KLConfigurationReaderKind { String, Int, Boolean, StringArray, Dictionary };

// One table row turned into data: X("local.REQUEST_TIMEOUT", Int, REQUEST_TIMEOUT) becomes
// {"local.REQUEST_TIMEOUT", KLConfigurationReaderKind::Int, "REQUEST_TIMEOUT"}. The entry macro
// fills the members by position, so their order has to stay key, kind, property. Swapping the two
// text members would still compile and would silently exchange their meanings.
struct KLConfigurationKey {
  // Full key with its group prefix, the same text the parser hands to the reader. It points to a
  // string literal, so it lives as long as the program and must not be freed. Compare it by
  // content, since equal literals need not share an address. The compiler does not notice two rows
  // with the same key: both would be read, each into its own property.
  const char* key;
  // Tells which type the value has without holding the value; the current value is read through
  // the manager. Until a source supplies the key, a Boolean field reads false, an Int field 0, and
  // a String or StringArray field is empty.
  KLConfigurationReaderKind kind;
  // The accessor's name as text, made by the # operator, for display or lookup. It can differ from
  // the end of the key: "local.USER_FAVORITE_PRODUCTS_URL" goes with
  // "USER_FAVOURITE_PRODUCTS_URL", so derive neither from the other. Unlike a repeated key, a
  // repeated property does not compile, since it would declare the same field twice.
  const char* property;
};

// The table as data, for code that walks every key (the debug screen, tests).
inline constexpr KLConfigurationKey kKLConfigurationKeys[] = {
#define KL_CONFIGURATION_KEY_ENTRY(key, kind, property) {key, KLConfigurationReaderKind::kind, #property},
    KL_CONFIGURATION_KEYS(KL_CONFIGURATION_KEY_ENTRY)
#undef KL_CONFIGURATION_KEY_ENTRY
};
// Bytes of the whole array divided by bytes of one entry, so the count follows the rows by itself:
// with 24-byte entries, three rows would give 72 / 24 = 3. This works only on the array itself; a
// function that receives the table as a pointer needs the count passed along. Valid indexes run
// from 0 to the count minus 1.
inline constexpr std::size_t kKLConfigurationKeyCount = sizeof(kKLConfigurationKeys) / sizeof(kKLConfigurationKeys[0]);

}  // namespace lumidor
