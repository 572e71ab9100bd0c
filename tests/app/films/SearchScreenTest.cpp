// The search screen and its result pages against the simulated middleware
// and its stand-in of the public video site: the query and its criteria,
// the pages by kind, what a tap and a long press open, a failed or stale
// answer, and the pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include "../shell/HomeScreenTestSupport.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLUserStorage.h"
#include "films/KLContentSearchResultTypeCollectionViewCell.h"
#include "films/KLContentSearchResultsCollectionViewController.h"
#include "films/KLContentSearchViewController.h"
#include "middleware/records/KLLastSearchResults.h"
#include "films/KLSearchProvider.h"
#include "middleware/records/KLSearchResult.h"
#include "middleware/records/KLYoutubeResultItem.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KOLContent.h"
#include "pavkit/Pavkit.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/Window.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLContentSearchVODCollectionViewCell.h"
#include "shell/controls/KLMyContentRecordingCollectionViewCell.h"
#include "shell/controls/KLTextField.h"
#include "support/LogCapture.h"
#include "../core/ConsoleCapture.h"
#include "sim/Fault.h"
#include "core/KLCacheManager.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Dictionary;
using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayState;
using shelltest::ContainerDouble;

// The pages in left-to-right order, whatever the layout's direction.
struct PagesByKind {
  KLContentSearchViewController::Page all, live, films, videos;
  std::size_t count = 0;
};

PagesByKind byKind(const KLContentSearchViewController& screen) {
  auto pages = screen.searchResults();
  if (pavkit::Pavkit::isRTL()) std::reverse(pages.begin(), pages.end());
  PagesByKind out;
  out.count = pages.size();
  if (pages.size() > 0) out.all = pages[0];
  if (pages.size() > 1) out.live = pages[1];
  if (pages.size() > 2) out.films = pages[2];
  if (pages.size() > 3) out.videos = pages[3];
  return out;
}

std::vector<std::string> titlesOf(const KLContentSearchViewController::Page& page) {
  std::vector<std::string> titles;
  for (const auto& hit : page) {
    if (hit->isYoutube()) {
      titles.push_back(static_cast<const KLYoutubeResultItem&>(*hit).title.value_or(""));
      continue;
    }
    auto result = std::static_pointer_cast<KLSearchResult>(hit);
    if (result->type() == KLSearchResultTypeProgram) {
      titles.push_back(result->program() ? result->program()->title() : "");
    } else {
      titles.push_back(result->movie() ? result->movie()->title().value_or("") : "");
    }
  }
  return titles;
}

class SearchScreen : public testing::HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    KLContentSearchViewController::registerScreen();
  }
  std::shared_ptr<KLContentSearchViewController> open() {
    auto screen = openScreen<KLContentSearchViewController>();
    // The first appearance looks for the last search off the main thread.
    EXPECT_TRUE(waitFor([&] { return screen->searchTextField()->isFirstResponder() || !screen->searchResults().empty(); }))
        << explain("the first appearance did not finish");
    return screen;
  }
  static bool loaderHidden() { return ProgressOverlay::sharedView()->state() == ProgressOverlayState::hidden; }
  // Types the query and taps the search button; waits for the pages.
  void searchFor(const std::shared_ptr<KLContentSearchViewController>& screen, const std::string& query,
                 ProgressOverlayState end = ProgressOverlayState::hidden) {
    screen->searchTextField()->setText("");
    ASSERT_TRUE(driver().typeText(screen->searchTextField(), query)) << explain("the field did not take the text");
    ASSERT_TRUE(driver().tap(screen->searchButton())) << explain("no search button");
    ASSERT_TRUE(waitFor([&] { return ProgressOverlay::sharedView()->state() == end; })) << explain("the search did not end");
    driver().settle();
  }
  std::shared_ptr<ui::Button> box(const std::string& title) {
    return std::dynamic_pointer_cast<ui::Button>(driver().findByText(title, true));
  }
  std::shared_ptr<KLCategoryMenuButton> typeButton(const KLContentSearchViewController& screen, const std::string& title) {
    for (const auto& button : screen.typeButtons()) {
      if (button->textLabel()->text().value_or("") == title || button->accessibilityLabel() == title) return button;
    }
    return nullptr;
  }
  // The grid of the page a section shows.
  std::shared_ptr<KLContentSearchResultsCollectionViewController> grid(const KLContentSearchViewController& screen,
                                                                        long section) {
    auto cell = std::dynamic_pointer_cast<KLContentSearchResultTypeCollectionViewCell>(
        screen.resultsCollectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(0, section)));
    return cell ? cell->resultsCollectionViewController() : nullptr;
  }
  long sectionOf(const KLContentSearchViewController& screen, int ltrIndex) {
    const long count = static_cast<long>(screen.searchResults().size());
    return pavkit::Pavkit::isRTL() ? count - 1 - ltrIndex : ltrIndex;
  }
};

