// The film and content records: what each reads from JSON, the film view
// over a content (with the parental lock), category paging and the
// content's walks over its variants.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KLLocalizationManager.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLMovieCategory.h"
#include "middleware/records/KLMovieInfo.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "platform/foundation/JSON.h"
#include "middleware/records/KLMediaResource.h"
#include "support/JsonText.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;
using platform::base::Array;

// Expected texts are looked up through the same manager the records use, so the checks do not
// depend on the language in use.
std::string localized(const char* key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// The duration is given in milliseconds, while KLMovie reports whole seconds. Left at 0, the
// resource has no playing time.
std::shared_ptr<KLMediaResource> resource(const std::string& src, bool mobile, double durationMs = 0) {
  auto r = std::make_shared<KLMediaResource>();
  r->setSrc(src);
  r->setIsMobileMedia(mobile);
  r->setDuration(Any(durationMs));
  return r;
}

// ---- KLMovieInfo ----

TEST(MovieInfoRecord, CoverRatingAndCategoryConversions) {
  struct Case {
    const char* name;
    std::string json;
    // Optional, because a cover that was given but empty ("") is to be told apart from one that
    // was not given at all (no value).
    std::optional<std::string> coverUrl;
    double userRating;
    Array categories;
  };
  // The text "null", empty text and JSON null all become "", and a missing key leaves no value.
  // Ratings are accepted as numbers or text, with null read as 0, and from each category object
  // its idCategory alone is kept.
  const Case cases[] = {
      {"the text null", R"({"linkCover":"null","userRating":7.3,"categories":[{"idCategory":5},{"idCategory":9}]})",
       "", static_cast<double>(7.3f), Array{Any(5), Any(9)}},
      {"empty text", R"({"linkCover":"","userRating":null,"categories":null})", "", 0, Array{}},
      {"JSON null", R"({"linkCover":null,"userRating":"8.5","categories":[]})", "", 8.5, Array{}},
      {"a real address", R"({"linkCover":"http://img/c.jpg","userRating":10})", "http://img/c.jpg", 10, Array{}},
      {"nothing given", R"({})", std::nullopt, 0, Array{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::base::ErrorPtr error;
    auto info = KLMovieInfo::initWithDictionary(anyFromJson(c.json), &error);
    ASSERT_TRUE(info) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(info->coverUrl(), c.coverUrl);
    // Exact comparison works because the expected value takes the same path: 7.3 is rounded to a
    // float and widened again. 8.5 and 10 are exact in both sizes.
    EXPECT_EQ(info->userRating(), c.userRating);
    EXPECT_EQ(info->categories(), c.categories);
  }
  // The single-precision reading is not the double 7.3.
  EXPECT_NE(static_cast<double>(7.3f), 7.3);
}

TEST(MovieInfoRecord, KeysIntegersAndSameNameFields) {
  auto info = KLMovieInfo::initWithDictionary(
      anyFromJson(R"({"idContents":10040,"title":"The Silent Harbour","description":"At sea.","duration":"5400",
               "hd":true,"ageRating":null,"activated":1,"director":"Ana Horvat","cast":"A, B","year":2011,
               "country":"Slovenia","genres":["Drama"],"watchCount":"17abc","purchaseCount":3,
               "trailerDuration":95,
               "movieMediaResources":[{"src":"http://v/f.m3u8","protocolStack":"hls","profiles":"tablet"},
                                      7,
                                      {"src":"http://v/f.mpd","protocolStack":"dash","profiles":"set-top-box"}],
               "trailerMediaResources":null})"),
      nullptr);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->id(), Any(10040));
  EXPECT_EQ(info->title(), "The Silent Harbour");
  EXPECT_EQ(info->movieDescription(), "At sea.");
  // Given as the text "5400" and read as a number.
  EXPECT_EQ(info->duration(), 5400);
  EXPECT_TRUE(info->hd());
  // JSON null reads as 0 for an integer field; it does not make the record fail.
  EXPECT_EQ(info->ageRating(), 0);
  EXPECT_EQ(info->activated(), 1);
  EXPECT_EQ(info->year(), 2011);
  EXPECT_EQ(info->genres(), Any(Array{Any("Drama")}));
  // Reading stops at the first character that is no digit, so "17abc" gives 17. The film id in
  // KLMovie is stricter and refuses such text.
  EXPECT_EQ(info->watchCount(), 17);
  EXPECT_EQ(info->purchaseCount(), 3);
  EXPECT_EQ(info->trailerDuration(), 95);
  // The element that is no media resource is left out.
  ASSERT_EQ(info->movieMediaResources().size(), 2u);
  EXPECT_EQ(info->movieMediaResources()[0]->src(), "http://v/f.m3u8");
  // The first resource counts as mobile through its profile "tablet".
  EXPECT_TRUE(info->movieMediaResources()[0]->isMobileMedia());
  // A null list becomes an empty one, so callers can walk it without a test.
  EXPECT_TRUE(info->trailerMediaResources().empty());

  platform::base::ErrorPtr error;
  // An object cannot be turned into a title, and such a mismatch fails the whole record with an
  // error. A bad element in a list of resources just drops that element.
  EXPECT_FALSE(KLMovieInfo::initWithDictionary(anyFromJson(R"({"title":{"en":"x"}})"), &error));
  EXPECT_TRUE(error);
  // The top level must be a dictionary. The error pointer may be null when the caller does not
  // want the reason.
  EXPECT_FALSE(KLMovieInfo::initWithDictionary(anyFromJson(R"([1])"), nullptr));
}

// ---- KOLContentInfo ----

TEST(ContentInfoRecord, DetailsGiveSixProperties) {
  // The optional texts separate a property set to "" from one that was not touched, which is where
  // a null "details" and a missing one differ.
  struct Case {
    const char* name;
    std::string details;
    std::optional<std::string> description;
    Any genres;
    std::optional<std::string> director, actors;
    Any imdbRating;
  };
  // With "details" present, even as null, director and actors become "", but the description stays
  // without a value. Without the key all three have none. An empty genres array reads as no
  // genres, not as an empty list.
  const Case cases[] = {
      {"everything", R"("details":{"description":"Two sisters.","genres":["Drama","Family"],"director":"D",
                                   "actors":"A, B","imdbRating":7.9,"rottenTomatoes":88})",
       "Two sisters.", Any(Array{Any("Drama"), Any("Family")}), "D", "A, B", Any(7.9)},
      {"no director, actors or description", R"("details":{"genres":[]})", std::nullopt, Any(), "", "", Any()},
      {"details null", R"("details":null)", std::nullopt, Any(), "", "", Any()},
      {"no details at all", R"("other":1)", std::nullopt, Any(), std::nullopt, std::nullopt, Any()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = KOLContentInfo::initWithDictionary(anyFromJson("{\"id\":\"5007\"," + c.details + "}"), nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->contentInfoId(), "5007");
    EXPECT_EQ(info->contentDescription(), c.description);
    EXPECT_EQ(info->genres(), c.genres);
    EXPECT_EQ(info->director(), c.director);
    EXPECT_EQ(info->actors(), c.actors);
    EXPECT_EQ(info->imdbRating(), c.imdbRating);
  }
}

TEST(ContentInfoRecord, OwnNameFieldsAndSettableOnes) {
  auto info = KOLContentInfo::initWithDictionary(
      anyFromJson(R"({"id":5001,"title":"Città Aperta","poster":"http://p/1.jpg","ageRating":15,"rating":6.5,
               "ageRatingDescription":"15+","year":1999,"releaseDate":"1999-04-15","writer":"W","producer":"P",
               "awards":"","countries":"Italy","imdbId":101,"metaScore":65,"imdbVotes":900,"duration":6000,
               "movieMediaResources":[{"src":"a"}],"trailerMediaResources":[]})"),
      nullptr);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->contentInfoId(), "5001");  // a number id reads as its text
  EXPECT_EQ(info->title(), "Città Aperta");
  EXPECT_EQ(info->poster(), "http://p/1.jpg");
  EXPECT_EQ(info->ageRating(), Any(15));
  EXPECT_EQ(info->rating(), Any(6.5));
  EXPECT_EQ(info->ageRatingDescription(), "15+");
  EXPECT_EQ(info->year(), Any(1999));
  EXPECT_EQ(info->releaseDate(), Any("1999-04-15"));
  EXPECT_EQ(info->writer(), "W");
  EXPECT_EQ(info->producer(), "P");
  // Empty text that was sent stays empty text; it is not turned into a missing value.
  EXPECT_EQ(info->awards(), "");
  EXPECT_EQ(info->countries(), "Italy");
  EXPECT_EQ(info->imdbId(), Any(101));
  EXPECT_EQ(info->metaScore(), Any(65));
  EXPECT_EQ(info->imdbVotes(), Any(900));
  EXPECT_EQ(info->duration(), Any(6000));
  // The resources are raw JSON values here, looked up by key. KLMovieInfo, by contrast, turns its
  // own into KLMediaResource objects.
  EXPECT_EQ(info->movieMediaResources()[0]["src"], Any("a"));
  // The setters replace what was read from the JSON, and the getters return the new value at once.
  info->setAgeRating(Any(18));
  info->setTrailerMediaResources(Any(Array{Any("t")}));
  EXPECT_EQ(info->ageRating(), Any(18));
  EXPECT_EQ(info->trailerMediaResources(), Any(Array{Any("t")}));
}

