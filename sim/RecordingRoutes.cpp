// Recordings, series recordings, quota, reminders and bookmarks of the
// signed-in profile. Changes are kept in the recording catalogue, so a later
// read shows them; each profile sees only its own.
#include "sim/Middleware.h"
#include "sim/RecordingCatalogue.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace lumidor::sim {
namespace {

using nlohmann::json;

// Which catalogue each middleware serves. A middleware registers in its
// constructor, so a new one made at a dead one's address replaces the entry.
std::mutex recordingsRegistryMutex;
// Callers must hold recordingsRegistryMutex while they use the returned map. The map is allocated
// once and never freed, so it stays usable even while other static objects are being destroyed at
// exit. It holds weak pointers, so an entry does not keep its catalogue alive.
std::map<const Middleware*, std::weak_ptr<RecordingCatalogue>>& recordingsRegistry() {
  static auto* map = new std::map<const Middleware*, std::weak_ptr<RecordingCatalogue>>();
  return *map;
}

Response missing(const char* name) {
  return Response::error(400, ErrorCode::BadRequest, "Bad request", std::string("Parameter ") + name + " is missing");
}

// Keeps "not sent" (nullopt) apart from a value that was sent, which a plain r.param() call would
// not make explicit to the catalogue.
std::optional<std::string> optionalParam(const Request& r, const char* name) {
  if (!r.hasParam(name)) return std::nullopt;
  return r.param(name);
}

// Never fails and never goes below 1: "0" and "-3" are raised to 1, while "abc" or a number too
// large for int makes stoi throw and also ends as 1. stoi stops at the first character that is no
// digit, so "2x" counts as page 2. There is no upper limit here.
int pageOfRequest(const Request& r) {
  const std::string page = r.param("page");
  if (page.empty()) return 1;
  try {
    return std::max(1, std::stoi(page));
  } catch (...) {
    return 1;
  }
}

// The fallback stands in for an absent or unreadable size only. With a fallback of 5, "abc" gives
// 5, but "0" is a readable number and is raised to 1.
int pageSizeOf(const Request& r, int fallback) {
  const std::string size = r.param("page_size");
  if (size.empty()) return fallback;
  try {
    return std::max(1, std::stoi(size));
  } catch (...) {
    return fallback;
  }
}

std::string pathOf(const Request& r) { return r.server + r.path; }

}  // namespace

// Uses only the address of `sim` as the key. The result is nullptr both when nothing is registered
// and when the registered catalogue has already been destroyed; otherwise the caller shares
// ownership, so the catalogue lives at least as long as the returned pointer.
std::shared_ptr<RecordingCatalogue> recordingCatalogueOf(const Middleware& sim) {
  std::lock_guard lock(recordingsRegistryMutex);
  auto it = recordingsRegistry().find(&sim);
  return it == recordingsRegistry().end() ? nullptr : it->second.lock();
}