TEST_F(SearchScreen, OpensWithTheKeyboardAndItsControls) {
  struct Case {
    const char* name;
    std::string key;
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {"video search on", "k", {"ALL", "LIVE TV", "MOVIES", "YOUTUBE"}},
      {"video search off", "", {"ALL", "LIVE TV", "MOVIES"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.YOUTUBE_API_KEY", c.key}}, true);
    usePhone();
    auto screen = open();
    EXPECT_TRUE(screen->searchTextField()->isFirstResponder()) << "no last search: the keyboard opens";
    EXPECT_EQ(screen->screenName(), "Search");
    EXPECT_EQ(screen->view()->accessibilityLabel(), "search view");
    EXPECT_EQ(screen->searchTextField()->placeholder(), "Search");
    EXPECT_TRUE(screen->optionsContainerView()->isHidden());
    EXPECT_TRUE(screen->typeScrollView()->isHidden()) << "the strip waits for the first hits";
    EXPECT_TRUE(screen->noSearchResultsLabel()->isHidden());
    std::vector<std::string> titles;
    for (const auto& button : screen->typeButtons()) titles.push_back(button->textLabel()->text().value_or(""));
    EXPECT_EQ(titles, c.types);
    EXPECT_EQ(screen->selectedPageIndex(), 0);
  }
}

// On a notched phone the result pages take no safe-area inset, so each
// stays on its whole-width offset.
TEST_F(SearchScreen, OnANotchedPhoneThePagesTakeNoSafeAreaInset) {
  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::phone);
  ui::Screen::mainScreen().setBoundsSize({812, 375});
  ui::Screen::mainScreen().setNativeBoundsSize(ui::Size{1125, 2436});
  auto screen = open();
  auto pages = screen->resultsCollectionView();
  EXPECT_EQ(pages->contentInsetAdjustmentBehavior(), ui::ScrollViewContentInsetAdjustmentBehavior::never);
  EXPECT_EQ(pages->adjustedContentInset().left, 0);
  EXPECT_EQ(pages->adjustedContentInset().right, 0);
}

TEST_F(SearchScreen, AQueryFindsProgrammesFilmsAndVideosOnTheirPages) {
  usePhone();
  auto screen = open();
  searchFor(screen, "Midnight Compass");
  const auto pages = byKind(*screen);
  ASSERT_EQ(pages.count, 4u) << explain("no videos page");
  EXPECT_EQ(titlesOf(pages.live), std::vector<std::string>{"The Midnight Compass"});
  EXPECT_EQ(titlesOf(pages.films), std::vector<std::string>{"The Midnight Compass"});
  ASSERT_EQ(pages.films.size(), 1u);
  EXPECT_TRUE(std::static_pointer_cast<KLSearchResult>(pages.films[0])->product()) << "a film is shown by its product";
  EXPECT_EQ(pages.videos.size(), 4u);
  EXPECT_EQ(pages.all.size(), 6u);
  EXPECT_TRUE(pages.all.back()->isYoutube()) << "the videos come after the catalogue's hits";
  EXPECT_TRUE(screen->noSearchResultsLabel()->isHidden());
  EXPECT_FALSE(screen->typeScrollView()->isHidden());
  // Both sources were asked.
  EXPECT_EQ(sim_.requestsTo("SEARCH_URL").size(), 1u);
  EXPECT_EQ(sim_.requestsTo("/youtube/v3/search").size(), 1u);

  // The grids: programmes and videos in the landscape cell, films in the
  // poster cell by their product.
  auto all = grid(*screen, sectionOf(*screen, 0));
  ASSERT_TRUE(all);
  EXPECT_EQ(all->collectionView()->accessibilityIdentifier(), "content collection view");
  auto first = all->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(0, 0));
  EXPECT_TRUE(std::dynamic_pointer_cast<KLMyContentRecordingCollectionViewCell>(first));
  auto film = std::dynamic_pointer_cast<KLContentSearchVODCollectionViewCell>(
      all->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(1, 0)));
  ASSERT_TRUE(film);
  EXPECT_EQ(film->titleLabel->text(), "The Midnight Compass");
  ASSERT_EQ(all->searchResults().size(), 6u);
  EXPECT_TRUE(all->searchResults()[2]->isYoutube());
}

