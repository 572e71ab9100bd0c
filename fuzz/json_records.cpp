// JSON answers of the middleware into records. The first byte picks the
// kind of answer (its low six bits, so seed files can start with a letter:
// 'A' channels, 'I' guide, ...), the rest is the body as it arrives: it is
// read as the request layer reads it (KLNetworking::parseJsonData) and
// handed to that kind's record builder, as the request classes do after a
// request. The newer road's records read the body with their own JSON view.
//
// Beyond "no crash": a profile record that maps is archived, unarchived and
// archived again with the same bytes, as the profile store keeps it; a
// body that reads is written and read again as the same value, as the app
// writes what it read (caches, archives, theme.plist) with the same layer;
// and the newer road's own JSON reader accepts exactly what the platform's
// reader accepts and reads the same values from it.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "core/KLConfigurationManager.h"
#include "middleware/responses/KLActiveSubscriptionsResponse.h"
#include "middleware/responses/KLAdoptUserSeriesEpisodeResponse.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/responses/KLBookmarksResponse.h"
#include "middleware/responses/KLChannelCategoriesResponse.h"
#include "middleware/responses/KLChannelTimeshiftResponse.h"
#include "middleware/responses/KLChannelsResponse.h"
#include "middleware/responses/KLConfigurationResponse.h"
#include "middleware/responses/KLContentInfoResponse.h"
#include "middleware/responses/KLContentMediaResponse.h"
#include "middleware/responses/KLDeleteMovieFavoriteResponse.h"
#include "middleware/responses/KLDeleteUserBookmarkResponse.h"
#include "middleware/responses/KLDeleteUserRecordingResponse.h"
#include "middleware/responses/KLDeleteUserReminderResponse.h"
#include "middleware/responses/KLDeleteUserSeriesRecordingResponse.h"
#include "middleware/responses/KLDeviceUpdateResponse.h"
#include "middleware/responses/KLDevicesResponse.h"
#include "middleware/responses/GuideDayReader.h"
#include "middleware/responses/KLEpgResponse.h"
#include "middleware/responses/KLFavoriteProductsResponse.h"
#include "middleware/responses/KLFlingResponse.h"
#include "middleware/responses/KLMediaResourceSignatureResponse.h"
#include "middleware/responses/KLMessagingClientModesResponse.h"
#include "middleware/responses/KLMosaicChannelsResponse.h"
#include "middleware/responses/KLMovieResponse.h"
#include "middleware/responses/KLMoviesResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/responses/KLPinValidationResponse.h"
#include "middleware/records/KLProgram.h"
#include "middleware/responses/KLPurchasedProductsResponse.h"
#include "middleware/responses/KLSearchResponse.h"
#include "middleware/responses/KLSetFavoriteMovieResponse.h"
#include "middleware/responses/KLSetUserBookmarkResponse.h"
#include "middleware/responses/KLSetUserReminderResponse.h"
#include "middleware/responses/KLStartUserRecordingResponse.h"
#include "middleware/responses/KLStartUserSeriesRecordingResponse.h"
#include "middleware/responses/KLStopUserRecordingResponse.h"
#include "middleware/responses/KLStoreCategoriesResponse.h"
#include "middleware/responses/KLStoreProductsResponse.h"
#include "middleware/responses/KLSubscriptionsResponse.h"
#include "middleware/responses/KLSystemProductRecommendationsResponse.h"
#include "middleware/responses/KLTimeshiftInfoRecordingResponse.h"
#include "middleware/records/KLUser.h"
#include "middleware/responses/KLUserAddNewResponse.h"
#include "middleware/responses/KLUserAvatarsResponse.h"
#include "middleware/responses/KLUserChannelsResponse.h"
#include "middleware/responses/KLUserDeleteResponse.h"
#include "middleware/responses/KLUserFavouriteContentResponse.h"
#include "middleware/responses/KLUserParentalHiddenChannelsResponse.h"
#include "middleware/responses/KLUserRecordingsQuotaResponse.h"
#include "middleware/responses/KLUserRecordingsResponse.h"
#include "middleware/responses/KLUserRemindersResponse.h"
#include "middleware/responses/KLUserResponse.h"
#include "middleware/responses/KLUserSaveInfoResponse.h"
#include "middleware/responses/KLUserSeriesRecordingsResponse.h"
#include "middleware/signin/KLUsersPersistedData.h"
#include "middleware/responses/KLUsersResponse.h"
#include "pipeline/Ad.h"
#include "pipeline/AdBlock.h"
#include "pipeline/ChannelCategory.h"
#include "pipeline/ChannelChange.h"
#include "pipeline/ChannelResponseData.h"
#include "pipeline/ContentInfo.h"
#include "pipeline/ContentMedia.h"
#include "core/JSON.h"
#include "pipeline/Parsable.h"
#include "pipeline/Product.h"
#include "pipeline/Promotion.h"
#include "pipeline/Subscription.h"
#include "platform/base/Date.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/KeyedArchive.h"