// ---- KLMovie ----

TEST(MovieRecord, IdIsTheMediaIdReadAsAPlainNumber) {
  struct IdCase {
    const char* mediaId;
    Any id;
  };
  // A real beyond the 64-bit range stays a real, never a cast out of range.
  for (const auto& c : {IdCase{"10040", Any(10040)}, IdCase{"12.5", Any(12.5)},
                        IdCase{"99999999999999999999", Any(1e20)}, IdCase{"-9300000000000000000", Any(-9.3e18)},
                        IdCase{"cm-1", Any()}}) {
    auto media = KOLContentMedia::initWithDictionary(anyFromJson(std::string(R"({"id":")") + c.mediaId + "\"}"), nullptr);
    ASSERT_TRUE(media) << c.mediaId;
    // The film is made without a content info, which shows that the id comes from the variant
    // alone. The text of twenty nines rounds to 1e20 as a double, -9.3e18 lies just below the
    // 64-bit minimum of about -9.22e18, and "cm-1" is no number and gives a null value.
    EXPECT_EQ(KLMovie(nullptr, media).id(), c.id) << c.mediaId;
  }
}

// ---- KOLContentMedia ----

TEST(ContentMediaRecord, ResourcesPromoAndFlags) {
  // Started before the parsing, since the skipped element is logged while the record is being
  // read.
  platform::testing::LogCapture log;
  auto media = KOLContentMedia::initWithDictionary(
      anyFromJson(R"({"id":"10001","uid":"cm-10001","contentInfoId":"5000","quality":"hd","threeD":true,
               "audios":["en","sl"],"subtitles":["sl"],"isPurchased":false,
               "mediaResources":[{"src":"http://v/1.mpd","protocolStack":"dash","profiles":"set-top-box"},
                                 "not a resource",
                                 {"src":"http://v/1.m3u8","protocolStack":"hls","profiles":"mobile-device"}],
               "promo":{"mediaResources":[{"src":"http://v/t.m3u8","protocolStack":"hls","profiles":"tablet"}]}})"),
      nullptr);
  ASSERT_TRUE(media);
  EXPECT_EQ(media->contentMediaId(), "10001");
  EXPECT_EQ(media->uid(), "cm-10001");
  EXPECT_EQ(media->contentInfoId(), "5000");
  EXPECT_EQ(media->quality(), "hd");
  EXPECT_TRUE(media->is3D());
  EXPECT_EQ(media->audios(), Any(Array{Any("en"), Any("sl")}));
  EXPECT_EQ(media->subtitles(), Any(Array{Any("sl")}));
  // Three elements came and two are kept: the plain text is skipped and logged once, and the
  // resources around it survive.
  ASSERT_EQ(media->mediaResources().size(), 2u);
  EXPECT_EQ(log.count("\"not a resource\""), 1u);
  // Trailers are nested one level deeper, in the "mediaResources" of "promo", and end up in a list
  // of their own.
  ASSERT_EQ(media->promoResources().size(), 1u);
  EXPECT_EQ(media->promoResources()[0]->src(), "http://v/t.m3u8");
  EXPECT_TRUE(media->hasMobileMediaResource());
  // One resource has to be both mobile and HLS. The second one is; the first is DASH for a set-top
  // box.
  EXPECT_TRUE(media->hasMobileResourcesInHls());
  media->setIsPurchased(true);
  EXPECT_TRUE(media->isPurchased());

  // Promo as null, promo without resources, and no promo at all. The last form uses a filler key,
  // because the text before it ends in a comma and needs some key to follow.
  for (const char* promo : {R"("promo":null)", R"("promo":{"other":1})", R"("x":0)"}) {
    SCOPED_TRACE(promo);
    auto m = KOLContentMedia::initWithDictionary(
        anyFromJson(std::string(R"({"id":"1","mediaResources":[{"src":"s","protocolStack":"dash","profiles":"stb"}],)") +
             promo + "}"),
        nullptr);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->promoResources().empty());
    // The record does have a resource, but its profile "stb" is not a mobile one, so both
    // questions are answered no.
    EXPECT_FALSE(m->hasMobileMediaResource());
    EXPECT_FALSE(m->hasMobileResourcesInHls());
  }
}

