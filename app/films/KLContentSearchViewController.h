#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "middleware/records/SearchResultProtocol.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/TextField.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLContentSearchViewControllerDelegate.h"
#include "shell/KLRoutedScreens.h"

namespace platform::ui {
class Button;
class CollectionView;
class ImageView;
class Label;
class ScrollView;
class View;
}  // namespace platform::ui

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

class KLCategoryMenuButton;
class KLLastSearchResults;
class KLTextField;
class KOLContent;

// The full-screen search over the catalogue (films), the guide
// (programmes) and, when YOUTUBE_API_KEY is set, the public video site:
// a query, four criteria boxes, and the hits sorted into pages side by side
// (all, live, films, videos; reversed right to left) picked by the type
// buttons or by swiping. A tap opens a hit's content options (a film's
// through its product) or a video's watch address; a long press opens the
// options too. The profile's last search shows again when the screen opens.
//
// Each search shows the blocking loader, asks the catalogue and the video
// site at once, and sorts the hits into pages on a global queue (a film hit
// is kept only with the on-demand product that sells it); the pages replace
// those shown on the main queue, unless a newer search was started
// meanwhile: an earlier query's late answers are dropped. A failed video
// search still shows the catalogue's hits and puts the error's text in the
// loader. A query that is blank once trimmed is sent nowhere.
class KLContentSearchViewController : public KLBaseViewController,
                                      public KLContentSearchSetup,
                                      public platform::ui::CollectionViewDataSource,
                                      public platform::ui::CollectionViewDelegateFlowLayout,
                                      public platform::ui::TextFieldDelegate {
 public:
  using Page = SearchResultList;
  using Pages = std::vector<Page>;

  static constexpr const char* kNibName = "KLContentSearchViewController";
  // The route makes the screen by its nib names (phone: "~iPhone").
  static void registerScreen();

  KLContentSearchViewController();
  ~KLContentSearchViewController() override;

  // ---- Properties ----
  const std::shared_ptr<platform::ui::View>& searchContainerView() const { return searchContainerView_; }
  const std::shared_ptr<platform::ui::ImageView>& searchLoupImageView() const { return searchLoupImageView_; }
  const std::shared_ptr<KLTextField>& searchTextField() const { return searchTextField_; }
  const std::shared_ptr<platform::ui::Button>& searchButton() const { return searchButton_; }
  const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }
  const std::shared_ptr<platform::ui::Button>& optionsButton() const { return optionsButton_; }
  const std::shared_ptr<platform::ui::View>& optionsContainerView() const { return optionsContainerView_; }
  const std::shared_ptr<platform::ui::Button>& criteriaNameButton() const { return criteriaNameButton_; }
  const std::shared_ptr<platform::ui::Button>& criteriaDescriptionButton() const { return criteriaDescriptionButton_; }
  const std::shared_ptr<platform::ui::Button>& criteriaCastButton() const { return criteriaCastButton_; }
  const std::shared_ptr<platform::ui::Button>& criteriaGenreButton() const { return criteriaGenreButton_; }
  const std::shared_ptr<platform::ui::CollectionView>& resultsCollectionView() const { return resultsCollectionView_; }
  const std::shared_ptr<platform::ui::Label>& noSearchResultsLabel() const { return noSearchResultsLabel_; }
  const std::shared_ptr<platform::ui::ScrollView>& typeScrollView() const { return typeScrollView_; }
  const std::vector<std::shared_ptr<KLCategoryMenuButton>>& typeButtons() const { return typeButtons_; }
  bool onInit() const { return onInit_; }
  long selectedPageIndex() const { return selectedPageIndex_; }
  const Pages& searchResults() const { return searchResults_; }
  bool isSwippingPages() const { return isSwippingPages_; }
  const std::shared_ptr<KOLContent>& content() const { return content_; }
  std::shared_ptr<KLContentSearchViewControllerDelegate> searchDelegate() const { return searchDelegate_.lock(); }
  void setSearchDelegate(const std::shared_ptr<KLContentSearchViewControllerDelegate>& delegate) override {
    searchDelegate_ = delegate;
  }
  // Whether the video site is searched too: YOUTUBE_API_KEY is not "".
  static bool isVideoSearchOn();

  // ---- Life cycle ----
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- Actions ----
  void search();
  void showOptions();
  void closeSearchView();
  void didSelectCriteriaButton(platform::ui::Button& button);
  void didSelectTypeButton(KLCategoryMenuButton& button);
  // The criteria words of the ticked boxes in the order of the options
  // container's subviews; nothing when none or all four are ticked.
  std::optional<std::vector<std::string>> selectedCriteria() const;

  // The hits sorted into pages (blocking: asks the store for each film's
  // product): all, live, films, and videos when there are any; reversed
  // right to left. Film hits without a product are left out.
  static Pages pagesForSearchResults(const SearchResultList& hits);

  // ---- Content options ----
  bool respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const override;
  void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) override;

  // ---- Text field ----
  bool textFieldShouldReturn(platform::ui::TextField& textField) override;

  // ---- Pages ----
  long numberOfSectionsInCollectionView(platform::ui::CollectionView& collectionView) override;
  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndScrollingAnimation(platform::ui::ScrollView& scrollView) override;

 private:
  void buildViews();
  void layoutViews();
  void addTypeButtons();
  void registerEvents();
  void reloadCollectionView();
  void setCriteriaButton(platform::ui::Button& button, bool selected);
  void restoreCriteria(const std::optional<std::vector<std::string>>& criteria);
  // The pages of a search (or of the last one) on screen.
  // `anyHits`: the search found something, shown or not (a film hit without
  // a product is left out of the pages but still counts).
  void showPages(Pages pages, bool anyHits);
  void scrollToSelectedPage(bool animated);
  void highlightTypeButton(long index);
  void didSelectCellNotification(const platform::foundation::Notification& notification);
  void didLongPressedCellNotification(const platform::foundation::Notification& notification);
  // The page's programmes (and, for a film, its films) for the options
  // screen's stepping, then the options of that id.
  void showOptionsForMovieId(const Any& movieId);
  void showOptionsForProgramId(const Any& programId);
  platform::base::Array currentPageItems(bool withMovies) const;
  std::weak_ptr<KLContentSearchViewController> weakSelf();

  std::shared_ptr<platform::ui::View> searchContainerView_;
  std::shared_ptr<platform::ui::ImageView> searchLoupImageView_;
  std::shared_ptr<KLTextField> searchTextField_;
  std::shared_ptr<platform::ui::Button> searchButton_;
  std::shared_ptr<platform::ui::Button> closeButton_;
  std::shared_ptr<platform::ui::Button> optionsButton_;
  std::shared_ptr<platform::ui::View> optionsContainerView_;
  std::shared_ptr<platform::ui::Button> criteriaNameButton_;
  std::shared_ptr<platform::ui::Button> criteriaDescriptionButton_;
  std::shared_ptr<platform::ui::Button> criteriaCastButton_;
  std::shared_ptr<platform::ui::Button> criteriaGenreButton_;
  std::shared_ptr<platform::ui::CollectionView> resultsCollectionView_;
  std::shared_ptr<platform::ui::Label> noSearchResultsLabel_;
  std::shared_ptr<platform::ui::ScrollView> typeScrollView_;
  std::vector<std::shared_ptr<KLCategoryMenuButton>> typeButtons_;
  std::optional<platform::ui::Color> headerColor_;
  bool onInit_ = true;
  long selectedPageIndex_ = 0;
  Pages searchResults_;
  bool isSwippingPages_ = false;
  std::shared_ptr<KOLContent> content_;
  std::weak_ptr<KLContentSearchViewControllerDelegate> searchDelegate_;
  // Bumped by every search: answers of an earlier one are dropped.
  std::uint64_t searchGeneration_ = 0;
};

}  // namespace lumidor