namespace {

using namespace lumidor;
using platform::base::Any;
using platform::base::ErrorPtr;
using Data = platform::net::Data;

// The body as the request layer reads it into `request`.
template <class Request>
Any read(const Data& body, Request& request) {
  return KLNetworking::parseJsonData(body, request);
}

// A profile record survives the profile store's archive unchanged.
void checkArchive(const Any& value) {
  auto user = value.getObject<KLUser>();
  if (!user) return;
  const auto first = platform::foundation::KeyedArchiver::archivedDataWithRootObject(*user);
  if (!first) return;
  const auto back = platform::foundation::unarchiveData<KLUser>(*first);
  LUMIDOR_FUZZ_CHECK(back != nullptr, std::string(first->begin(), first->end()));
  const auto second = platform::foundation::KeyedArchiver::archivedDataWithRootObject(*back);
  LUMIDOR_FUZZ_CHECK(second && *second == *first, std::string(first->begin(), first->end()));
}

KLOAuthTokenPtr token() { return std::make_shared<KLOAuthToken>("fuzz-key", "fuzz-secret"); }

// What reads is written and reads back the same.
void checkRoundTrip(std::string_view body) {
  using platform::foundation::JSONSerialization;
  const auto value = JSONSerialization::parse(body);
  if (!value) return;
  ErrorPtr error;
  const std::string written = JSONSerialization::write(*value, false, &error);
  if (error) return;  // a value with no JSON form (an overflowing number) is refused, not changed
  const auto back = JSONSerialization::parse(written);
  LUMIDOR_FUZZ_CHECK(back && *back == *value, "written: " + written);
}

// The newer road's view holds what the platform's reader read.
bool sameValue(const JSON& ours, const nlohmann::json& theirs, int depth) {
  if (depth > 64) return true;  // deep enough to have seen every kind of step
  switch (ours.type()) {
    case JSON::Type::null: return theirs.is_null();
    case JSON::Type::boolean: return theirs.is_boolean() && ours.boolean() == theirs.get<bool>();
    case JSON::Type::string: return theirs.is_string() && ours.string() == theirs.get<std::string>();
    case JSON::Type::number: {
      if (!theirs.is_number()) return false;
      if (theirs.is_number_integer() && !theirs.is_number_unsigned()) return ours.int64() == theirs.get<std::int64_t>();
      const double a = *ours.number(), b = theirs.get<double>();
      return a == b || (std::isnan(a) && std::isnan(b));
    }
    case JSON::Type::array: {
      if (!theirs.is_array()) return false;
      const auto elements = ours.arrayValue();
      if (elements.size() != theirs.size()) return false;
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!sameValue(elements[i], theirs[i], depth + 1)) return false;
      }
      return true;
    }
    case JSON::Type::object:
      if (!theirs.is_object()) return false;
      for (const auto& [key, value] : theirs.items()) {
        if (!ours.has(key) || !sameValue(ours[key], value, depth + 1)) return false;
      }
      return true;
  }
  return false;
}

