// The service routes: the theme package (a real zip per scale, 304 on its
// stamp), the fling command and the catalogue search; and the zip writer
// tests use to make packages of their own.
#include "tests/sim/SimTestSupport.h"

#include "platform/foundation/ZipArchive.h"
#include "sim/MiddlewareTime.h"
#include "sim/FilmCatalogue.h"
#include "sim/ZipWriter.h"

#include <optional>
#include <string>
#include <vector>

namespace lumidor::sim::testing {
namespace {

// Gives the names in archive order, which the callers compare exactly. GoogleTest's ASSERT macros
// need a void function, so a bad archive is recorded with EXPECT and answered with an empty list.
std::vector<std::string> entryNames(const std::string& zip) {
  auto archive = platform::foundation::ZipArchive::openData(zip);
  EXPECT_TRUE(archive);
  std::vector<std::string> names;
  if (!archive) return names;
  for (std::uint64_t i = 0; i < archive->entryCount(); ++i) names.push_back(archive->entryName(i));
  return names;
}

// A middleware started with a guide perspective serves it in the theme
// under a stamp of its own, so either perspective can be walked.
TEST(ThemePackageTest, AChosenGuidePerspectiveIsTheThemes) {
  // 0 stands for no choice and yields the theme's own perspective, 4. Choosing 4 explicitly gives
  // the same value but a different stamp.
  for (int orientation : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(orientation);
    Middleware::Options options;
    options.epgOrientation = orientation;
    // Every round starts a middleware of its own, because the perspective is an option given at
    // construction. start answers the port to connect to.
    Middleware sim(options);
    httplib::Client client("127.0.0.1", sim.start());
    auto answer = client.Get("/restapi/themes/default/theme@2x.zip");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    auto archive = platform::foundation::ZipArchive::openData(answer->body);
    ASSERT_TRUE(archive);
    // Left empty when the package has no theme.json, so a missing entry fails before anything is
    // parsed.
    std::optional<std::string> theme;
    for (std::uint64_t i = 0; i < archive->entryCount(); ++i)
      if (archive->entryName(i) == "theme.json") theme = archive->entryData(i);
    ASSERT_TRUE(theme);
    const auto values = nlohmann::json::parse(*theme);
    // The perspective is stored as a string; with a number in its place, value would throw because
    // of the string default.
    EXPECT_EQ(values.value("epg-orientation", ""), std::to_string(orientation == 0 ? 4 : orientation));
    EXPECT_EQ(values.value("color-progress", ""), "#1E88E5") << "the rest of the theme stays";
    // The choice appears as the minute of the stamp: 3 gives 10:03:00. A client holding another
    // perspective's package therefore sees a different date and fetches anew.
    EXPECT_EQ(answer->get_header_value("Last-Modified"),
              "Mon, 01 Dec 2025 10:0" + std::to_string(orientation) + ":00 GMT");
  }
}

class ServiceRoutesTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    marko_ = sim_.signIn(1001);
  }
  httplib::Result call(const std::string& pathAndQuery) { return get(pathAndQuery, as(marko_)); }
  AccessToken marko_;
};