// ---- KLMovie ----

std::shared_ptr<KOLContentInfo> contentInfo(const std::string& extra = "") {
  // The extra text goes in after the closing brace of "details", at the top level of the object,
  // so it has to begin with a comma.
  return KOLContentInfo::initWithDictionary(
      anyFromJson(R"({"id":"5003","title":"The Last Signal","poster":"http://p/5003.jpg","ageRating":15,"year":2004,)"
           R"("details":{"description":"<p>A <b>bold</b> escape.</p>","genres":["Thriller"],"director":"Eva Zupan",)"
           R"("actors":"Luka Novak"})" +
           extra + "}"),
      nullptr);
}

// Made through setters and without resources, so a film over it has a duration of 0 until a test
// adds some.
std::shared_ptr<KOLContentMedia> contentMedia(const std::string& id, const std::string& quality = "sd") {
  auto media = std::make_shared<KOLContentMedia>();
  media->setContentMediaId(id);
  media->setQuality(quality);
  return media;
}

TEST(MovieView, IdsQualityAndDuration) {
  struct Case {
    std::string mediaId;
    Any id;
  };
  // The whole text must be a number: "12abc" gives a null id, not 12. The uid still carries the
  // text unchanged, so it identifies the film where the id cannot.
  for (const Case& c : {Case{"1234", Any(1234)}, Case{"abc", Any()}, Case{"12abc", Any()}}) {
    SCOPED_TRACE(c.mediaId);
    KLMovie movie(contentInfo(), contentMedia(c.mediaId));
    EXPECT_EQ(movie.id(), c.id);
    EXPECT_EQ(movie.uid(), c.mediaId);
  }

  auto media = contentMedia("77", "hd");
  media->setMediaResources({resource("film", true, 6000900)});
  media->setPromoResources({resource("trailer", true, 95500)});
  KLMovie movie(contentInfo(), media);
  EXPECT_TRUE(movie.isHD());
  // Milliseconds become whole seconds by cutting: 6000900 gives 6000, and the trailer's 95500
  // gives 95, not 96.
  EXPECT_EQ(movie.duration(), 6000);
  // The flag switches the source of the duration from the variant's media resources to its promo
  // resources.
  movie.setIsTrailer(true);
  EXPECT_EQ(movie.duration(), 95);
  // Without a resource there is nothing to measure, and the duration is 0 instead of an error.
  EXPECT_EQ(KLMovie(contentInfo(), contentMedia("1")).duration(), 0);
  EXPECT_FALSE(KLMovie(contentInfo(), contentMedia("1")).isHD());

  // Missing parts give empty values.
  KLMovie bare(nullptr, nullptr);
  EXPECT_EQ(bare.title(), std::nullopt);
  EXPECT_EQ(bare.uid(), std::nullopt);
  EXPECT_EQ(bare.id(), Any());
  EXPECT_EQ(bare.duration(), 0);
  EXPECT_EQ(bare.ageRating(), 0);
  EXPECT_EQ(bare.contentInfoId(), std::nullopt);
}