void checkNewerRoadView(std::string_view body) {
  const auto ours = JSON::parse(body);
  // The platform's reader takes a zero byte for the end of the input, so
  // "true\0anything" reads there; ours refuses every zero byte.
  if (body.find('\0') != std::string_view::npos) {
    LUMIDOR_FUZZ_CHECK(!ours, std::string(body));
    return;
  }
  const auto theirs = nlohmann::json::parse(body, nullptr, false);
  LUMIDOR_FUZZ_CHECK(ours.has_value() == !theirs.is_discarded(), std::string(body));
  if (!ours) return;
  LUMIDOR_FUZZ_CHECK(sameValue(*ours, theirs, 0), std::string(body));
  const std::string written = ours->rawString();
  const auto back = JSON::parse(written);
  LUMIDOR_FUZZ_CHECK(back && back->rawString() == written, written);
}

// The newer road's records: the next byte picks the record type.
void pipelineRecords(std::uint8_t which, const Data& body) {
  switch (which % 12) {
    case 0: ParsableRecord<Ad>::mapResponse(body); break;
    case 1: ParsableRecord<AdBlock>::mapResponse(body); break;
    case 2: ParsableRecord<ChannelCategory>::mapResponse(body); break;
    case 3: ParsableRecord<ChannelChange>::mapResponse(body); break;
    case 4: ParsableRecord<ChannelResponseData>::mapResponse(body); break;
    case 5: ParsableRecord<ContentInfo>::mapResponse(body); break;
    case 6: ParsableRecord<ContentMedia>::mapResponse(body); break;
    case 7: ParsableRecord<Product>::mapResponse(body); break;
    case 8: ParsableRecord<Promotion>::mapResponse(body); break;
    case 9: ParsableRecord<Subscription>::mapResponse(body); break;
    case 10: IntMapper::mapResponse(body); break;
    default: StringMapper::mapResponse(body); break;
  }
}

using Kind = std::function<void(const Data& body)>;