TEST_F(SearchScreen, FilmHitsWithoutAProductAreLeftOutAndTheEmptyPagesSayNothing) {
  usePhone();
  auto screen = open();
  platform::testing::LogCapture log;
  // "Kekec" is a film the store does not sell, and a video.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.YOUTUBE_API_KEY", ""}}, true);
  searchFor(screen, "Kekec");
  auto pages = byKind(*screen);
  EXPECT_EQ(pages.count, 3u);
  EXPECT_TRUE(pages.films.empty());
  EXPECT_TRUE(pages.all.empty());
  EXPECT_TRUE(screen->noSearchResultsLabel()->isHidden()) << "the search found a film: no \"No results\"";
}

// A dropped film hit says why on the console. "Kekec" is a film without
// media; "Midnight Compass" has media, but a store that lists no products
// sells it nowhere.
TEST_F(SearchScreen, ADroppedFilmHitSaysWhyOnTheConsole) {
  struct Case {
    const char* name;
    const char* query;
    bool noProducts;
    const char* line;
  } cases[] = {
      {"a film without media", "Kekec", false, "Failed to get content media items from store. Error: "},
      {"no product sells it", "Midnight Compass", true, "No product found for search result."},
  };
  usePhone();
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.YOUTUBE_API_KEY", ""}}, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = open();
    if (c.noProducts) {
      sim_.addFault("GET", "STORE_PRODUCTS_URL",
                    sim::Fault::withStatus(200, R"({"list": []})", "application/json").everyTime());
      // The store's kept list would still sell it.
      KLCacheManager::sharedInstance().clearMemoryCache();
    }
    testing::ConsoleCapture console;
    searchFor(screen, c.query);
    EXPECT_TRUE(byKind(*screen).films.empty());
    EXPECT_EQ(console.count(c.line), 1u) << ::testing::PrintToString(console.lines());
    sim_.clearFaults();
  }
}

// A film whose media the middleware fails to give is left out with the
// failure on the console, not taken for a film that has no media, and
// nothing of the failed answer is kept: the next search asks again and
// shows the film.
TEST_F(SearchScreen, AFilmWhoseMediaFailedIsLeftOutSaysWhyAndIsAskedForAgain) {
  struct Case {
    const char* name;
    sim::Fault fault;
    const char* line;
  };
  const Case cases[] = {
      {"answered 500", sim::Fault::withStatus(500),
       "Failed to get content media items from store. Error: Service temporarily unavailable"},
      {"no answer", sim::Fault::closedConnection(), "Failed to get content media items from store. Error: "},
  };
  usePhone();
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.YOUTUBE_API_KEY", ""}}, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The media an earlier case found are not asked for again.
    KLCacheManager::sharedInstance().clearMemoryCache();
    auto screen = open();
    sim_.addFault("GET", "CONTENT_MEDIA_URL", c.fault.everyTime());
    sim_.clearRequests();
    {
      testing::ConsoleCapture console;
      searchFor(screen, "Midnight Compass");
      EXPECT_TRUE(byKind(*screen).films.empty());
      EXPECT_EQ(console.count(c.line), 1u) << ::testing::PrintToString(console.lines());
      EXPECT_EQ(console.count("No product found for search result."), 0u) << "the failure read as no media";
    }
    const auto failed = sim_.requestsTo("CONTENT_MEDIA_URL").size();
    ASSERT_GE(failed, 1u);
    sim_.clearFaults();
    searchFor(screen, "Midnight Compass");
    EXPECT_GT(sim_.requestsTo("CONTENT_MEDIA_URL").size(), failed) << "the failed answer was kept";
    EXPECT_EQ(titlesOf(byKind(*screen).films), std::vector<std::string>{"The Midnight Compass"});
  }
}

