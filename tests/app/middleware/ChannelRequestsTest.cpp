// The channel requests against the simulated middleware: paging and its
// ends, later pages winning, the keys of each answer map, the save form
// and the session guard, and the catalogue's real lists.
#include <gtest/gtest.h>

#include <string>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLLocalizationManager.h"
#include "middleware/responses/KLChannelCategoriesResponse.h"
#include "middleware/records/KLChannelCategoryInfo.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/responses/KLChannelsResponse.h"
#include "middleware/records/KLMosaicDataInfo.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUserChannelInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/CollectedBody.h"
#include "platform/net/CurlTransport.h"
#include "platform/net/URLError.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using testing::valueOf;
using platform::base::Any;
using sim::Fault;

// Wraps a JSON text as a complete 200 answer. Queued answers are served in the order they were
// added, one to a request unless marked everyTime(), so a test scripts page 1, page 2 and so on by
// adding them in turn.
Fault page(const std::string& body) { return Fault::withStatus(200, body, "application/json"); }

class ChannelRequestsTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    // Signing in comes after the base set-up, so that the requests under test start with a profile
    // in place.
    signInProfile();
  }
  KLRestAPIManager& api() { return KLRestAPIManager::sharedInstance(); }
  // Lists the page parameter of the recorded requests in order, so one comparison catches a page
  // that was skipped, repeated or asked too often. A request without the parameter shows up as
  // "<absent>" instead of shortening the list.
  std::vector<std::string> pagesAsked(const std::string& route, const char* param = "page") {
    std::vector<std::string> pages;
    for (const auto& r : sim_.requestsTo(route)) pages.push_back(valueOf(r.queryParams(), param));
    return pages;
  }
};

TEST_F(ChannelRequestsTest, PagesAreFollowedUntilTheLinkEnds) {
  sim_.addFault("GET", "CHANNELS_LIST_URL", page(R"({"list": [{"id": 1}], "nextPageLink": "/c?page=2"})"));
  sim_.addFault("GET", "CHANNELS_LIST_URL", page(R"({"list": [{"id": 2}], "nextPageLink": "/c?page=3"})"));
  // The text "null" in quotes counts as no link. Read as an address, it would lead to a fourth
  // request.
  sim_.addFault("GET", "CHANNELS_LIST_URL", page(R"({"list": [{"id": 3}], "nextPageLink": "null"})"));
  auto request = api().requestChannels();
  EXPECT_EQ(pagesAsked("CHANNELS_LIST_URL"), (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_TRUE(request->channels());
  EXPECT_EQ(request->channels()->size(), 3u);
  // The number is advanced after the last page as well: it starts at 1 and three pages take it to
  // 4, one past the last page asked.
  EXPECT_EQ(request->pageNumber(), 4);
  EXPECT_EQ(request->httpStatusCode(), 200);
  const auto query = sim_.requestsTo("CHANNELS_LIST_URL").front().query;
  // The whole query is compared, so the order of its parameters is fixed too. The language comes
  // from the localization manager, because it need not be the same on each machine.
  EXPECT_EQ(query, "channel_type=all&page=1&language=" + KLLocalizationManager::sharedInstance().currentLanguageIsoLabel());
}

// A channel list that never ends and carries no length is refused at the
// body limit. Its bytes are collected once on their way up, in no more room
// than the limit, and go as soon as the load failed; the next list loads.
TEST_F(ChannelRequestsTest, AnEndlessListHoldsOneLimitAtMostAndNothingOnceRefused) {
  using platform::net::CollectedBody;
  sim_.addFault("GET", "CHANNELS_LIST_URL", Fault::endlessBody().everyTime());
  // Read to the limit; under a sanitizer that outlasts the usual wait.
  setRequestTimeout(600);
  // Bodies held before this load are not its own, so the figures below are taken relative to this
  // count.
  const auto before = CollectedBody::heldBodyBytes();
  // The returned value is dropped on purpose: taking the peak starts a new measurement, which then
  // covers just the load below.
  CollectedBody::takePeakHeldBodyBytes();
  auto request = api().requestChannels();
  ASSERT_TRUE(request->error());
  // The code tells a refusal for size from a timeout, which would also leave an error and no
  // channels.
  EXPECT_EQ(request->error()->code(), platform::net::kURLErrorDataLengthExceedsMaximum)
      << request->error()->localizedDescription();
  EXPECT_FALSE(request->channels());
  const auto limit = platform::net::detail::CurlTransport::kMaxBodyBytesTogether;
  const auto peak = CollectedBody::takePeakHeldBodyBytes() - before;
  // The lower bound shows that the body was really read towards the limit. A load refused at its
  // first bytes would pass the upper bound without proving anything.
  EXPECT_GT(peak, limit / 2);
  // An eighth is allowed for overhead. With a limit of 800 bytes the peak may reach 900, while a
  // second full copy of the body would bring it near 1600.
  EXPECT_LE(peak, limit + limit / 8);
  // The bytes may be let go a little after the request has returned, so the main queue is run for
  // up to 30 seconds until the count is back at its starting level.
  EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return CollectedBody::heldBodyBytes() <= before; }, 30))
      << CollectedBody::heldBodyBytes() - before << " bytes still held";

  // Nothing of the refused load is left waiting: the next list comes whole.
  sim_.clearFaults();
  sim_.addFault("GET", "CHANNELS_LIST_URL", page(R"({"list": [{"id": 7}], "nextPageLink": "null"})"));
  auto next = api().requestChannels();
  EXPECT_FALSE(next->error());
  ASSERT_TRUE(next->channels());
  EXPECT_EQ(next->channels()->size(), 1u);
}