// The kinds in a fixed order: seed files name theirs by the first byte, so
// new kinds go at the end.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> table = {
      // '@' messaging modes
      [](const Data& b) { KLMessagingClientModesResponse r; r.processResponse(read(b, r)); },
      // 'A' channels page
      [](const Data& b) { KLChannelsResponse r; bool more = false; r.processPage(read(b, r), &more); },
      // 'B' channel categories
      [](const Data& b) { KLChannelCategoriesResponse r; r.processCategories(read(b, r)); },
      // 'C' the profile's channel categories
      [](const Data& b) { KLUserChannelCategoriesResponse r; r.processCategories(read(b, r)); },
      // 'D' saving a category's order
      [](const Data& b) {
        KLSaveUserChannelCategoryWithSortedChannelsResponse r(Any(std::int64_t{1}), {});
        r.processSave(read(b, r));
      },
      // 'E' the profile's channels page
      [](const Data& b) { KLUserChannelsResponse r; bool more = false; r.processPage(read(b, r), &more); },
      // 'F' time-shift page
      [](const Data& b) { KLChannelTimeshiftResponse r; bool more = false; r.processPage(read(b, r), &more); },
      // 'G' mosaics
      [](const Data& b) { KLMosaicChannelsResponse r; r.processMosaics(read(b, r)); },
      // 'H' most watched channels
      [](const Data& b) { KLUserChannelsTopWatchedResponse r; r.processResponse(read(b, r)); },
      // 'I' a channel's day of programmes; then the same bytes as the whole
      // day of every channel, twice: the second request is answered with
      // what the first made of them, which must be the same guide.
      [](const Data& b) {
        const auto date = platform::base::Date::fromTimeIntervalSince1970(1614902400.0);
        KLEpgResponse r(date, Any(std::int64_t{101}));
        r.processPrograms(read(b, r));
        std::size_t firstCount = 0;
        bool firstValid = false;
        for (int pass = 0; pass < 2; ++pass) {
          KLEpgResponse day(date, Any());
          auto unchanged = day.answerForUnchangedBody(b);
          const auto programs = day.processPrograms(unchanged ? *unchanged : read(b, day));
          if (pass == 0) {
            firstCount = programs.size();
            firstValid = day.lastResponsePassed();
          } else if (programs.size() != firstCount || day.lastResponsePassed() != firstValid) {
            __builtin_trap();
          }
        }
        auto same = [](const KLProgram& m, const KLProgram& t) {
          return m.id() == t.id() && m.id().isDouble() == t.id().isDouble() && m.channelId() == t.channelId() &&
                 m.title() == t.title() && m.programDescription() == t.programDescription() &&
                 m.duration() == t.duration() && m.startDate() == t.startDate() && m.coverUrl() == t.coverUrl() &&
                 m.genres() == t.genres() && m.ageRating() == t.ageRating() && m.seriesUid() == t.seriesUid() &&
                 m.barred() == t.barred() && m.isRecordable() == t.isRecordable();
        };
        // A list read in parts side by side is the list one pass reads, or
        // nothing where one pass reads nothing. Parts are asked of a few
        // bytes, so that small inputs take that road.
        const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
        const auto onePass = readGuideDay(text);
        const auto inParts = readGuideDay(text, 8);
        if (onePass.has_value() != inParts.has_value()) __builtin_trap();
        if (onePass) {
          if (onePass->size() != inParts->size()) __builtin_trap();
          for (std::size_t i = 0; i < onePass->size(); ++i) {
            if (!same(*(*onePass)[i], *(*inParts)[i])) __builtin_trap();
          }
        }
        // A day read straight from its bytes is the day the general reader makes.
        KLEpgResponse straight(date, Any());
        if (auto fast = straight.answerReadFromBody(b)) {
          KLEpgResponse general(date, Any());
          const auto mine = straight.processPrograms(*fast);
          const auto theirs = general.processPrograms(read(b, general));
          if (mine.size() != theirs.size() || !general.lastResponsePassed()) __builtin_trap();
          for (std::size_t i = 0; i < mine.size(); ++i) {
            if (!same(*mine[i], *theirs[i])) __builtin_trap();
          }
        }
      },
      // 'J' one programme
      [](const Data& b) { KLProgramResponse r(Any(std::int64_t{1})); r.processProgram(read(b, r)); },
      // 'K' TV recommendations
      [](const Data& b) { KLTVRecomendationsResponse r; r.processRecommendations(read(b, r)); },
      // 'L' recordings page
      [](const Data& b) { KLUserRecordingsResponse r; bool more = false; r.processResponse(read(b, r), &more); },
      // 'M' series recordings page
      [](const Data& b) { KLUserSeriesRecordingsResponse r; bool more = false; r.processResponse(read(b, r), &more); },
      // 'N' time-shift recordings page
      [](const Data& b) {
        KLTimeshiftInfoRecordingResponse r(Any(std::int64_t{101}), Any(std::int64_t{1}));
        bool more = false;
        r.processResponse(read(b, r), &more);
      },
      // 'O' recordings quota
      [](const Data& b) { KLUserRecordingsQuotaResponse r; r.processResponse(read(b, r)); },
      // 'P' starting a recording
      [](const Data& b) {
        KLStartUserRecordingResponse r(1, Any(std::int64_t{1}));
        ErrorPtr e;
        r.processResponse(read(b, r), &e);
      },
      // 'Q' starting a series recording
      [](const Data& b) {
        KLStartUserSeriesRecordingResponse r(Any(std::int64_t{1}), Any(std::int64_t{101}));
        ErrorPtr e;
        r.processResponse(read(b, r), &e);
      },
      // 'R' stopping a recording
      [](const Data& b) { KLStopUserRecordingResponse r("1"); r.processResponse(read(b, r)); },
      // 'S' deleting a recording
      [](const Data& b) { KLDeleteUserRecordingResponse r("1"); ErrorPtr e; r.processResponse(read(b, r), &e); },
      // 'T' deleting a series recording
      [](const Data& b) {
        KLDeleteUserSeriesRecordingResponse r("s1", Any(std::int64_t{101}));
        ErrorPtr e;
        r.processResponse(read(b, r), &e);
      },
      // 'U' adopting a series episode
      [](const Data& b) { KLAdoptUserSeriesEpisodeResponse r("1"); ErrorPtr e; r.processResponse(read(b, r), &e); },
      // 'V' reminders
      [](const Data& b) { KLUserRemindersResponse r; r.processResponse(read(b, r)); },
      // 'W' setting a reminder
      [](const Data& b) {
        KLSetUserReminderResponse r(Any(std::int64_t{1}), Any(std::int64_t{5}));
        r.processResponse(read(b, r));
      },
      // 'X' deleting a reminder
      [](const Data& b) { KLDeleteUserReminderResponse r(Any(std::int64_t{1})); ErrorPtr e; r.processResponse(read(b, r), &e); },
      // 'Y' bookmarks page
      [](const Data& b) { KLBookmarksResponse r; bool more = false; r.processResponse(read(b, r), &more); },
      // 'Z' setting a bookmark
      [](const Data& b) {
        KLSetUserBookmarkResponse r("c1", 1, Any(std::int64_t{60}), "device", std::nullopt, std::nullopt);
        r.processResponse(read(b, r));
      },
      // '[' deleting a bookmark
      [](const Data& b) {
        KLDeleteUserBookmarkResponse r("c1", Any(std::int64_t{60}), 1, "device");
        r.processResponse(read(b, r));
      },
      // '\' films
      [](const Data& b) { KLMoviesResponse r; r.processResponse(read(b, r)); },
      // ']' one film
      [](const Data& b) { KLMovieResponse r; r.processMovie(read(b, r)); },
      // '^' content records
      [](const Data& b) { KLContentInfoResponse r(std::vector<std::string>{"1"}, {}); ErrorPtr e; r.processResponse(read(b, r), &e); },
      // '_' content media
      [](const Data& b) {
        auto r = KLContentMediaResponse::initWithContentInfoId("1");
        ErrorPtr e;
        r->processResponse(read(b, *r), &e);
      },
      // '`' search
      [](const Data& b) { KLSearchResponse r("news", "all", {"title"}); r.processSearchResponse(read(b, r)); },
      // 'a' marking a film favourite
      [](const Data& b) { KLSetFavoriteMovieResponse r(Any(std::int64_t{1})); ErrorPtr e; r.processResponse(read(b, r), &e); },
      // 'b' unmarking a favourite film
      [](const Data& b) { KLDeleteMovieFavoriteResponse r(Any(std::int64_t{1})); ErrorPtr e; r.processResponse(read(b, r), &e); },
      // 'c' favourite content
      [](const Data& b) { KLUserFavouriteContentResponse r; ErrorPtr e; r.processResponse(read(b, r), &e); },
      // 'd' store categories
      [](const Data& b) { KLStoreCategoriesResponse r; ErrorPtr e; r.processResponse(read(b, r), &e); },
      // 'e' store products page
      [](const Data& b) {
        KLStoreProductsResponse r;
        bool more = false;
        ErrorPtr e;
        r.processResponse(read(b, r), &more, &e);
      },
      // 'f' product recommendations
      [](const Data& b) { KLSystemProductRecommendationsResponse r; ErrorPtr e; r.processResponse(read(b, r), &e); },
      // 'g' subscriptions
      [](const Data& b) { KLSubscriptionsResponse r; r.processResponse(read(b, r)); },
      // 'h' active subscriptions
      [](const Data& b) { KLActiveSubscriptionsResponse r; r.processResponse(read(b, r)); },
      // 'i' purchased products
      [](const Data& b) {
        KLPurchasedProductsResponse r(nullptr);
        ErrorPtr e;
        r.processResponse(read(b, r), &e);
      },
      // 'j' favourite products
      [](const Data& b) {
        KLFavoriteProductsResponse r(Any(std::int64_t{1}), Any(std::int64_t{1001}), std::nullopt);
        r.processResponse(read(b, r));
      },
      // 'k' profiles
      [](const Data& b) {
        KLUsersResponse r;
        const Any users = r.processResponse(read(b, r));
        if (const auto* list = users.getArray()) {
          for (const Any& user : *list) checkArchive(user);
        }
      },
      // 'l' one profile
      [](const Data& b) {
        KLUserResponse r(Any(std::int64_t{1001}), Any(std::int64_t{1}), token());
        checkArchive(r.processResponse(read(b, r)));
      },
      // 'm' adding a profile
      [](const Data& b) { KLUserAddNewResponse r("Fuzz"); r.processResponse(read(b, r)); },
      // 'n' saving a profile's PIN
      [](const Data& b) { KLUserSaveInfoResponse r("1234", 1); r.processResponse(read(b, r)); },
      // 'o' deleting a profile
      [](const Data& b) { KLUserDeleteResponse r(Any(std::int64_t{1002})); r.processResponse(read(b, r)); },
      // 'p' avatars
      [](const Data& b) { KLUserAvatarsResponse r; r.processResponse(read(b, r)); },
      // 'q' PIN check
      [](const Data& b) { KLPinValidationResponse r("1234", "parental", "1001", token()); r.processResponse(read(b, r)); },
      // 'r' hidden channels, read and saved
      [](const Data& b) {
        KLUserParentalHiddenChannelsResponse get(Any(std::int64_t{1001}));
        get.processGetResponse(read(b, get));
        KLUserParentalHiddenChannelsResponse set(Any(std::int64_t{1001}), {});
        set.processSetResponse(read(b, set));
      },
      // 's' devices
      [](const Data& b) { KLDevicesResponse r; r.processResponse(read(b, r)); },
      // 't' renaming a device
      [](const Data& b) { KLDeviceUpdateResponse r(Any(std::int64_t{1}), "Fuzz"); r.processResponse(read(b, r)); },
      // 'u' the server configuration, applied as the start-up flow applies it
      [](const Data& b) {
        KLConfigurationResponse r;
        if (auto configuration = r.processConfiguration(read(b, r))) {
          KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(*configuration, true);
        }
      },
      // 'v' pushed messages, as the messaging client reads an array of them
      [](const Data& b) {
        KLMessagingClientModesResponse r;
        const Any answer = read(b, r);
        const platform::base::Array* messages = answer.getArray();
        if (!messages) return;
        for (const Any& message : *messages) {
          ErrorPtr e;
          if (auto decoded = KLBSMessage::initWithDictionary(message, &e)) decoded->description();
        }
      },
      // 'w' a cast command
      [](const Data& b) { KLFlingResponse r("play", {"1"}, "device"); r.processFlingResponse(read(b, r)); },
      // 'x' a signed media address
      [](const Data& b) { KLMediaResourceSignatureResponse r(nullptr); r.processResponse(read(b, r)); },
  };
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumidor::fuzz::setUpOnce();
  KLUsersPersistedData::registerArchiveClass();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumidor::fuzz::Input input(data, size);
  const std::uint8_t selector = input.byte();
  const std::size_t kind = selector & 0x3F;
  if (kind < kinds().size()) {
    const std::string_view rest = input.rest();
    checkRoundTrip(rest);
    checkNewerRoadView(rest);
    kinds()[kind](Data(rest.begin(), rest.end()));
  } else {
    // 'y' and beyond: the newer road's records, the next byte picks which.
    const std::uint8_t which = input.byte();
    const std::string_view rest = input.rest();
    checkNewerRoadView(rest);
    pipelineRecords(which, Data(rest.begin(), rest.end()));
  }
  return 0;
}