TEST_F(SearchScreen, ABlankQueryIsSentNowhere) {
  usePhone();
  auto screen = open();
  searchFor(screen, "   ");
  EXPECT_TRUE(sim_.requestsTo("SEARCH_URL").empty());
  EXPECT_TRUE(sim_.requestsTo("/youtube/v3/search").empty());
  EXPECT_FALSE(screen->noSearchResultsLabel()->isHidden());
  EXPECT_EQ(byKind(*screen).count, 3u);
}

TEST_F(SearchScreen, AFailedVideoSearchKeepsTheCataloguesHitsAndSaysWhy) {
  usePhone();
  auto screen = open();
  sim_.addFault("GET", "/youtube/v3/search", sim::Fault::withStatus(403, R"({"error":{"code":403}})", "application/json"));
  platform::testing::LogCapture log;
  searchFor(screen, "Midnight Compass", ProgressOverlayState::error);
  EXPECT_EQ(ProgressOverlay::sharedView()->status(), "Could not query YouTube.");
  EXPECT_TRUE(log.contains("Failed to add youtube search items to search results. Error: Could not query YouTube."));
  const auto pages = byKind(*screen);
  EXPECT_EQ(pages.count, 3u);
  EXPECT_EQ(titlesOf(pages.all), (std::vector<std::string>{"The Midnight Compass", "The Midnight Compass"}));
  EXPECT_TRUE(screen->noSearchResultsLabel()->isHidden());
}

TEST_F(SearchScreen, AnEarlierQuerysLateAnswerIsNeverShown) {
  usePhone();
  auto screen = open();
  // The first query's catalogue answer comes late; the second one's at once.
  // Late enough that the second search is answered first on a loaded machine.
  sim_.addFault("GET", "SEARCH_URL", sim::Fault::delayed(std::chrono::milliseconds(4000)));
  // The loader blocks the screen's touches while a search runs: the second
  // search is started as its action.
  ASSERT_TRUE(driver().typeText(screen->searchTextField(), "Dnevnik"));
  ASSERT_TRUE(driver().tap(screen->searchButton()));
  screen->searchTextField()->setText("Midnight Compass");
  screen->search();
  ASSERT_TRUE(waitFor([&] { return loaderHidden() && !screen->searchResults().empty(); }));
  EXPECT_EQ(titlesOf(byKind(*screen).live), std::vector<std::string>{"The Midnight Compass"});
  // The late answer arrives (both catalogue requests answered)...
  ASSERT_TRUE(waitFor([&] {
    const auto answered = sim_.requestsTo("SEARCH_URL");
    return answered.size() >= 2 &&
           std::all_of(answered.begin(), answered.end(), [](const auto& r) { return r.status != 0; });
  }));
  // ...and every step it takes on the main and global queues is run.
  for (int round = 0; round < 4; ++round) {
    bool done = false;
    platform::dispatch::main()->async([&] { platform::dispatch::global()->async([&] {
      platform::dispatch::main()->async([&] { done = true; }); }); });
    ASSERT_TRUE(waitFor([&] { return done; }));
  }
  EXPECT_EQ(titlesOf(byKind(*screen).live), std::vector<std::string>{"The Midnight Compass"})
      << explain("the earlier query's answer replaced the later one");
  EXPECT_TRUE(loaderHidden());
}