TEST_F(ServiceRoutesTest, ThemePackagePerScaleWithItsStamp) {
  struct Case {
    const char* path;
    std::vector<std::string> entries;
  };
  // The 2x package has the scale in its image names and the 1x package has plain names, while
  // theme.json is called the same in both.
  const Case cases[] = {
      {"/restapi/themes/default/theme@2x.zip", {"background@2x.png", "logo@2x.png", "theme.json"}},
      {"/restapi/themes/1/theme@1x.zip", {"background.png", "logo.png", "theme.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto fresh = client_->Get(c.path);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200);
    EXPECT_EQ(fresh->get_header_value("Content-Type"), "application/zip");
    const std::string stamp = fresh->get_header_value("Last-Modified");
    EXPECT_EQ(stamp, "Mon, 01 Dec 2025 10:00:00 GMT");
    EXPECT_EQ(entryNames(fresh->body), c.entries);

    // The stamp is sent back as received. The 304 has no body but repeats the stamp, so the client
    // can go on using it.
    auto again = client_->Get(c.path, httplib::Headers{{"If-Modified-Since", stamp}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    EXPECT_EQ(again->get_header_value("Last-Modified"), stamp);
  }
  // The first path has an unknown theme with a known scale, the second a known theme with an
  // unknown scale.
  EXPECT_EQ(client_->Get("/restapi/themes/9/theme@2x.zip")->status, 404);
  EXPECT_EQ(client_->Get("/restapi/themes/1/theme@3x.zip")->status, 404);
}

TEST_F(ServiceRoutesTest, ZipWriterRoundTrip) {
  // The entries include a name with a relative path and one without data; writer and reader must
  // pass both through unchanged.
  const std::vector<ZipEntry> entries{{"../x.png", "abc"}, {"theme.json", "{}"}, {"empty.json", ""}};
  auto archive = platform::foundation::ZipArchive::openData(zipArchive(entries));
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->entryCount(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(archive->entryName(i), entries[i].name);
    // entryData answers an optional, and an absent value does not equal an empty string. The empty
    // entry must therefore be reported as present.
    EXPECT_EQ(archive->entryData(i), entries[i].data);
  }

  // Only the entry at index 1 gets a wrong checksum. The archive still opens and its neighbour
  // still reads, so the damage shows only when that entry is unpacked.
  auto spoiled = platform::foundation::ZipArchive::openData(zipArchiveWithBadChecksum(entries, 1));
  ASSERT_TRUE(spoiled);
  EXPECT_TRUE(spoiled->entryData(0));
  platform::base::ErrorPtr error;
  EXPECT_FALSE(spoiled->entryData(1, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), platform::foundation::kZipArchiveErrorDomain);

  // Starting with the letters PK is not enough to be taken for an archive.
  EXPECT_FALSE(platform::foundation::ZipArchive::openData("PK not really"));
}

TEST_F(ServiceRoutesTest, ZipArchiveReadsAnEntryWithinABound) {
  const std::string data(1000, 'z');
  auto archive = platform::foundation::ZipArchive::openData(zipArchive({{"a.png", data}}));
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->entryDeclaredSize(0), 1000u);
  // The archive has one entry, so index 1 is past the end and gives no value.
  EXPECT_FALSE(archive->entryDeclaredSize(1));
  // The bound is inclusive: 1000 bytes pass with a bound of 1000 and fail with 999.
  EXPECT_EQ(archive->entryData(0, nullptr, 1000), data);
  platform::base::ErrorPtr error;
  EXPECT_FALSE(archive->entryData(0, &error, 999));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), platform::foundation::kZipArchiveErrorDomain);
  EXPECT_EQ(error->code(), platform::foundation::kZipArchiveEntryTooLarge);
  EXPECT_EQ(error->localizedDescription(), "Entry unpacks to more than 999 bytes");
  // Zero is a real bound and does not mean unlimited. The error pointer may be null on failure
  // too.
  EXPECT_FALSE(archive->entryData(0, nullptr, 0));
}

TEST_F(ServiceRoutesTest, FlingCommands) {
  const std::string commands = path("COMMAND_INVOKE_URL", 1, 1001);
  struct Case {
    std::string query;
    int status;
    const char* state;  // nullptr: an error answer
  };
  // A device that cannot take the command, such as the tablet, still gives 200, with the state
  // failed. Status 400 is for the request itself: an unknown command, or a film playout without
  // arguments, which the channel change can do without.
  const Case cases[] = {
      {"?command=live-channel-change&device_id=00%3A1a%3A79%3A4c%3Abe%3A21&arguments=5", 200, "success"},
      {"?command=live-channel-change", 200, "success"},  // the household's first box
      {"?command=vod-movie-playout&arguments=2001,0", 200, "success"},
      {"?command=live-channel-change&device_id=5d0f27a3-c4b1-4e8a-93f6-0b7e2a1c9d48", 200, "failed"},  // a tablet
      {"?command=vod-movie-playout", 400, nullptr},
      {"?command=reboot", 400, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto result = call(commands + c.query);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    if (c.state) {
      EXPECT_EQ(body(result)["state"], c.state);
    }
  }
  // The request is signed by 1001 but names 1002 in its path.
  EXPECT_EQ(call(path("COMMAND_INVOKE_URL", 1, 1002) + "?command=live-channel-change")->status, 403);
}

TEST_F(ServiceRoutesTest, SearchMatchesCriteriaAndType) {
  const std::string search = path("SEARCH_URL", 1, 1001);
  // Programme ids are numbers and content ids are strings, so both are turned into strings to
  // stand in one list in the order served. An answer other than 200 gives an empty list.
  auto idsOf = [this, &search](const std::string& query) {
    auto result = call(search + query);
    EXPECT_TRUE(result);
    std::vector<std::string> ids;
    if (!result || result->status != 200) return ids;
    for (const auto& hit : body(result)) {
      ids.push_back(hit["type"] == "PROGRAM" ? std::to_string(hit["program"]["id"].get<long long>())
                                             : hit["contentInfo"]["id"].get<std::string>());
    }
    return ids;
  };
  // %C4%8D is the UTF-8 form of the letter č. Programme hits come before films in the mixed lists.
  EXPECT_EQ(idsOf("?query=no%C4%8D&search_criteria=NAME"), (std::vector<std::string>{"700102", "ci-2001"}));
  EXPECT_EQ(idsOf("?query=FAMILY&search_type=MOVIE&search_criteria=GENRE"),
            (std::vector<std::string>{"ci-2001", "ci-2002"}));
  EXPECT_EQ(idsOf("?query=stiller&search_criteria=CAST"), (std::vector<std::string>{"ci-2001"}));
  // Without criteria or a type the search spans guide and store alike, which brings in hits that a
  // narrower query would leave out.
  EXPECT_EQ(idsOf("?query=muzej"), (std::vector<std::string>{"700102", "ci-2001", "ci-3001"}));
  EXPECT_TRUE(idsOf("?query=zzz").empty());

  // A programme hit lies on the guide's days, as the clock has them: in the
  // day before the middleware's today, at the data's own time of day.
  const auto programmes = body(call(search + "?query=dnevnik&search_type=PROGRAM"));
  ASSERT_EQ(programmes.size(), 1u);
  constexpr long long kDay = 24LL * 3600 * 1000;
  const long long start = programmes[0]["program"]["start"].get<long long>();
  // Integer division drops the time of day, leaving the midnight that starts the current day in
  // UTC. The programme must start within the 24 hours before it, at 19:00, which is 68400000
  // milliseconds into its day.
  const long long today = middlewareNowMs() / kDay * kDay;
  EXPECT_GE(start, today - kDay);
  EXPECT_LT(start, today);
  EXPECT_EQ(start % kDay, 19LL * 3600 * 1000) << "its time of day is the data's";

  auto served = call(search + "?query=kekec");
  ASSERT_EQ(served->status, 200);
  EXPECT_EQ(body(served)[0]["contentInfo"]["poster"], url("/images/poster-2002.png"));

  // In turn: no query, an unknown type, an unknown criterion, and a path whose first id is 2 where
  // the signed-in profile's is 1.
  EXPECT_EQ(call(search)->status, 400);
  EXPECT_EQ(call(search + "?query=a&search_type=SERIES")->status, 400);
  EXPECT_EQ(call(search + "?query=a&search_criteria=YEAR")->status, 400);
  EXPECT_EQ(call(path("SEARCH_URL", 2, 1001) + "?query=a")->status, 403);
}

TEST_F(ServiceRoutesTest, SearchByNameAlsoFindsTheFilmCatalogue) {
  const std::string search = path("SEARCH_URL", 1, 1001);
  auto answer = body(call(search + "?query=midnight%20compass"));
  // The same title exists in the guide and in the film store, so one query gives one hit of each
  // type.
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0]["type"], "PROGRAM");
  EXPECT_EQ(answer[0]["program"]["title"], "The Midnight Compass");
  EXPECT_EQ(answer[1]["type"], "MOVIE");
  EXPECT_EQ(answer[1]["contentInfo"]["title"], "The Midnight Compass");
  EXPECT_TRUE(FilmCatalogue::filmByContentInfoId(answer[1]["contentInfo"]["id"].get<std::string>()))
      << "the store's own content info, so its product can be found";
  // Not by the other criteria, nor for another type.
  EXPECT_EQ(body(call(search + "?query=midnight%20compass&search_criteria=GENRE")).size(), 0u);
  EXPECT_EQ(body(call(search + "?query=midnight%20compass&search_type=PROGRAM")).size(), 1u);
}

