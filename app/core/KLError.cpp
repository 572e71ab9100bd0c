/*
 * Turns numeric error codes into error objects of the app's domain with a text a user can read. A
 * code is looked up in one fixed table, whose rows hold either the finished text or a key for the
 * localisation manager; negative codes without a row fall back to the platform's transport texts.
 * Callers with a text of their own go round the table.
 */
#include "core/KLError.h"

#include <string_view>

#include "core/KLLocalizationManager.h"
#include "platform/net/URLError.h"

namespace lumidor {

namespace {

struct Row {
  long code;
  bool localized;  // text is a localisation key looked up at call time
  std::string_view text;
};

// Searched from the top, and the first row with the code wins, so each code should stand here
// once. The order is otherwise free and gaps are allowed: 20004 has no row and gets the empty
// text.
constexpr Row kRows[] = {
    {7, true, "RAZIV_CONTENT_OPTION_REMINDER_PROGRAM_ALREADY_STARTED"},
    {9, true, "RAZIV_CONTENT_OPTION_REMINDER_ALREADY_EXISTS"},
    {53, true, "RAZIV_PIN_VALIDATION_FAILED"},
    {62, false, "Token not found"},
    {70, true, "RAZIV_CONTENT_OPTION_FAVORITE_MOVIE_EXISTS"},
    {71, true, "RAZIV_CONTENT_OPTION_FAVORITE_MOVIE_NOT_FOUND"},
    {159, true, "RAZIV_CONTENT_OPTION_RECORD_QUOTA_EXCEEDED"},
    {210, true, "RAZIV_DEVICE_LIMIT_REACHED_ERROR"},
    {451, true, "RAZIV_GEO_IP_RESTICTION_MESSAGE"},
    {10000, false, "Undefined Error code!"},
    {10001, false, "Malformed URL!"},
    {10002, false, "Response is empty!"},
    {10003, false, "Incorrect type returned!"},
    {10004, false, "Image URL is missing!"},
    {10005, false, "Failed to load image!"},
    {10006, false, "Image is empty!"},
    {10007, false, "No valid session found!"},
    {10008, false, "Active session is missing!"},
    {10009, false, "No data available!"},
    {10010, false, "Could not init player!"},
    {10011, false, "The assets tracks were loaded, but could not be made playable!"},
    {10012, false, "All request retry attempts are spent. Finished."},
    {20000, false, "Program not found!"},
    {20001, false, "Movie not found!"},
    {20002, false, "Recording not found!"},
    {20003, false, "Invalid action!"},
    {20005, false, "Category not found!"},
    {20006, false, "Content not found!"},
    {20007, false, "No subscription error!"},
    {20008, false, "Product not found!"},
    {20009, false, "Invalid user pin!"},
    {20010, false, "User authentication failed!"},
    {20011, true, "RAZIV_USER_NOT_FOUND"},
    {20012, false, "No user authorized!"},
    {20013, false, "User is not authenticated!"},
    {20014, false, "Invalid argument!"},
    {20015, false, "Invalid invocation!"},
    {20016, false, "Program date limit reached!"},
    {20017, false, "Channel not found!"},
};

}  // namespace

// The table comes first, so a negative code given a row here would take that text and not the
// platform's.
std::string KLError::descriptionForCode(long code) {
  for (const Row& row : kRows) {
    if (row.code != code) continue;
    if (!row.localized) return std::string(row.text);
    // The row holds only a key in this case, so it has to be looked up before anyone sees it.
    // Doing so on each call lets the text follow a change of language.
    return KLLocalizationManager::sharedInstance().getLocalisationForKey(std::string(row.text), std::nullopt);
  }
  // A transport failure handed on by its code (a dropped connection, -1005)
  // keeps the platform's text: an alert with an empty message says nothing.
  if (code < 0) return platform::net::urlErrorDescription(code);
  return "";
}

// The text is settled when the error is made; an error kept across a change of language still has
// the old wording.
ErrorPtr KLError::errorWithCode(long code) { return Error::make(kKLErrorDomain, code, descriptionForCode(code)); }

// The table is not consulted here, even for a code it knows. No description gives an error with
// empty user info, while a present but empty one is passed on as the description.
ErrorPtr KLError::errorWithDescription(std::optional<std::string> description, long code) {
  if (!description) return Error::make(kKLErrorDomain, code, platform::base::Dictionary{});
  return Error::make(kKLErrorDomain, code, std::move(*description));
}

}  // namespace lumidor