TEST_F(ChannelRequestsTest, EveryKindOfLastLinkEndsThePaging) {
  // Four ways to say that no page follows: empty text, JSON null, the text "null", and no such key
  // at all.
  for (const char* last : {R"("nextPageLink": "")", R"("nextPageLink": null)", R"("nextPageLink": "null")", R"("x": 1)"}) {
    // The request log would otherwise add up over the rounds, and the count of one below would
    // fail from the second form on.
    sim_.clearRequests();
    sim_.addFault("GET", "USER_CHANNELS_LIST_URL",
                  page(std::string(R"({"list": [{"id": 1}, {"id": 2}], )") + last + "}"));
    long status = 0;
    auto channels = api().requestUserChannels(&status);
    EXPECT_EQ(sim_.requestsTo("USER_CHANNELS_LIST_URL").size(), 1u) << last;
    ASSERT_TRUE(channels) << last;
    // Both records of the last page are kept: the link is what ends the paging, not a reason to
    // drop the page that carried it.
    EXPECT_EQ(channels->size(), 2u);
    EXPECT_EQ(status, 200);
  }
}

TEST_F(ChannelRequestsTest, AValidPageWithoutAListEndsThePagingAndKeepsWhatCame) {
  // Before this mend the loop asked for the next page number for ever.
  sim_.addFault("GET", "CHANNELS_LIST_URL", page(R"({"list": [{"id": 1}], "nextPageLink": "/c?page=2"})"));
  // Repeated without end, so a loop that trusted the link alone would go on to page 3 and show it
  // in the list of pages asked.
  sim_.addFault("GET", "CHANNELS_LIST_URL", page(R"({"nextPageLink": "/c?page=3"})").everyTime());
  platform::testing::LogCapture log;
  auto request = api().requestChannels();
  EXPECT_EQ(pagesAsked("CHANNELS_LIST_URL"), (std::vector<std::string>{"1", "2"}));
  ASSERT_TRUE(request->channels());
  EXPECT_EQ(request->channels()->count(1), 1u);
  EXPECT_TRUE(log.contains("Failed to process channels response!"));

  // The same for a "list" of JSON null on the time-shift limits.
  sim_.clearFaults();
  sim_.addFault("GET", "TIMESHIFT_RECORDINGS_URL", page(R"({"list": null, "nextPageLink": "/t?page=2"})").everyTime());
  // No earlier page had brought any records, so here the caller gets nothing at all, unlike the
  // channel list above, which keeps its first page.
  EXPECT_FALSE(api().requestChannelTimeshiftInfo());
  EXPECT_EQ(sim_.requestsTo("TIMESHIFT_RECORDINGS_URL").size(), 1u);
}

TEST_F(ChannelRequestsTest, ALaterPageReplacesAnEarlierRecordOfTheSameId) {
  sim_.addFault("GET", "CHANNELS_LIST_URL",
                page(R"({"list": [{"id": 7, "name": "Old"}, {"id": 8}], "nextPageLink": "/c?page=2"})"));
  sim_.addFault("GET", "CHANNELS_LIST_URL", page(R"({"list": [{"id": 7, "name": "New"}], "nextPageLink": "null"})"));
  auto channels = api().requestChannels()->channels();
  ASSERT_TRUE(channels);
  // Three records arrive but two remain, because the map is keyed by id: 7 from page 1, 8 from
  // page 1, then 7 again from page 2, which takes the place of the first.
  EXPECT_EQ(channels->size(), 2u);
  EXPECT_EQ(channels->at(7)->name(), "New");
}