TEST_F(SearchScreen, CriteriaAreSentOnlyWhenSomeButNotAllAreTicked) {
  usePhone();
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.YOUTUBE_API_KEY", ""}}, true);
  auto screen = open();
  ASSERT_TRUE(driver().tap(screen->optionsButton()));
  EXPECT_TRUE(screen->optionsButton()->isHidden());
  EXPECT_FALSE(screen->optionsContainerView()->isHidden());
  struct Case {
    const char* name;
    std::vector<const char*> untick;  // boxes tapped (all start ticked)
    const char* sent;                 // search_criteria, or nullptr for none
  };
  const Case cases[] = {
      {"all four", {}, nullptr},
      {"three, in the order of the boxes", {"Description"}, "NAME,CAST,GENRE"},
      {"one", {"Description", "Title", "Cast", "Genre"}, "DESCRIPTION"},
      {"none", {"Description"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* title : c.untick) ASSERT_TRUE(driver().tap(box(title))) << title;
    sim_.clearRequests();
    searchFor(screen, "kekec");
    const auto seen = sim_.requestsTo("SEARCH_URL");
    ASSERT_EQ(seen.size(), 1u);
    const auto params = seen[0].queryParams();
    if (c.sent) {
      ASSERT_EQ(params.count("search_criteria"), 1u);
      EXPECT_EQ(params.find("search_criteria")->second, c.sent);
    } else {
      EXPECT_EQ(params.count("search_criteria"), 0u);
    }
  }
}

TEST_F(SearchScreen, TheLastSearchShowsAgainWithItsCriteria) {
  usePhone();
  {
    auto first = open();
    ASSERT_TRUE(driver().tap(first->optionsButton()));
    ASSERT_TRUE(driver().tap(box("Description")));
    ASSERT_TRUE(driver().tap(box("Cast")));
    searchFor(first, "Midnight Compass");
  }
  auto screen = open();
  ASSERT_TRUE(waitFor([&] { return !screen->searchResults().empty(); }));
  EXPECT_FALSE(screen->searchTextField()->isFirstResponder());
  EXPECT_EQ(screen->searchTextField()->text(), "Midnight Compass");
  EXPECT_FALSE(screen->optionsContainerView()->isHidden());
  EXPECT_GT(box("Title")->tag(), 0);
  EXPECT_LT(box("Description")->tag(), 0);
  EXPECT_LT(box("Cast")->tag(), 0);
  EXPECT_GT(box("Genre")->tag(), 0);
  const auto pages = byKind(*screen);
  EXPECT_EQ(pages.count, 3u) << "the last search never holds videos";
  EXPECT_EQ(titlesOf(pages.all), (std::vector<std::string>{"The Midnight Compass", "The Midnight Compass"}));
  EXPECT_FALSE(screen->typeScrollView()->isHidden());

  // A new search without touching the boxes sends those two.
  sim_.clearRequests();
  searchFor(screen, "kekec");
  const auto seen = sim_.requestsTo("SEARCH_URL");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].queryParams().find("search_criteria")->second, "NAME,GENRE");
}

// At a desktop (no on-screen keyboard) the search opened again takes the
// typing at once, its last query with it, as the first open does; on a phone
// the last search's hits stay clear of the keyboard (above).
TEST_F(SearchScreen, OpenedAgainAtADesktopItTakesTheTypingAtOnce) {
  usePhone();
  platform::ui::Keyboard::setOnScreenKeyboardAvailable(false);
  {
    auto first = open();
    EXPECT_TRUE(first->searchTextField()->isFirstResponder());
    searchFor(first, "Midnight");
  }
  auto screen = open();
  ASSERT_TRUE(waitFor([&] { return !screen->searchResults().empty(); }));
  ASSERT_TRUE(screen->searchTextField()->isFirstResponder()) << explain("the query shown takes no typing");
  // Keys as the desktop window hands them to the field being edited.
  screen->searchTextField()->insertText(" Compass");
  EXPECT_EQ(screen->searchTextField()->text(), "Midnight Compass");
  EXPECT_TRUE(driver().window()->pressEditingKey(platform::ui::Window::EditingKey::backspace));
  EXPECT_EQ(screen->searchTextField()->text(), "Midnight Compas");
}

// A search that found nothing says so; shown again as the last search, its
// empty pages stand without the text.
TEST_F(SearchScreen, TheLastSearchThatFoundNothingShowsItsQueryWithoutNoResults) {
  usePhone();
  {
    auto first = open();
    searchFor(first, "qqzzxx");
    ASSERT_TRUE(waitFor([&] { return !first->noSearchResultsLabel()->isHidden(); })) << "nothing found, nothing said";
  }
  auto screen = open();
  ASSERT_TRUE(waitFor([&] { return screen->searchTextField()->text() == "qqzzxx"; })) << "the last search is not shown";
  driver().settle();
  EXPECT_TRUE(screen->noSearchResultsLabel()->isHidden());
  EXPECT_FALSE(screen->typeScrollView()->isHidden());
}

