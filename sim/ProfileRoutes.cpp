// Profiles of the signed-in subscriber: reading, saving, PINs, creating and
// deleting them, PIN validation, the pictures they can choose and their
// channels hidden by the parental settings. Changes are kept in the
// catalogue, so a later read shows them.
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumidor::sim {
namespace {

using nlohmann::json;

// Empty text is refused, so a missing PIN or number fails here without a check of its own. The
// character is taken as unsigned char because isdigit is undefined for negative values, which
// bytes above 127 may have as plain char.
bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Tests the form by position, four digits, two and two with dashes between, as in "1990-05-17".
// The length is tested first, so the indexes and substr calls below stay inside the text.
bool isDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  return allDigits(text.substr(0, 4)) && allDigits(text.substr(5, 2)) && allDigits(text.substr(8, 2));
}

Response profileNotFound(const std::string& what) {
  return Response::error(404, ErrorCode::NotFound, "Profile not found", what);
}

Response forbidden(const std::string& message) {
  return Response::error(403, ErrorCode::Forbidden, "Forbidden", message);
}

// A profile of the signed-in subscriber named by a path placeholder.
std::optional<json> profileOfSession(Catalogue& catalogue, const Request& r, const char* placeholder) {
  // Needs a request with a session. An id that is no number, an unknown one and one of another
  // household all end as nullopt, so callers answer 404 for each and do not reveal that the
  // profile exists elsewhere.
  const auto id = r.pathInt(placeholder);
  if (!id || catalogue.householdOfProfile(*id) != r.session->householdId) return std::nullopt;
  return catalogue.profile(*id);
}

// Reads the catalogue at each call instead of trusting the session. A profile that is gone, or has
// no isDefault member, counts as not main.
bool isMainProfile(Catalogue& catalogue, long long profileId) {
  const auto profile = catalogue.profile(profileId);
  return profile && profile->value("isDefault", false);
}

// The profile query of a save: query parameter → member, and how its text
// becomes the stored value (nullopt when the text is not acceptable).
struct ProfileParam {
  const char* param;
  const char* member;
  // Two kinds of nothing must be kept apart: nullopt refuses the request, while an optional
  // holding JSON null is a good value that clears the member.
  std::function<std::optional<json>(const std::string&)> read;
};

std::optional<json> asText(const std::string& text) { return json(text); }
std::optional<json> asInteger(const std::string& text) {
  // Nine digits at most, so 999999999 is the largest value and stoll cannot throw. Signs and
  // spaces fail the digit test, so negative numbers are refused.
  if (!allDigits(text) || text.size() > 9) return std::nullopt;
  return json(std::stoll(text));
}
// An empty value stands for none.
std::optional<json> asOptionalInteger(const std::string& text) {
  // The empty case must come before asInteger, which refuses empty text: "age_rating=" stores
  // null, "age_rating=12" stores 12 and "age_rating=x" is refused.
  if (text.empty()) return json(nullptr);
  return asInteger(text);
}
std::optional<json> asTruth(const std::string& text) {
  if (text == "true") return json(true);
  if (text == "false") return json(false);
  return std::nullopt;
}
std::optional<json> asGender(const std::string& text) {
  // Unlike the optional numbers and the day, an empty gender is stored as empty text, not as null;
  // a new profile starts with the same value.
  if (text == "M" || text == "F" || text.empty()) return json(text);
  return std::nullopt;
}
std::optional<json> asDay(const std::string& text) {
  if (text.empty()) return json(nullptr);
  if (!isDay(text)) return std::nullopt;
  return json(text);
}

const std::vector<ProfileParam>& profileParams() {
  // Built at the first call and shared by later ones. saveProfile walks the table in this order,
  // so with several bad values the answer names the one listed first here. A query parameter
  // without a row is ignored by a save.
  static const std::vector<ProfileParam> params = {
      {"name", "name", asText},
      {"nickname", "nickname", asText},
      {"birth_date", "birthDate", asDay},
      {"gender", "gender", asGender},
      {"age_rating", "ageRating", asOptionalInteger},
      {"email", "email", asText},
      {"phone_num", "phoneNum", asText},
      {"p_message", "pMessage", asText},
      {"address", "address", asText},
      {"auto_sub", "autoSub", asTruth},
      {"auto_audio", "autoAudio", asTruth},
      {"auto_reminder_time", "autoReminderTime", asInteger},
      {"tv_recommend", "tvRecommend", asTruth},
      {"vod_recommend", "vodRecommend", asTruth},
      {"id_avatar", "idAvatar", asOptionalInteger},
  };
  return params;
}

// Works in three steps: check who asks, read the whole query into a map, then write that map in
// one update. A profile may save itself, and the main profile may save the others of its
// household, which profileOfSession has already made sure of.
Response saveProfile(Catalogue& catalogue, const Request& r, const json& profile) {
  const long long id = profile["idProfile"].get<long long>();
  if (id != r.session->profileId && !isMainProfile(catalogue, r.session->profileId)) {
    return forbidden("Only the main profile may change another profile");
  }
  // Every value is checked before anything changes.
  std::map<std::string, json> changes;
  for (const auto& p : profileParams()) {
    // A parameter that was not sent leaves its member as it is; one sent empty goes through its
    // reader and may clear the member.
    if (!r.hasParam(p.param)) continue;
    auto value = p.read(r.param(p.param));
    if (!value) return Response::badRequest(std::string("Invalid value of ") + p.param + ": \"" + r.param(p.param) + "\"");
    changes[p.member] = std::move(*value);
  }
  std::optional<json> avatar;
  // The avatar is looked up before the update, so an unknown id changes nothing. A null id means
  // no picture and needs no lookup.
  if (auto it = changes.find("idAvatar"); it != changes.end() && !it->second.is_null()) {
    avatar = catalogue.avatar(it->second.get<long long>());
    if (!avatar) return Response::badRequest("No avatar " + r.param("id_avatar"));
  }
  // The picture's link follows its id: with id_avatar=7 both idAvatar and the link of avatar 7 are
  // stored, with an empty id_avatar they become null and "". Without the parameter neither is
  // touched, which is why the last line asks whether idAvatar is among the changes.
  const auto saved = catalogue.updateProfile(id, [&](json& stored) {
    for (auto& [member, value] : changes) stored[member] = value;
    if (avatar) stored["avatarResourceLink"] = avatar->value("resourceLink", "");
    if (changes.count("idAvatar") && !avatar) stored["avatarResourceLink"] = "";
  });
  if (!saved) return profileNotFound("No profile " + std::to_string(id));
  // Answers with the record the update returned, not with the one passed in, which still has the
  // old values.
  return Response::json(Catalogue::publicView(*saved, r.server));
}

Response setPin(Catalogue& catalogue, const Request& r, const json& profile) {
  const long long id = profile["idProfile"].get<long long>();
  // Stricter than saveProfile: even the main profile may not set another profile's PIN.
  if (id != r.session->profileId) return forbidden("A profile may change only its own PINs");
  // When both PINs are sent, system_pin wins and parental_pin is not stored.
  const bool system = r.hasParam("system_pin");
  const std::string pin = r.param(system ? "system_pin" : "parental_pin");
  if (!allDigits(pin)) return Response::badRequest("A PIN is made of digits");
  // The PIN is kept as text, so leading zeros survive: "0042" stays four characters and is
  // compared as such at validation.
  const auto saved =
      catalogue.updateProfile(id, [&](json& stored) { stored[system ? "_systemPin" : "_parentalPin"] = pin; });
  if (!saved) return profileNotFound("No profile " + std::to_string(id));
  return Response::empty(204);
}

}  // namespace