TEST_F(ServiceRoutesTest, TheVideoSiteStandInSearchesPagesAndRefuses) {
  // Supplies the parameters every valid request needs, so that each call below varies only the
  // part under test.
  auto page = [this](const std::string& query) {
    auto result = client_->Get("/youtube/v3/search?key=k&type=video&part=id,snippet&" + query);
    EXPECT_TRUE(result);
    return result;
  };
  auto first = page("q=midnight&maxResults=2");
  ASSERT_EQ(first->status, 200);
  auto answer = nlohmann::json::parse(first->body);
  ASSERT_EQ(answer["items"].size(), 2u);
  EXPECT_EQ(answer["items"][0]["id"]["videoId"], "vMc01");
  EXPECT_EQ(answer["items"][0]["snippet"]["thumbnails"]["medium"]["url"], url("/images/videos/vMc01.png"));
  EXPECT_EQ(answer["pageInfo"]["totalResults"], 5);
  ASSERT_TRUE(answer.contains("nextPageToken"));
  // Five videos match and two were served, so the token must lead to the remaining three even
  // though the page size has changed to 4. A page that reaches the end carries no further token.
  auto last = nlohmann::json::parse(page("q=midnight&maxResults=4&pageToken=" + answer["nextPageToken"].get<std::string>())->body);
  EXPECT_EQ(last["items"].size(), 3u);
  EXPECT_FALSE(last.contains("nextPageToken"));
  // Every word must match, in any case; letters outside ASCII as sent.
  EXPECT_EQ(nlohmann::json::parse(page("q=COMPASS%20trailer")->body)["items"].size(), 1u);
  // %C4%8C is the capital Č, sent in the same case as in the title, since letters outside ASCII
  // are not folded.
  EXPECT_EQ(nlohmann::json::parse(page("q=%C4%8Carobni")->body)["items"].size(), 1u);

  EXPECT_EQ(client_->Get("/youtube/v3/search?type=video&part=id,snippet&q=a")->status, 400) << "no key";
  // The page size may be 50 at most, as with the public YouTube search, so 51 is the first value
  // refused.
  EXPECT_EQ(page("q=a&maxResults=51")->status, 400);
  EXPECT_EQ(page("q=a&pageToken=zz")->status, 400);
  EXPECT_EQ(client_->Get("/watch?v=vMc01")->status, 200);
  EXPECT_EQ(client_->Get("/watch?v=nope")->status, 404);
}

}  // namespace
}  // namespace lumidor::sim::testing