TEST_F(SearchScreen, TapsAndLongPressesOpenTheOptionsOrTheVideo) {
  usePhone();
  auto screen = open();
  searchFor(screen, "Midnight Compass");
  auto all = grid(*screen, sectionOf(*screen, 0));
  ASSERT_TRUE(all);

  // A programme: its options, with the page's programmes to step through.
  ASSERT_TRUE(driver().selectItem(all->collectionView(), ui::IndexPath::indexPathForItem(0, 0)));
  auto options = container->lastPresented();
  ASSERT_TRUE(options) << explain("no options");
  EXPECT_EQ(options->nib, "KLContentOptionsProgramViewController");
  EXPECT_NE(std::find(options->calls.begin(), options->calls.end(), "setContentId 700104 nil 1"), options->calls.end());

  // A film: its content is fetched, then the options of the product selling it.
  const std::size_t before = container->presented.size();
  ASSERT_TRUE(driver().selectItem(all->collectionView(), ui::IndexPath::indexPathForItem(1, 0)));
  ASSERT_TRUE(waitFor([&] { return container->presented.size() > before; })) << explain("no product options");
  EXPECT_TRUE(screen->content());
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsProductViewController");

  // A video: its watch address, outside the app; no options.
  const std::size_t presented = container->presented.size();
  ASSERT_TRUE(driver().selectItem(all->collectionView(), ui::IndexPath::indexPathForItem(2, 0)));
  const auto opened = ui::Application::sharedApplication().openedURLs();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), "http://127.0.0.1:" + std::to_string(port_) + "/watch?v=vMc01");
  EXPECT_EQ(container->presented.size(), presented);

  // A long press on a programme (the landscape cell's event).
  KLEventManager::postEvent(KLEventMyTvCellViewProgramLongPressed, Dictionary{{"programId", 700104}});
  EXPECT_EQ(container->presented.size(), presented + 1);
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsProgramViewController");
  // A long press naming a film id opens the film's options with the page's films and programmes.
  KLEventManager::postEvent(KLEventSearchCellViewLongPressed, Dictionary{{"movieId", 10002}});
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsViewController");
  EXPECT_NE(std::find(container->lastPresented()->calls.begin(), container->lastPresented()->calls.end(),
                      "setContentId 10002 nil 2"),
            container->lastPresented()->calls.end());
}

TEST_F(SearchScreen, TypeButtonsAndSwipesChooseThePage) {
  usePhone();
  auto screen = open();
  searchFor(screen, "Midnight Compass");
  auto pages = screen->resultsCollectionView();
  const double width = pages->bounds().size.width;
  ASSERT_TRUE(driver().tap(typeButton(*screen, "MOVIES")));
  EXPECT_EQ(screen->selectedPageIndex(), 2);
  ASSERT_TRUE(driver().runUntil([&] { return std::abs(pages->contentOffset().x - 2 * width) < 0.5; }))
      << explain("not scrolled to the films");
  // A swipe past half a page moves the selection on.
  driver().dragScrollView(pages, {2.6 * width, 0}, {0, 0});
  driver().finishGestures();
  EXPECT_EQ(screen->selectedPageIndex(), 3);

  // Without videos there are three pages: the videos button selects without scrolling.
  sim_.addFault("GET", "/youtube/v3/search", sim::Fault::withStatus(200, R"({"items":[]})", "application/json"));
  searchFor(screen, "Dnevnik");
  EXPECT_EQ(screen->searchResults().size(), 3u);
  ASSERT_TRUE(driver().tap(typeButton(*screen, "LIVE TV")));
  ASSERT_TRUE(driver().runUntil([&] { return std::abs(pages->contentOffset().x - width) < 0.5; }));
  ASSERT_TRUE(driver().tap(typeButton(*screen, "YOUTUBE")));
  driver().settle();
  EXPECT_EQ(screen->selectedPageIndex(), 3);
  EXPECT_NEAR(pages->contentOffset().x, width, 0.5);
}

// What the options screen asks of the search: two actions go to the screen
// that opened the search, after it closes; without it, the error text.
class SearchDelegateDouble : public KLContentSearchViewControllerDelegate {
 public:
  bool respondsToSearchAction(Action action) const override {
    return action == Action::switchToChannelWithChannelId || action == Action::playFromStartWithProgramId;
  }
  void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) override {
    calls.push_back("switch " + channelId.stringValue() + " " + categoryId.stringValue());
  }
  void contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) override {
    calls.push_back("start " + programId.stringValue() + " " + channelId.stringValue());
  }
  std::vector<std::string> calls;
};