// Made from a content as it is held (its info and variant seen through
// their interfaces), a film reads as one made of the records themselves.
TEST(MovieView, ThroughTheInterfacesItReadsAsFromTheRecords) {
  auto info = contentInfo();
  auto media = contentMedia("77", "hd");
  media->setMediaResources({resource("film", true, 6000900)});
  KLMovie direct(info, media);
  // The empty tag type selects the constructor that takes the interfaces. The info is first
  // converted by KOLContent, in the way a content holds it.
  KLMovie through(KLMovie::ThroughInterfaces{}, KOLContent::contentInfoOf(info), media);
  // Comparing with the directly made film, not with fixed texts, states the rule itself: both ways
  // of making a film must read alike.
  EXPECT_EQ(through.title(), direct.title());
  EXPECT_EQ(through.movieDescription(), direct.movieDescription());
  EXPECT_EQ(through.coverUrl(), direct.coverUrl());
  EXPECT_EQ(through.cast(), direct.cast());
  EXPECT_EQ(through.director(), direct.director());
  EXPECT_EQ(through.genres(), direct.genres());
  EXPECT_EQ(through.ageRating(), direct.ageRating());
  EXPECT_EQ(through.year(), direct.year());
  EXPECT_EQ(through.contentInfoId(), direct.contentInfoId());
  EXPECT_EQ(through.uid(), direct.uid());
  EXPECT_EQ(through.id(), direct.id());
  EXPECT_EQ(through.duration(), 6000);
  EXPECT_TRUE(through.isHD());
  EXPECT_EQ(through.contentMedia(), media) << "the older layer's variant is kept as such";
  KLMovie bare(KLMovie::ThroughInterfaces{}, nullptr, nullptr);
  EXPECT_EQ(bare.title(), std::nullopt);
  EXPECT_EQ(bare.year(), 0);
  EXPECT_EQ(bare.duration(), 0);
}

