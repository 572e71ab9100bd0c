/*
 * Asks YouTube's search for videos and turns the answer into items or an error. search takes its
 * address from requestAddress, sends it through Networking and checks the answer in steps:
 * transport and status, then the JSON, then its list. Each outcome leaves through the one
 * `deliver` closure, which puts the completion on the main queue, so a new exit must call it
 * exactly once too.
 */
#include "films/KLYoutubeSearch.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLRequestURL.h"
#include "pavkit/NSString+Pavkit.h"
#include "core/Networking.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/JSON.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URL.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Error;
using platform::base::ErrorPtr;
using platform::base::SystemLog::write;

namespace {

constexpr const char* kErrorText = "Could not query YouTube.";

ErrorPtr searchError(long code) { return Error::make("kol", code, std::string(kErrorText)); }

// The query's trailing white space and line breaks: what the trim of the
// whole address took before the query was encoded.
std::string withoutTrailingSpace(const std::string& query) {
  // Only the end is cut: "  blue sky " trims to 8 characters found at position 2, so the first 10
  // are kept, leading spaces included.
  const std::string trimmed = pavkit::string::trim(query);
  if (trimmed.empty()) return {};
  const auto start = query.find(trimmed);
  return query.substr(0, start + trimmed.size());
}

}  // namespace

KLYoutubeSearch::KLYoutubeSearch()
    : baseUrl_(KLConfigurationManager::sharedInstance().YOUTUBE_API_ADDRESS() + "/youtube/v3/search"),
      apiKey_(KLConfigurationManager::sharedInstance().YOUTUBE_API_KEY()) {}

KLYoutubeSearch::KLYoutubeSearch(std::string query) : KLYoutubeSearch() { query_ = std::move(query); }

std::string KLYoutubeSearch::requestAddress() const {
  // Key and query are encoded one by one before joining, so the separators between parameters stay
  // intact. The outer trim cannot see a space that is already encoded, which is why the query
  // loses its trailing ones first.
  return pavkit::string::trim(baseUrl_ + "?key=" + KLRequestURL::queryValue(Any(apiKey_)) +
                              "&type=video&part=id,snippet&q=" +
                              KLRequestURL::queryValue(Any(withoutTrailingSpace(query_))));
}

void KLYoutubeSearch::search(Completion completion) const {
  // Every answer goes to the main queue, also the one made here at once.
  auto deliver = [completion = std::move(completion)](std::optional<Items> items, ErrorPtr error) {
    // Mutable so that the items and the error can be moved into the completion; an empty
    // completion is skipped.
    platform::dispatch::main()->async([completion, items = std::move(items), error = std::move(error)]() mutable {
      if (completion) completion(std::move(items), std::move(error));
    });
  };
  const std::string address = requestAddress();
  auto url = platform::net::URL::parse(address);
  if (!url) {
    write("Could not generate url from: [" + address + "]");
    deliver(std::nullopt, searchError(-1));
    return;
  }
  // The query and `deliver` are captured by value and `this` is not, so the handler does not
  // depend on the search object's life.
  Networking().get(*url, [query = query_, deliver](std::optional<platform::net::Data> data,
                                                   platform::net::HTTPURLResponsePtr response, ErrorPtr error) {
    // A 200 that comes with an error counts as a failure and falls through to the last delivery.
    if (response && response->statusCode() == 200 && !error) {
      // A view onto the answer's bytes, not a copy. Missing data becomes empty text and is left to
      // the parser to judge.
      const std::string_view text = data ? std::string_view(reinterpret_cast<const char*>(data->data()), data->size())
                                         : std::string_view();
      ErrorPtr parseError;
      platform::foundation::JSONReadingOptions options;
      // A bare value such as 42 then parses, and is turned down below for having no list rather
      // than as a parse failure.
      options.allowFragments = true;
      auto parsed = platform::foundation::JSONSerialization::parse(text, &parseError, options);
      if (!parsed) {
        write("Failed to parse response Data. Error: " + (parseError ? parseError->localizedDescription() : std::string()));
        deliver(std::nullopt, parseError ? parseError : searchError(-1));
        return;
      }
      const auto* object = parsed->getDictionary();
      const Any* items = object ? object->find("items") : nullptr;
      if (!items || !items->getArray()) {
        // An answer without its list is not an empty search.
        write("Failed to get youtube search results for query: " + query + " Error: no items list");
        deliver(std::nullopt, searchError(-1));
        return;
      }
      // An empty list is a success: no items and a null error.
      deliver(KLYoutubeResultItem::itemsFromList(*items->getArray()), nullptr);
      return;
    }
    write("Failed to get youtube search results for query: " + query +
          " Error: " + (error ? error->localizedDescription() : std::string("unknown")));
    // A refusal of the site is an error too, never an empty answer.
    deliver(std::nullopt, error ? error : searchError(response ? response->statusCode() : -1));
  });
}

}  // namespace lumidor