TEST_F(SearchScreen, TwoActionsGoToTheScreenThatOpenedTheSearch) {
  usePhone();
  auto screen = open();
  EXPECT_TRUE(screen->respondsToAction(KLContentOptionsViewControllerDelegate::Action::switchToChannelWithChannelId));
  screen->contentOptionActionSwitchToChannelWithChannelId(Any(7), Any(2));
  EXPECT_EQ(ProgressOverlay::sharedView()->status(), "This action is not available here.");

  auto delegate = std::make_shared<SearchDelegateDouble>();
  screen->setSearchDelegate(delegate);
  screen->contentOptionActionSwitchToChannelWithChannelId(Any(7), Any(2));
  screen->contentOptionActionPlayFromStartWithProgramId(Any(700104), Any(104));
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"switch 7 2", "start 700104 104"}));
  EXPECT_EQ(container->dismissed.size(), 2u) << "the search closes first";
}

TEST_F(SearchScreen, ParentalEventsFromAnotherThreadReloadOnTheMainQueue) {
  usePhone();
  auto screen = open();
  searchFor(screen, "Midnight Compass");
  testing::offMain<bool>([] {
    KLEventManager::postEvent(KLEventParentalControlUnLocked);
    KLEventManager::postEvent(KLEventParentalControlLocked);
    return true;
  });
  driver().settle();
  EXPECT_EQ(byKind(*screen).all.size(), 6u);
}

// ---- the result pages alone ----

TEST_F(SearchScreen, ResultPageSeparatorsByRowDeviceAndDirection) {
  struct Case {
    const char* name;
    bool tablet, rtl;
    std::vector<bool> rows;  // rows 0 to 5
  };
  const Case cases[] = {
      {"phone LTR", false, false, {true, false, true, false, true, false}},
      {"phone RTL", false, true, {false, true, false, true, false, true}},
      {"tablet LTR", true, false, {true, true, false, true, true, false}},
      {"tablet RTL", true, true, {false, true, true, false, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use({c.name, c.tablet, c.rtl});
    for (long row = 0; row < 6; ++row) {
      EXPECT_EQ(KLContentSearchResultsCollectionViewController::separatorForRow(row), c.rows[static_cast<std::size_t>(row)]) << row;
    }
  }
}

class SearchResultPagesScreen : public SearchScreen {};

TEST_F(SearchResultPagesScreen, AFilmWithoutAProductNeverShowsWhatTheCellShowedBefore) {
  usePhone();
  auto screen = open();
  searchFor(screen, "Midnight Compass");
  auto films = byKind(*screen).films;
  ASSERT_EQ(films.size(), 1u);
  // A hit of another film the store does not sell, in the cell the first one used.
  auto withoutProduct = KLSearchResult::initWithDictionary(
      Any(Dictionary{{"type", "MOVIE"}, {"contentInfo", Dictionary{{"id", "ci-9"}, {"title", "Unsold"}}}}), nullptr);
  ASSERT_TRUE(withoutProduct);
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  auto list = std::make_shared<KLContentSearchResultsCollectionViewController>(layout);
  list->view()->setFrame({0, 0, 600, 400});
  list->setSearchResults({films[0]});
  auto cell = std::dynamic_pointer_cast<KLContentSearchVODCollectionViewCell>(
      list->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->titleLabel->text(), "The Midnight Compass");
  list->setSearchResults({withoutProduct});
  auto reused = std::dynamic_pointer_cast<KLContentSearchVODCollectionViewCell>(
      list->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(0, 0)));
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->titleLabel->text(), "Unsold");

  // Nothing: an empty grid. Item sizes: two to a row on a phone.
  list->setSearchResults({});
  EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), 0);
  auto size = list->sizeForItemAtIndexPath(*list->collectionView(), *layout, ui::IndexPath::indexPathForItem(0, 0));
  ASSERT_TRUE(size);
  EXPECT_NEAR(size->width, 300, 0.01);
  EXPECT_NEAR(size->height, 300 * 0.62 + 40, 0.01);

  // A tap on a film without a content info id posts nothing.
  bool posted = false;
  KLEventManager::listenForEvent(KLEventSearchCellViewSelected, this, [&](const auto&) { posted = true; });
  auto bare = KLSearchResult::initWithDictionary(Any(Dictionary{{"type", "MOVIE"}}), nullptr);
  list->setSearchResults({bare});
  list->didSelectItemAtIndexPath(*list->collectionView(), ui::IndexPath::indexPathForItem(0, 0));
  driver().settle();
  EXPECT_FALSE(posted);
  KLEventManager::removeListener(this);
}