TEST(MovieView, TheLockHidesTitleDescriptionCastAndCover) {
  auto child = std::make_shared<KLUser>(Any(1002), Any(1));
  // The user may see films up to 12 and the film is rated 15, so it is locked for this user.
  child->setAgeRating(Any(12));
  auto media = contentMedia("10050");
  media->setMediaResources({resource("f", true, 90000)});

  KLMovie locked(contentInfo(), media);
  // The user is set on the film itself, so the test does not need anyone signed in.
  locked.setActiveUser(child);
  EXPECT_TRUE(locked.isParentalyLocked());
  EXPECT_EQ(locked.title(), localized("RAZIV_PARENTAL_LOCK_VOD_TITLE"));
  EXPECT_EQ(locked.movieDescription(), localized("RAZIV_PARENTAL_LOCK_VOD_DESCRIPTION"));
  EXPECT_EQ(locked.cast(), localized("RAZIV_PARENTAL_LOCK_VOD_CAST"));
  // The cover is replaced by the name of an image and not by an address, so whoever loads covers
  // must handle both.
  EXPECT_EQ(locked.coverUrl(), "defaultImageParentalLockVod");
  // Director, genres, year and duration stay readable under the lock, which covers the title,
  // description, cast and cover.
  EXPECT_EQ(locked.director(), "Eva Zupan");
  EXPECT_EQ(locked.genres(), Any(Array{Any("Thriller")}));
  EXPECT_EQ(locked.year(), 2004);
  EXPECT_EQ(locked.duration(), 90);
  // The printed form shows the replaced texts as well, so a locked film does not give away its
  // title in a log.
  EXPECT_EQ(locked.description(), "[Movie] title: " + localized("RAZIV_PARENTAL_LOCK_VOD_TITLE") +
                                       "\ndescription: " + localized("RAZIV_PARENTAL_LOCK_VOD_DESCRIPTION"));

  // The open lock shows the film, its description without HTML tags.
  child->setParentalyUnlocked(true);
  // The lock is worked out at the time of the read: the same film object opens as soon as its user
  // is unlocked, without being made again.
  EXPECT_FALSE(locked.isParentalyLocked());
  EXPECT_EQ(locked.title(), "The Last Signal");
  // The tags of "<p>A <b>bold</b> escape.</p>" are removed and the text between them is kept as it
  // was.
  EXPECT_EQ(locked.movieDescription(), "A bold escape.");
  EXPECT_EQ(locked.cast(), "Luka Novak");
  EXPECT_EQ(locked.coverUrl(), "http://p/5003.jpg");
}