// Each handler captures the shared pointer by value, so the endpoints together own the catalogue
// and the registry merely observes it. The handlers take the profile from r.session, so a session
// must be set before they run.
void installRecordingRoutes(Middleware& sim) {
  auto catalogue = std::make_shared<RecordingCatalogue>();
  {
    // The lock covers just the registry write and is released before the endpoints are added.
    std::lock_guard lock(recordingsRegistryMutex);
    recordingsRegistry()[&sim] = catalogue;
  }

  // --- recordings ----------------------------------------------------------

  // One recording (?recording_id=), a programme's time-shift recordings
  // (?channel_id=&program_id=) or the user's recordings by page (?page=).
  sim.addEndpoint("GET", "PROGRAM_RECORDING_URL", "", [catalogue](const Request& r) {
    const int profile = r.session->profileId;
    // Tested first, so recording_id wins if the channel or programme parameters are sent as well.
    if (r.hasParam("recording_id")) {
      json list = json::array();
      // An id the catalogue does not find for this profile gives an empty list, not an error.
      if (auto recording = catalogue->recording(profile, r.param("recording_id"))) list.push_back(*recording);
      return Response::json(Catalogue::publicView(json{{"list", list}, {"nextPageLink", "null"}}, r.server));
    }
    // Either parameter alone selects this branch. If the other is missing or not numeric, the
    // conversion throws and the answer is a 400 instead of the paged list below.
    if (r.hasParam("channel_id") || r.hasParam("program_id")) {
      try {
        const json list = catalogue->timeshiftRecordings(std::stoll(r.param("channel_id")),
                                                         std::stoll(r.param("program_id")));
        return Response::json(Catalogue::publicView(json{{"list", list}, {"nextPageLink", "null"}}, r.server));
      } catch (...) {
        return Response::error(400, ErrorCode::BadRequest, "Bad request", "channel_id and program_id must be numbers");
      }
    }
    return Response::json(pageOf(catalogue->recordings(profile), pageOfRequest(r),
                                 pageSizeOf(r, RecordingCatalogue::kRecordingsPageSize), pathOf(r)));
  });

  // Starts a programme ("EPG" with program_id) or instant ("IN" with
  // channel_id) recording.
  sim.addEndpoint("POST", "PROGRAM_RECORDING_URL", "", [catalogue](const Request& r) {
    if (!r.hasParam("device_uid")) return missing("device_uid");
    if (!r.hasParam("recording_type")) return missing("recording_type");
    const std::string type = r.param("recording_type");
    // Every type other than "IN" needs program_id, even an unknown one; the type itself is not
    // checked here but handed to startRecording, whose response is sent as it is.
    const char* idName = type == "IN" ? "channel_id" : "program_id";
    if (!r.hasParam(idName)) return missing(idName);
    return catalogue->startRecording(r.session->profileId, type, r.param(idName));
  });

  sim.addEndpoint("PUT", "STOP_RECORDING_URL", "", [catalogue](const Request& r) {
    if (!r.hasParam("device_uid")) return missing("device_uid");
    // The name must match the placeholder in the route's URL exactly, since at() throws for a key
    // that is not there.
    return catalogue->stopRecording(r.session->profileId, r.pathParams.at("recordingId"));
  });

  sim.addEndpoint("DELETE", "DELETE_RECORDING_URL", "", [catalogue](const Request& r) {
    if (!r.hasParam("device_uid")) return missing("device_uid");
    return catalogue->deleteRecording(r.session->profileId, r.pathParams.at("recordingId"));
  });

  sim.addEndpoint("GET", "QUOTA_URL", "",
                  [catalogue](const Request& r) { return Response::json(catalogue->quota(r.session->profileId)); });

  // --- series recordings ------------------------------------------------------

  sim.addEndpoint("GET", "SERIES_RECORDINGS_URL", "", [catalogue](const Request& r) {
    std::optional<std::string> uid = optionalParam(r, "series_uid");
    // Stays empty unless channel_id was sent. The catalogue filters only when both values are
    // present, so series_uid alone still lists all the profile's series.
    std::optional<long long> channel;
    if (r.hasParam("channel_id")) {
      try {
        channel = std::stoll(r.param("channel_id"));
      } catch (...) {
        return Response::error(400, ErrorCode::BadRequest, "Bad request", "channel_id must be a number");
      }
    }
    return Response::json(pageOf(catalogue->series(r.session->profileId, uid, channel), pageOfRequest(r),
                                 pageSizeOf(r, RecordingCatalogue::kSeriesPageSize), pathOf(r)));
  });

  sim.addEndpoint("POST", "SERIES_RECORDINGS_URL", "", [catalogue](const Request& r) {
    // The order of the names decides which one is reported when several are missing. device_uid
    // must be present, but its value is not used, here or in the other changing routes.
    for (const char* name : {"device_uid", "program_id", "channel_id"}) {
      if (!r.hasParam(name)) return missing(name);
    }
    return catalogue->startSeries(r.session->profileId, r.param("program_id"), r.param("channel_id"));
  });

  sim.addEndpoint("DELETE", "SERIES_RECORDINGS_URL", "", [catalogue](const Request& r) {
    for (const char* name : {"series_uid", "channel_id", "device_uid"}) {
      if (!r.hasParam(name)) return missing(name);
    }
    return catalogue->deleteSeries(r.session->profileId, r.param("series_uid"), r.param("channel_id"));
  });

  sim.addEndpoint("POST", "ADOPT_SERIES_EPISODE_RECORDING_URL", "", [catalogue](const Request& r) {
    for (const char* name : {"device_uid", "recording_id"}) {
      if (!r.hasParam(name)) return missing(name);
    }
    return catalogue->adoptEpisode(r.session->profileId, r.param("recording_id"));
  });

  // --- reminders ------------------------------------------------------------

  sim.addEndpoint("GET", "REMINDERS_URL", "",
                  [catalogue](const Request& r) { return Response::json(catalogue->reminders(r.session->profileId)); });

  sim.addEndpoint("POST", "REMINDERS_PROGRAM_URL", "", [catalogue](const Request& r) {
    for (const char* name : {"device_uid", "reminder_offset", "reminder_type"}) {
      if (!r.hasParam(name)) return missing(name);
    }
    // The comparison is exact and comes after the presence check, so an absent type is reported as
    // missing and a different one as wrong.
    if (r.param("reminder_type") != "normal") {
      return Response::error(400, ErrorCode::BadRequest, "Bad request", "reminder_type must be normal");
    }
    return catalogue->setReminder(r.session->profileId, r.pathParams.at("programId"), r.param("reminder_offset"));
  });

  sim.addEndpoint("DELETE", "REMINDERS_PROGRAM_URL", "", [catalogue](const Request& r) {
    if (!r.hasParam("device_uid")) return missing("device_uid");
    return catalogue->deleteReminder(r.session->profileId, r.pathParams.at("programId"));
  });

  // --- bookmarks ------------------------------------------------------------

  sim.addEndpoint("GET", "MOVIE_BOOKMARKS_URL", "", [catalogue](const Request& r) {
    return Response::json(pageOf(catalogue->bookmarks(r.session->profileId), pageOfRequest(r),
                                 pageSizeOf(r, RecordingCatalogue::kBookmarksPageSize), pathOf(r)));
  });

  // The suffix adds two path segments to the URL that the GET route uses bare; they arrive as
  // pathParams under the names in braces.
  sim.addEndpoint("POST", "MOVIE_BOOKMARKS_URL", "/{contentUid}/{offset}", [catalogue](const Request& r) {
    for (const char* name : {"device_uid", "bookmark_type"}) {
      if (!r.hasParam(name)) return missing(name);
    }
    // The offset and type go on as text, exactly as sent. The languages are optional, so an absent
    // one is passed as nullopt instead of being refused.
    return catalogue->setBookmark(r.session->profileId, r.pathParams.at("contentUid"), r.pathParams.at("offset"),
                                  r.param("bookmark_type"), optionalParam(r, "subtitle_language"),
                                  optionalParam(r, "audio_language"));
  });

  sim.addEndpoint("DELETE", "MOVIE_BOOKMARKS_URL", "/{contentUid}/{offset}", [catalogue](const Request& r) {
    for (const char* name : {"device_uid", "bookmark_type"}) {
      if (!r.hasParam(name)) return missing(name);
    }
    // The type is passed on without changing its case, which matters because deleteBookmark takes
    // "AUTO" or "MANUAL" where setBookmark takes the lower-case words.
    return catalogue->deleteBookmark(r.session->profileId, r.pathParams.at("contentUid"), r.pathParams.at("offset"),
                                     r.param("bookmark_type"));
  });
}

}  // namespace lumidor::sim