TEST_F(ChannelRequestsTest, EmptyPagesLeaveNothingAndBadElementsAreSkipped) {
  sim_.addFault("GET", "CHANNELS_LIST_URL", page(R"({"list": [], "nextPageLink": "null"})"));
  auto request = api().requestChannels();
  // An empty list is a valid answer: no map and no error. A caller must therefore test the map
  // before use and cannot take its absence for a failure.
  EXPECT_FALSE(request->channels());
  EXPECT_FALSE(request->error());

  sim_.addFault("GET", "USER_CHANNELS_LIST_URL", page(R"({"list": [], "nextPageLink": "null"})"));
  EXPECT_FALSE(api().requestUserChannels(nullptr));

  // The user-channel map is keyed by the integer id; an element that does
  // not map is logged and the rest are kept.
  sim_.addFault("GET", "USER_CHANNELS_LIST_URL",
                page(R"({"list": [{"id": "7", "name": "Moj"}, {"id": 8, "name": ["x"]}, {"id": 9}],
                         "nextPageLink": "null"})"));
  platform::testing::LogCapture log;
  auto users = api().requestUserChannels(nullptr);
  ASSERT_TRUE(users);
  // The id "7" given as text becomes the key 7, and 9 is kept although it has no name. Element 8
  // is dropped, because its name is an array.
  EXPECT_EQ(users->size(), 2u);
  EXPECT_EQ(users->at(7)->name(), "Moj");
  EXPECT_TRUE(log.contains("KLUserChannelInfo"));
}

TEST_F(ChannelRequestsTest, AFailedPageStopsThePagingWithItsStatus) {
  sim_.addFault("GET", "USER_CHANNELS_LIST_URL", page(R"({"list": [{"id": 1}], "nextPageLink": "/u?page=2"})"));
  sim_.addFault("GET", "USER_CHANNELS_LIST_URL", Fault::withErrorBody(503, 1, "Busy").everyTime());
  long status = 0;
  auto channels = api().requestUserChannels(&status);
  // Two requests in all: page 1 and the failed page 2. The failure is not retried, although the
  // fault would answer again.
  EXPECT_EQ(sim_.requestsTo("USER_CHANNELS_LIST_URL").size(), 2u);
  // The status is that of the last page, while the map still holds page 1. A caller that looks at
  // the map alone cannot tell that the list is incomplete.
  EXPECT_EQ(status, 503);
  ASSERT_TRUE(channels);
  EXPECT_EQ(channels->size(), 1u);

  sim_.clearFaults();
  sim_.addFault("GET", "CHANNELS_LIST_URL", Fault::withErrorBody(401, 3, "Expired"));
  auto request = api().requestChannels();
  EXPECT_TRUE(request->error());
  // When the very first page fails there is nothing to keep, so the error comes without a map.
  EXPECT_FALSE(request->channels());
  EXPECT_EQ(request->httpStatusCode(), 401);
}

TEST_F(ChannelRequestsTest, SingleAnswersAndTheirKeys) {
  sim_.addFault("GET", "CHANNEL_MOSAICS_URL",
                page(R"({"list": [{"id": 1, "linkedChannelID": 300, "listChannelId": [1, 2]},
                                  {"id": 2, "linkedChannelId": 301}], "nextPageLink": "null"})"));
  long status = 0;
  auto mosaics = api().requestMosaicChannels(&status);
  ASSERT_TRUE(mosaics);
  // The map is keyed by "linkedChannelID" with a capital D. The second element spells it
  // "linkedChannelId", so it has no key and is left out.
  EXPECT_EQ(mosaics->size(), 1u);
  EXPECT_EQ(mosaics->count(300), 1u);
  EXPECT_EQ(status, 200);

  sim_.addFault("GET", "CATEGORIES_LIST_URL", page(R"({"list": []})"));
  platform::testing::LogCapture log;
  auto categories = api().requestChannelCategoriesList();
  EXPECT_FALSE(categories->categories());  // an object, not an array
  EXPECT_TRUE(log.contains("Failed to process channelCategories response!"));

  sim_.addFault("GET", "USER_CATEGORIES_LIST_URL", page(R"([{"id": 2, "channelIds": [5, 3]}, {"name": "x"}])"));
  auto userCategories = api().requestUserChannelCategories(&status);
  ASSERT_TRUE(userCategories);
  // The element without an id cannot be keyed and is dropped, leaving category 2 alone. Its
  // channel ids stay in the order given, 5 before 3, since that order is what the user chose.
  EXPECT_EQ(userCategories->size(), 1u);
  EXPECT_EQ(userCategories->at(2)->channelIds(), (platform::base::Array{5, 3}));
}