TEST(MovieView, PlainDescriptionsAndTheUserTakenOnce) {
  auto info = KOLContentInfo::initWithDictionary(
      anyFromJson(R"({"id":"1","title":"T","ageRating":18,"details":{"description":"No tags here."}})"), nullptr);
  KLMovie movie(info, contentMedia("1"));
  // No current user: nothing is locked.
  EXPECT_FALSE(movie.isParentalyLocked());
  EXPECT_EQ(movie.movieDescription(), "No tags here.");

  // The first read with a user keeps it for the film's lifetime.
  auto adult = std::make_shared<KLUser>(Any(1001), Any(1));
  // A rating of 0 sets no limit: this user may see the film rated 18. Taken as an age, 0 would
  // lock nearly everything.
  adult->setAgeRating(Any(0));
  KLUserManager::sharedInstance().activateUser(adult);
  KLMovie later(info, contentMedia("2"));
  // This read is what fixes the user, so it has to come before the child is activated below.
  EXPECT_EQ(later.activeUser(), adult);
  auto child = std::make_shared<KLUser>(Any(1002), Any(1));
  child->setAgeRating(Any(12));
  KLUserManager::sharedInstance().activateUser(child);
  EXPECT_EQ(later.activeUser(), adult);
  EXPECT_FALSE(later.isParentalyLocked());
  // A film made now takes the child as its user, and 12 is below 18. The older film, still with
  // the adult, stays open.
  EXPECT_TRUE(KLMovie(info, contentMedia("3")).isParentalyLocked());
}

// ---- KLMovieCategory ----

TEST(MovieCategoryRecord, PagingFollowsTheTotalAndTheLoadedIds) {
  // The two answers depend on the total and on the number of loaded ids alone.
  struct Case {
    std::uint64_t total;
    std::size_t ids;
    bool available;
    std::uint64_t nextPage;
  };
  // Pages hold 20 ids, and the next page is ids / 20 + 1: 40 give 3, 19 give 1, 20 give 2. A total
  // of 0 counts as not yet known, so more may follow. With 40 of 40 loaded nothing follows, and
  // the page number falls back to 1.
  for (const Case& c : {Case{0, 40, true, 3}, Case{40, 40, false, 1}, Case{45, 40, true, 3}, Case{0, 0, true, 1},
                        Case{25, 19, true, 1}, Case{25, 20, true, 2}}) {
    SCOPED_TRACE(::testing::Message() << "total " << c.total << ", ids " << c.ids);
    KLMovieCategory category;
    // The ids are all the same, because the paging counts them and does not look at their values.
    category.setMovieIds(Array(c.ids, Any(1)));
    category.setTotalMoviesCount(c.total);
    EXPECT_EQ(category.isNextPageAvailable(), c.available);
    EXPECT_EQ(category.nextPage(), c.nextPage);
  }
}

