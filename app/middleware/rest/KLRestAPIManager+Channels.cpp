// The operations of KLRestAPIManager for channels, channel settings,
// categories, mosaics, most-watched channels and time-shift limits.
#include "middleware/responses/KLChannelCategoriesResponse.h"
#include "middleware/responses/KLChannelTimeshiftResponse.h"
#include "middleware/responses/KLChannelsResponse.h"
#include "middleware/responses/KLMosaicChannelsResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLUserChannelsResponse.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The stop rules every paged channel list shares.
KLPageLoopOptions pagedListOptions(long* httpStatus = nullptr) {
  // The status pointer is only carried along in the options, so the variable behind it has to
  // outlive the fetchPages call. A null pointer, the default, means the caller does not want the
  // status.
  KLPageLoopOptions options;
  options.stopOnRequestError = true;
  options.stopOnErrorAnswer = true;
  options.httpStatus = httpStatus;
  return options;
}

// An entry of a later page replaces one of an earlier page.
template <class Map>
void addEntries(Map& into, Map&& from) {
  // Page one {7: A} followed by page two {7: B, 8: C} ends as {7: B, 8: C}. Values are moved, so
  // the page's map must not be used afterwards; an lvalue passed as from would not compile, since
  // Map would be deduced in two different ways.
  for (auto& [key, value] : from) into[key] = std::move(value);
}

}  // namespace

// The response object doubles as the result: it comes back non-null even when no page arrived, and
// the caller reads the channels from it.
std::shared_ptr<KLChannelsResponse> KLRestAPIManager::requestChannels() {
  auto request = std::make_shared<KLChannelsResponse>();
  KLChannelInfoMap gathered;
  fetchPages(
      *request,
      [&](const Any& answer, bool* fetchNextPage) {
        auto page = request->processPage(answer, fetchNextPage);
        if (!page) return false;
        addEntries(gathered, std::move(*page));
        // The page number moves on here because this call passes nullptr where the other paged
        // lists hand over an advance callback. Doing both would skip pages; a page that fails to
        // parse returns before this line and leaves the number alone.
        request->setPageNumber(request->pageNumber() + 1);
        return true;
      },
      nullptr, pagedListOptions());
  // Pages gathered before the loop stopped are still handed over. With nothing gathered the setter
  // is not called, so the response keeps the channels value it was created with.
  if (!gathered.empty()) request->setChannels(std::move(gathered));
  return request;
}

// The lambdas capture the local request and map by reference, which holds only because fetchPages
// uses them before this method returns.
std::optional<KLUserChannelInfoMap> KLRestAPIManager::requestUserChannels(long* httpStatus) {
  KLUserChannelsResponse request;
  KLUserChannelInfoMap gathered;
  fetchPages(
      request,
      [&](const Any& answer, bool* fetchNextPage) {
        auto page = request.processPage(answer, fetchNextPage);
        if (!page) return false;
        addEntries(gathered, std::move(*page));
        return true;
      },
      [&] { request.increasePageCounter(); }, pagedListOptions(httpStatus));
  // An answered but empty list and a failed request both end as nullopt here; only the status
  // written through httpStatus can help the caller tell them apart.
  if (gathered.empty()) return std::nullopt;
  return gathered;
}

std::shared_ptr<KLChannelCategoriesResponse> KLRestAPIManager::requestChannelCategoriesList() {
  auto request = std::make_shared<KLChannelCategoriesResponse>();
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  // Without an answer the categories stay unset, but the response is still returned, so callers
  // test its content and not the pointer.
  if (!answer.isNull()) request->setCategories(request->processCategories(answer));
  return request;
}

// One unpaged request. Nullopt means no answer came; whatever the parser makes of an answer, even
// an empty map, is returned as a value, unlike in requestUserChannels.
std::optional<KLUserChannelCategoryInfoMap> KLRestAPIManager::requestUserChannelCategories(long* httpStatus) {
  KLUserChannelCategoriesResponse request;
  const Any answer = performRequest(request, httpStatus);
  if (answer.isNull()) return std::nullopt;
  return request.processCategories(answer);
}

std::optional<KLMosaicDataInfoMap> KLRestAPIManager::requestMosaicChannels(long* httpStatus) {
  KLMosaicChannelsResponse request;
  const Any answer = performRequest(request, httpStatus);
  if (answer.isNull()) return std::nullopt;
  return request.processMosaics(answer);
}

bool KLRestAPIManager::requestSaveUserChannelCategory(const Any& category,
                                                      const platform::base::Array& withSortedChannelIds) {
  if (!checkIfValidSession()) return false;
  KLSaveUserChannelCategoryWithSortedChannelsResponse request(category, withSortedChannelIds);
  // The answer goes to processSave even when it is null, so that parser also decides what a
  // request without an answer counts as.
  return request.processSave(KLNetworking::performRequestWithResponse(request));
}

Any KLRestAPIManager::requestUserChannelsTopWatchedList(long* httpStatus) {
  // Without a valid session nothing is sent and httpStatus is not written, so the caller should
  // initialise it before the call. The Null result is the same as for a request without an answer.
  if (!checkIfValidSession()) return Any();
  KLUserChannelsTopWatchedResponse request;
  const Any answer = performRequest(request, httpStatus);
  if (answer.isNull()) return Any();
  return request.processResponse(answer);
}

// Pages merge as in requestUserChannels, but no status is passed out: nullopt is all the caller
// learns when no limits were gathered.
std::optional<KLChannelTimeshiftInfoMap> KLRestAPIManager::requestChannelTimeshiftInfo() {
  KLChannelTimeshiftResponse request;
  KLChannelTimeshiftInfoMap gathered;
  fetchPages(
      request,
      [&](const Any& answer, bool* fetchNextPage) {
        auto page = request.processPage(answer, fetchNextPage);
        if (!page) return false;
        addEntries(gathered, std::move(*page));
        return true;
      },
      [&] { request.increasePageCounter(); }, pagedListOptions());
  if (gathered.empty()) return std::nullopt;
  return gathered;
}

}  // namespace lumidor