// ---- pictures ----

TEST_F(SearchScreen, Pictures) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto screen = open();
    // Before the first search: "Search options" reads as the control it is,
    // its arrow on its trailing side.
    if (screen->optionsContainerView()->isHidden()) {
      auto options = screen->optionsButton();
      options->layoutIfNeeded();
      ASSERT_TRUE(options->imageView() && options->imageView()->image()) << explain("no arrow");
      const bool rtl = platform::ui::Device::currentDevice().userInterfaceLayoutDirection() ==
                       platform::ui::UserInterfaceLayoutDirection::rightToLeft;
      const auto arrow = options->imageView()->frame();
      const auto title = options->titleLabel()->frame();
      EXPECT_TRUE(rtl ? arrow.maxX() <= title.minX() : arrow.minX() >= title.maxX()) << explain("the arrow is not after the title");
      keepPicture(std::string("search-first-open-") + variant.name);
    }
    if (screen->optionsContainerView()->isHidden()) {
      ASSERT_TRUE(driver().tap(screen->optionsButton()));
    }
    searchFor(screen, "Midnight Compass");
    ASSERT_TRUE(waitFor([&] { return KLImageHelper::loadsInFlight() == 0; }));
    driver().settle();
    // Nothing of the header overlaps: the field ends before the buttons.
    const auto field = screen->searchTextField()->frame();
    const auto search = screen->searchButton()->frame();
    if (variant.rightToLeft) {
      EXPECT_GE(field.origin.x, search.origin.x + search.size.width);
    } else {
      EXPECT_LE(field.origin.x + field.size.width, search.origin.x);
    }
    // The type strip, as read from the left: left to right it starts at the
    // window's edge with all; right to left the films button starts at
    // W - n * (w + 1), then live and all, the videos button last. Each
    // button starts one point after the one before.
    auto buttons = screen->typeButtons();
    ASSERT_EQ(buttons.size(), 4u);
    std::sort(buttons.begin(), buttons.end(),
              [](const auto& a, const auto& b) { return a->frame().origin.x < b->frame().origin.x; });
    std::vector<std::string> titles;
    for (const auto& button : buttons) titles.push_back(button->textLabel()->text().value_or(""));
    const double width = screen->typeScrollView()->bounds().size.width;
    const double w = buttons[0]->frame().size.width;
    if (variant.rightToLeft) {
      EXPECT_EQ(titles, (std::vector<std::string>{"MOVIES", "LIVE TV", "ALL", "YOUTUBE"}));
      EXPECT_NEAR(buttons[0]->frame().origin.x, width - 4 * (w + 1), 0.5);
    } else {
      EXPECT_EQ(titles, (std::vector<std::string>{"ALL", "LIVE TV", "MOVIES", "YOUTUBE"}));
      EXPECT_NEAR(buttons[0]->frame().origin.x, 0, 0.5);
    }
    for (std::size_t i = 1; i < buttons.size(); ++i) {
      EXPECT_NEAR(buttons[i]->frame().origin.x, buttons[i - 1]->frame().maxX() + 1, 0.5) << titles[i];
      EXPECT_LE(buttons[i]->frame().maxX(), width + 0.5) << titles[i] << " within the strip";
    }
    // Each criteria box stands clear of its title, on the leading side.
    for (const auto& box : {screen->criteriaNameButton(), screen->criteriaDescriptionButton(),
                            screen->criteriaCastButton(), screen->criteriaGenreButton()}) {
      box->layoutIfNeeded();
      const auto icon = box->imageView()->frame();
      const auto title = box->titleLabel()->frame();
      SCOPED_TRACE(box->titleLabel()->text().value_or(""));
      if (variant.rightToLeft) {
        EXPECT_GE(icon.origin.x, title.origin.x + title.size.width);
      } else {
        EXPECT_GE(title.origin.x, icon.origin.x + icon.size.width);
      }
    }
    keepPicture(std::string("search-") + variant.name);
    // The no-results state.
    sim_.addFault("GET", "/youtube/v3/search", sim::Fault::withStatus(200, R"({"items":[]})", "application/json"));
    searchFor(screen, "zzzz");
    EXPECT_FALSE(screen->noSearchResultsLabel()->isHidden());
    keepPicture(std::string("search-empty-") + variant.name);
  }
}

}  // namespace
}  // namespace lumidor