TEST(MovieCategoryRecord, SystemCategory) {
  auto favourites = KLMovieCategory::initSystemCategoryWithId(-7, "Favourites", std::nullopt);
  EXPECT_EQ(favourites->id(), Any(-7));
  EXPECT_EQ(favourites->title(), "Favourites");
  EXPECT_EQ(favourites->categoryDescription(), "");
  // -1 marks a category without a parent. The channel categories use the same value at their top
  // level.
  EXPECT_EQ(favourites->parentCategoryId(), Any(-1));
  EXPECT_EQ(favourites->ageRating(), Any(0));
  EXPECT_TRUE(favourites->isSystem());
  EXPECT_FALSE(favourites->isLeaf());
  // No list was given, and the category starts with an empty one that ids can be added to.
  EXPECT_TRUE(favourites->movieIds().empty());
  favourites->appendMovieId(Any(10040));
  favourites->appendMovieIds(Array{Any(10050), Any(10060)});
  EXPECT_EQ(favourites->movieIds(), (Array{Any(10040), Any(10050), Any(10060)}));
  EXPECT_TRUE(favourites->removeMovieId(Any(10050)));
  // The result says whether something was taken out, so removing an id a second time gives false
  // and changes nothing.
  EXPECT_FALSE(favourites->removeMovieId(Any(10050)));

  const Array given{Any(1), Any(2)};
  auto top = KLMovieCategory::initSystemCategoryWithId(-3, "Top", given);
  top->appendMovieId(Any(3));
  EXPECT_EQ(given.size(), 2u);  // the category copied the list
}

// ---- KOLContent ----

// A variant kind whose promo list is already limited to what it offers.
class OfferEverything : public KOLContentMedia {
 public:
  // The base class turns down a promo resource that is not mobile, as the first variant's "p/tv"
  // shows below. This kind accepts whatever is in its list.
  bool offersPromoResource(const KLMediaResourceProtocol&) const override { return true; }
};

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first = contentMedia("101");
    // "p/tv" is held by this variant but not offered. The third variant holds the same address and
    // does offer it, so a search that skipped the question of offering would stop here.
    first->setPromoResources({resource("p/tv", false), resource("p/phone", true)});
    second = contentMedia("102");
    second->setPromoResources({resource("p/second", true)});
    second->setMediaResources({resource("m/second", true)});
    other = std::make_shared<OfferEverything>();
    other->setContentMediaId("103");
    other->setPromoResources({resource("p/tv", false)});
    // The order matters: the walks below visit the variants as they are listed here.
    content = KOLContent::initWithContentInfo(contentInfo(), {first, second, other});
  }

  std::shared_ptr<KOLContentMedia> first, second;
  std::shared_ptr<OfferEverything> other;
  std::shared_ptr<KOLContent> content;
};

TEST_F(ContentTest, PromoResourcesFollowWhatEachVariantOffers) {
  std::vector<std::string> srcs;
  for (const auto& r : content->promoResources()) srcs.push_back(r->src());
  // The variants are visited in order and each adds what it offers: "p/phone" from the first
  // without its "p/tv", then "p/second", then "p/tv" from the third.
  EXPECT_EQ(srcs, (std::vector<std::string>{"p/phone", "p/second", "p/tv"}));

  // "p/tv" of the first variant is not offered; the other kind offers it.
  EXPECT_EQ(content->contentMediaForPromoMediaResource(*resource("p/tv", false)), other);
  // Asked for with the mobile flag off and still found, so resources are matched by address and
  // not by their flags.
  EXPECT_EQ(content->contentMediaForPromoMediaResource(*resource("p/phone", false)), first);
  EXPECT_EQ(content->contentMediaForPromoMediaResource(*resource("p/none", true)), nullptr);
  EXPECT_TRUE(content->hasMobileMediaResource());
  // The first variant has a mobile trailer but no film resource. Trailers do not count here; in
  // the full content it is "m/second" that makes the answer yes.
  EXPECT_FALSE(KOLContent(contentInfo(), {first}).hasMobileMediaResource());
}