TEST_F(ChannelRequestsTest, TheCatalogueOverEveryPage) {
  auto request = api().requestChannels();
  ASSERT_TRUE(request->channels());
  // A lower bound, so the catalogue may grow. It also makes sure that the list needs several
  // pages.
  EXPECT_GE(request->channels()->size(), 300u);
  // Rounds up to whole pages of 100: 300 channels need 399 / 100 = 3 requests, 301 need 400 / 100
  // = 4.
  EXPECT_EQ(pagesAsked("CHANNELS_LIST_URL").size(), (request->channels()->size() + 99) / 100);

  auto limits = api().requestChannelTimeshiftInfo();
  ASSERT_TRUE(limits);
  const auto asked = sim_.requestsTo("TIMESHIFT_RECORDINGS_URL");
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0].query, "page=1&page_size=100");
  EXPECT_EQ(asked[1].query, "page=2&page_size=100");
  for (const auto& [channelId, limit] : *limits) {
    // The time-shift map is keyed by channel id, so its keys must be found in the channel list
    // loaded above.
    EXPECT_EQ(request->channels()->count(channelId), 1u);
    EXPECT_TRUE(request->channels()->at(channelId)->timeshift());
    EXPECT_TRUE(limit->maxOffset());
  }

  auto categories = api().requestChannelCategoriesList()->categories();
  ASSERT_TRUE(categories);
  ASSERT_FALSE(categories->empty());
  EXPECT_EQ(categories->front()->type(), 1u);
  EXPECT_EQ(categories->front()->parentId(), -1);

  long status = 0;
  auto mosaics = api().requestMosaicChannels(&status);
  ASSERT_TRUE(mosaics);
  for (const auto& [linked, mosaic] : *mosaics) {
    // The key of a mosaic is itself a channel in the list. at() throws on a missing id, which
    // fails the test.
    EXPECT_EQ(request->channels()->at(linked)->type(), 3u);
    for (const auto& shown : mosaic->channelIds()) EXPECT_EQ(request->channels()->count(shown.intValue()), 1u);
  }

  const Any top = api().requestUserChannelsTopWatchedList(&status);
  ASSERT_TRUE(top.getArray());
  EXPECT_FALSE(top.getArray()->empty());
}

TEST_F(ChannelRequestsTest, SavingACategoryOrder) {
  const auto channels = api().requestChannels()->channels();
  ASSERT_TRUE(channels);
  // Two different ids from the catalogue itself, so that the middleware knows them. They are saved
  // as b, a, against the order of the map, so a sort along the way would show.
  const std::int64_t a = channels->begin()->first, b = std::next(channels->begin())->first;
  EXPECT_TRUE(api().requestSaveUserChannelCategory(Any(2), platform::base::Array{b, a}));
  auto sent = sim_.requestsTo("USER_CATEGORIES_LIST_URL/{categoryId}");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  // The ids travel as one text joined by commas in the order given: for a = 1 and b = 2 the field
  // reads "2,1".
  EXPECT_EQ(valueOf(sent[0].formParams(), "list"), std::to_string(b) + "," + std::to_string(a));
  EXPECT_NE(valueOf(sent[0].formParams(), "device_uid"), "<absent>");
  // The text from the last slash on is the final path segment, which shows the category id filled
  // into the route.
  EXPECT_EQ(sent[0].path.substr(sent[0].path.rfind('/')), "/2");
  auto mine = api().requestUserChannelCategories(nullptr);
  ASSERT_TRUE(mine);
  // Reading the category back shows that the middleware stored the order, not just that the save
  // was answered well.
  EXPECT_EQ(mine->at(2)->channelIds(), (platform::base::Array{b, a}));

  // The form field as it is written, whatever the middleware says of it.
  for (const auto& [ids, text] : std::vector<std::pair<platform::base::Array, std::string>>{
           {{5, 12, 3}, "5,12,3"}, {{}, ""}}) {
    sim_.clearRequests();
    api().requestSaveUserChannelCategory(Any(2), ids);
    sent = sim_.requestsTo("USER_CATEGORIES_LIST_URL/{categoryId}");
    ASSERT_EQ(sent.size(), 1u);
    // An empty order still sends the field, with empty text. Left out, it would read as "<absent>"
    // here.
    EXPECT_EQ(valueOf(sent[0].formParams(), "list"), text);
  }

  // A refused save is no.
  sim_.addFault("POST", "USER_CATEGORIES_LIST_URL/{categoryId}", Fault::withErrorBody(400, 9, "Bad"));
  // Started after the earlier saves, so the logged line can come from the refused one alone.
  platform::testing::LogCapture log;
  EXPECT_FALSE(api().requestSaveUserChannelCategory(Any(2), platform::base::Array{a}));
  EXPECT_TRUE(log.contains("Failed to process userChannelCategories response!"));
}

}  // namespace
}  // namespace lumidor