void installProfileRoutes(Middleware& sim) {
  // The handlers below hold this reference, so the catalogue must live as long as the routes can
  // be called.
  Catalogue& catalogue = sim.catalogue();

  sim.addEndpoint("GET", "PROFILES_URL", "", [&catalogue](const Request& r) {
    json list = json::array();
    for (const auto& profile : catalogue.householdProfiles(r.session->householdId)) {
      list.push_back(Catalogue::publicView(profile, r.server));
    }
    return Response::json({{"list", std::move(list)}});
  });

  sim.addEndpoint("GET", "PROFILES_URL", "/{profileId}", [&catalogue](const Request& r) {
    const auto profile = profileOfSession(catalogue, r, "profileId");
    if (!profile) return profileNotFound("No profile " + r.pathParams.at("profileId") + " for this subscriber");
    // One profile comes in the same list form as the whole household, so a client can read both
    // answers alike.
    return Response::json({{"list", json::array({Catalogue::publicView(*profile, r.server)})}});
  });

  // Saving a profile (its values in the query) or one of its PINs.
  sim.addEndpoint("PUT", "PROFILES_URL", "/{profileId}", [&catalogue](const Request& r) {
    const auto profile = profileOfSession(catalogue, r, "profileId");
    if (!profile) return profileNotFound("No profile " + r.pathParams.at("profileId") + " for this subscriber");
    // A PIN parameter turns the whole request into a PIN change; other values in the same query
    // are not saved.
    if (r.hasParam("system_pin") || r.hasParam("parental_pin")) return setPin(catalogue, r, *profile);
    return saveProfile(catalogue, r, *profile);
  });

  // A new profile of the subscriber (main profile only), from a form.
  sim.addEndpoint("POST", "PROFILES_URL", "", [&catalogue](const Request& r) {
    if (!isMainProfile(catalogue, r.session->profileId)) return forbidden("Only the main profile may add profiles");
    const std::string name = r.param("name");
    const std::string pin = r.param("system_pin");
    if (name.empty()) return Response::badRequest("A profile needs a name");
    if (!allDigits(pin)) return Response::badRequest("A PIN is made of digits");
    // Source of the parental PIN and surname the new profile inherits; the system PIN comes from
    // the form.
    const auto main = catalogue.profile(r.session->profileId);
    std::string nickname = name;
    std::transform(nickname.begin(), nickname.end(), nickname.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The household member ties the new profile to this subscriber. The nickname is the name in
    // lower case, "Anna" giving "anna".
    json record = {{"_household", r.session->householdId},
                   {"_systemPin", pin},
                   {"_parentalPin", main ? main->value("_parentalPin", "") : std::string()},
                   {"idRegion", r.session->regionId},
                   {"language", r.hasParam("language") ? r.param("language") : std::string("en")},
                   {"name", name},
                   {"surname", main ? main->value("surname", "") : std::string()},
                   {"nickname", nickname},
                   {"email", nullptr},
                   {"address", ""},
                   {"birthDate", nullptr},
                   {"gender", ""},
                   {"phoneNum", nullptr},
                   {"pMessage", ""},
                   {"tvRecommend", true},
                   {"vodRecommend", true},
                   {"isDefault", false},
                   {"ageRating", 0},
                   {"avatarResourceLink", ""},
                   {"idAvatar", nullptr},
                   {"autoSub", false},
                   {"autoAudio", false},
                   {"autoReminderTime", 5},
                   {"autoLoginDevices", json::array()}};
    return Response::json(Catalogue::publicView(catalogue.addProfile(std::move(record)), r.server), 201);
  });

  sim.addEndpoint("DELETE", "PROFILES_URL", "/{profileId}", [&catalogue](const Request& r) {
    const auto profile = profileOfSession(catalogue, r, "profileId");
    if (!profile) return profileNotFound("No profile " + r.pathParams.at("profileId") + " for this subscriber");
    // Holds for the main profile's own request too, so the household keeps the profile that may
    // add and delete others.
    if (profile->value("isDefault", false)) return forbidden("The main profile cannot be deleted");
    if (!isMainProfile(catalogue, r.session->profileId)) return forbidden("Only the main profile may delete profiles");
    catalogue.removeProfile((*profile)["idProfile"].get<long long>());
    return Response::empty(204);
  });

  // Whether a PIN is the profile's system or parental PIN; signed with that
  // profile's own token.
  sim.addEndpoint("GET", "VALIDATE_ACCESS_URL", "", [&catalogue](const Request& r) {
    const auto profile = profileOfSession(catalogue, r, "userId");
    if (!profile) return profileNotFound("No profile " + r.pathParams.at("userId") + " for this subscriber");
    if ((*profile)["idProfile"].get<long long>() != r.session->profileId) {
      return forbidden("PINs are validated with the profile's own token");
    }
    const std::string type = r.param("pin_type");
    if (type != "system" && type != "parental") return Response::badRequest("pin_type must be system or parental");
    const std::string stored = profile->value(type == "system" ? "_systemPin" : "_parentalPin", "");
    const std::string pin = r.param("pin");
    // The empty test matters when no PIN is stored: the stored value then reads as "", and an
    // empty pin would match it.
    if (pin.empty() || pin != stored) {
      return Response::error(400, ErrorCode::InvalidPin, "Invalid PIN", "The " + type + " PIN does not match");
    }
    return Response::json({{"state", "success"}});
  });

  sim.addEndpoint("GET", "AVATARS_URL", "", [&catalogue](const Request& r) {
    return Response::json(Catalogue::publicView(catalogue.avatars(), r.server));
  });

  sim.addEndpoint("GET", "USER_PARENTAL_HIDDEN_CHANNELS_URL", "/{profileId}", [&catalogue](const Request& r) {
    const auto profile = profileOfSession(catalogue, r, "profileId");
    if (!profile) return profileNotFound("No profile " + r.pathParams.at("profileId") + " for this subscriber");
    const auto it = profile->find("_parentalHiddenChannels");
    // A profile whose list was never saved has no such member and answers an empty list.
    return Response::json({{"list", it != profile->end() ? *it : json::array()}});
  });

  // The form field `list`: channel ids joined with ","; "" hides none.
  sim.addEndpoint("POST", "USER_PARENTAL_HIDDEN_CHANNELS_URL", "/{profileId}", [&catalogue](const Request& r) {
    const auto profile = profileOfSession(catalogue, r, "profileId");
    if (!profile) return profileNotFound("No profile " + r.pathParams.at("profileId") + " for this subscriber");
    if (!r.hasParam("list")) return Response::badRequest("The form needs a list");
    json ids = json::array();
    const std::string list = r.param("list");
    size_t start = 0;
    // For "12,7" start goes 0, 3, 5 and the loop ends past the size of 4. The <= lets a trailing
    // comma through as an empty id, so "12," is refused.
    while (!list.empty() && start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      const std::string id = list.substr(start, end - start);
      // At most 12 digits, which stoll can hold.
      if (!allDigits(id) || id.size() > 12) return Response::badRequest("Not a channel id: \"" + id + "\"");
      ids.push_back(std::stoll(id));
      start = end + 1;
    }
    // Replaces the former list as a whole, once every id has been read; a bad id has returned
    // before this and left the old list in place.
    catalogue.updateProfile((*profile)["idProfile"].get<long long>(),
                            [&](json& stored) { stored["_parentalHiddenChannels"] = ids; });
    return Response::empty(204);
  });
}

}  // namespace lumidor::sim