TEST_F(ContentTest, PlayableWalkStopsAtTheFirstFreeOrBoughtVariant) {
  // Records the ids in the order they are asked for, which shows where the walk stopped and not
  // just its result.
  std::vector<std::string> asked;
  auto statusOf = [&asked](std::map<std::string, std::uint64_t> statuses) {
    // The statuses are captured by copy, because the parameter is gone once the function is
    // returned. The record of asked ids is captured by reference, so the test sees it grow.
    return [&asked, statuses](const KLContentMediaProtocol& media) {
      const std::string id = media.contentMediaId().value_or("");
      asked.push_back(id);
      auto it = statuses.find(id);
      return it == statuses.end() ? std::uint64_t{0} : it->second;
    };
  };
  // Despite the method's name one playable variant is enough: status 3 lets the walk go on, 2 ends
  // it with yes, and 103 is not asked.
  EXPECT_TRUE(content->allMediasAvailableForPlaying(statusOf({{"101", 3}, {"102", 2}, {"103", 1}})));
  EXPECT_EQ(asked, (std::vector<std::string>{"101", "102"}));

  asked.clear();
  // Neither 3 nor 0 makes a variant playable, so all three are asked before the answer is no.
  EXPECT_FALSE(content->allMediasAvailableForPlaying(statusOf({{"101", 3}, {"102", 0}, {"103", 3}})));
  EXPECT_EQ(asked.size(), 3u);

  asked.clear();
  // A content without variants is not playable. Reading the name as a check over all of them would
  // give yes for an empty list.
  EXPECT_FALSE(KOLContent(contentInfo(), {}).allMediasAvailableForPlaying(statusOf({})));
  EXPECT_FALSE(KOLContent(contentInfo(), {}).allMediasAvailableForPlaying());
  EXPECT_TRUE(asked.empty());
}

TEST_F(ContentTest, FieldsReadThroughVariantsEqualityAndDescription) {
  EXPECT_EQ(content->contentInfoId(), "5003");
  EXPECT_EQ(content->title(), "The Last Signal");
  EXPECT_EQ(content->imageUrl(), "http://p/5003.jpg");
  EXPECT_EQ(content->ageRating(), Any(15));
  EXPECT_EQ(content->director(), "Eva Zupan");

  content->setVariants({second});
  // Handing over the second variant alone does not cut the list down: the three stay, with the
  // first still in front.
  EXPECT_EQ(content->variants().size(), 3u);
  EXPECT_EQ(content->variants()[0], first);

  // Equality looks at the info and not at the variants: three variants on one side and none on the
  // other still compare equal.
  EXPECT_EQ(*content, KOLContent(contentInfo(), {}));
  auto otherInfo = KOLContentInfo::initWithDictionary(anyFromJson(R"({"id":"9"})"), nullptr);
  EXPECT_FALSE(*content == KOLContent(otherInfo, {first}));

  // The null pointer is given its type, so that the compiler knows which kind of info is meant.
  KOLContent bare(KLContentInfoPtr(), {});
  EXPECT_EQ(bare.title(), std::nullopt);
  EXPECT_EQ(bare.ageRating(), Any());

  // The description keeps its HTML tags in this printed form, unlike KLMovie::movieDescription(),
  // which removes them.
  EXPECT_EQ(content->description(),
            "\n============\nTitle: The Last Signal\nDescription: <p>A <b>bold</b> escape.</p>\nDirector: Eva Zupan\n"
            "Actors: Luka Novak\nContentMediaItemsCount: 3\nContentInfoId: 5003\nContentMediaIds: (101, 102, 103)\n"
            " ============");
}

TEST_F(ContentTest, ParentalLockOfTheCurrentUser) {
  EXPECT_FALSE(content->isParentallyLocked());  // nobody signed in
  auto child = std::make_shared<KLUser>(Any(1002), Any(1));
  child->setAgeRating(Any(12));
  KLUserManager::sharedInstance().activateUser(child);
  // The content asks the user manager for the current user, so activating the child is enough to
  // lock it: 12 is below the rating of 15.
  EXPECT_TRUE(content->isParentallyLocked());
  // The manager holds this same user object, so opening the lock on it takes effect without
  // activating the user again.
  child->setParentalyUnlocked(true);
  EXPECT_FALSE(content->isParentallyLocked());
}

}  // namespace
}  // namespace lumidor
