/*
 * Shows search hits in a grid and turns a tap into an event or an opened link. The hit's type
 * steers both halves: it picks the cell class and the way the cell is filled, and later what a tap
 * does. The list in searchResults_ is the state they share, replaced as a whole by
 * setSearchResults and read by row with a bounds check. A tap on a film leaves the main thread to
 * fetch its media and returns there to post the event.
 */
#include "films/KLContentSearchResultsCollectionViewController.h"

#include "store/KOLSdk.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLSearchResult.h"
#include "middleware/records/KLYoutubeResultItem.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IndexPath.h"
#include "shell/controls/KLContentSearchVODCollectionViewCell.h"
#include "shell/controls/KLMyContentRecordingCollectionViewCell.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Dictionary;
using pavkit::Pavkit;

KLContentSearchResultsCollectionViewController::KLContentSearchResultsCollectionViewController(
    std::shared_ptr<ui::CollectionViewLayout> layout)
    : ui::CollectionViewController(std::move(layout)) {}

void KLContentSearchResultsCollectionViewController::viewDidLoad() {
  ui::CollectionViewController::viewDidLoad();
  auto grid = collectionView();
  // Both classes must be registered before the first cell is dequeued under their identifiers.
  grid->registerClassForCellWithReuseIdentifier<KLMyContentRecordingCollectionViewCell>(
      KLMyContentRecordingCollectionViewCell::kReuseIdentifier);
  grid->registerClassForCellWithReuseIdentifier<KLContentSearchVODCollectionViewCell>(
      KLContentSearchVODCollectionViewCell::kReuseIdentifier);
  grid->setBackgroundColor(ui::Color::clearColor());
  grid->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  grid->setShowsVerticalScrollIndicator(true);
  grid->setShowsHorizontalScrollIndicator(false);
  grid->setAlwaysBounceVertical(true);
  grid->setAlwaysBounceHorizontal(false);
  grid->setAccessibilityIdentifier("content collection view");
}

void KLContentSearchResultsCollectionViewController::setSearchResults(const SearchResultList& searchResults) {
  // The list is replaced before the reload, because the reload asks for counts and cells from it.
  searchResults_ = searchResults;
  collectionView()->reloadData();
}

// Left to right on a tablet, rows 0 and 1 show the separator and row 2 does not, as 2 + 1 = 3;
// right to left, row 0 goes without and rows 1 and 2 show it. On a phone, row 0 shows it and row 1
// does not, and right to left it is the reverse.
bool KLContentSearchResultsCollectionViewController::separatorForRow(long row) {
  const long s = Pavkit::isRTL() ? 0 : 1;
  if (Pavkit::isPad()) return (row + s) % 3 != 0;
  return (row + s) % 2 == 1;
}

long KLContentSearchResultsCollectionViewController::numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(searchResults_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLContentSearchResultsCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  const long row = indexPath.item();
  SearchResultPtr hit;
  // A row outside the list leaves hit null, which is then treated as KLSearchResultTypeNone: it
  // gets a poster cell and ends in the default branch.
  if (row >= 0 && static_cast<std::size_t>(row) < searchResults_.size()) hit = searchResults_[static_cast<std::size_t>(row)];
  const std::uint64_t type = hit ? hit->type() : KLSearchResultTypeNone;
  // This choice must agree with the switch below. A landscape type added there but not here would
  // be given a poster cell, the dynamic cast would yield null and the cell would not be filled.
  const bool landscape = type == KLSearchResultTypeProgram || type == KLYoutubeResultItem::kType;
  auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(
      landscape ? KLMyContentRecordingCollectionViewCell::kReuseIdentifier
                : KLContentSearchVODCollectionViewCell::kReuseIdentifier,
      indexPath);
  const bool separator = separatorForRow(row);
  switch (type) {
    case KLSearchResultTypeProgram:
      if (auto landscapeCell = std::dynamic_pointer_cast<KLMyContentRecordingCollectionViewCell>(cell)) {
        // The static cast does no check at run time: it relies on hits of the programme, movie and
        // info types being KLSearchResult objects.
        landscapeCell->setSearchResult(std::static_pointer_cast<KLSearchResult>(hit), separator);
      }
      break;
    case KLSearchResultTypeMovie:
    case KLSearchResultTypeInfo:
      if (auto poster = std::dynamic_pointer_cast<KLContentSearchVODCollectionViewCell>(cell)) {
        auto result = std::static_pointer_cast<KLSearchResult>(hit);
        // A hit whose product is not known shows its own film rather than
        // what the reused cell showed last.
        if (auto product = result->product()) {
          poster->setProduct(product, separator);
        } else {
          poster->setMovie(result->movie(), separator);
        }
      }
      break;
    case KLYoutubeResultItem::kType:
      if (auto landscapeCell = std::dynamic_pointer_cast<KLMyContentRecordingCollectionViewCell>(cell)) {
        landscapeCell->setYoutubeMovie(static_cast<const KLYoutubeResultItem&>(*hit));
        // setYoutubeMovie takes no separator flag, unlike the setters of the other branches, so
        // the view is switched here, with the sense reversed.
        landscapeCell->rightSeparatorView->setHidden(!separator);
      }
      break;
    default:
      KLLog(3, "Could not get search result");
      break;
  }
  return cell;
}

std::optional<ui::Size> KLContentSearchResultsCollectionViewController::sizeForItemAtIndexPath(
    ui::CollectionView& collectionView, ui::CollectionViewLayout&, const ui::IndexPath&) {
  // A tablet grid 900 wide gives cells of 300 by 300 * 0.62 + 50 = 236; a phone grid 400 wide
  // gives 200 by 200 * 0.62 + 40 = 164.
  const double width = collectionView.bounds().size.width;
  if (Pavkit::isPad()) return ui::Size{width / 3, width / 3 * 0.62 + 50};
  return ui::Size{width / 2, width / 2 * 0.62 + 40};
}

void KLContentSearchResultsCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                                              const ui::IndexPath& indexPath) {
  // Done before any early return, so a tap that leads nowhere does not leave its cell selected.
  collectionView.deselectItemAtIndexPath(indexPath, true);
  const long row = indexPath.item();
  if (row < 0 || static_cast<std::size_t>(row) >= searchResults_.size()) return;
  // A copy of the pointer, so the hit outlives a change of the list while the tap is being
  // handled.
  const SearchResultPtr hit = searchResults_[static_cast<std::size_t>(row)];
  if (!hit) return;
  switch (hit->type()) {
    case KLSearchResultTypeProgram: {
      const auto& program = std::static_pointer_cast<KLSearchResult>(hit)->program();
      // The same event is posted for films, but with the key "content" in place of "programId"; a
      // listener can tell the two by the key.
      if (program) KLEventManager::postEvent(KLEventSearchCellViewSelected, Dictionary{{"programId", program->id()}});
      break;
    }
    case KLSearchResultTypeMovie:
    case KLSearchResultTypeInfo: {
      const auto& movie = std::static_pointer_cast<KLSearchResult>(hit)->movie();
      auto contentInfo = movie ? movie->contentInfo() : nullptr;
      // Each test guards the next one. Without an id the tap does nothing, and no fetch is
      // started.
      if (!contentInfo || !contentInfo->contentInfoId() || contentInfo->contentInfoId()->empty()) break;
      // The content media may have to be fetched: off the main thread, the
      // event back on it.
      platform::dispatch::global()->async([contentInfo] {
        platform::base::ErrorPtr error;
        // Runs on the background queue and may take a while. The block captures contentInfo and
        // not the controller, so it does not depend on the screen still being open.
        auto media = KOLSdk::sharedInstance().store()->syncContentMediasForContentInfo(*contentInfo, &error);
        platform::dispatch::main()->async([contentInfo, media = std::move(media)] {
          // Missing media means the fetch failed, and no event is posted. A list that arrived
          // empty passes this test and still leads to an event.
          if (!media) {
            KLLog(3, "Failed to retrieve content medias for content info with id: %@",
                  contentInfo->contentInfoId().value_or(""));
            return;
          }
          // Copies the fetched media into the list type that KOLContent takes; that list is then
          // moved into the new content.
          KLContentProtocol::ContentMediaItems items(media->begin(), media->end());
          auto content = KOLContent::initWithContentInfo(contentInfo, std::move(items));
          KLEventManager::postEvent(KLEventSearchCellViewSelected, Dictionary{{"content", Any::object(content)}});
        });
      });
      break;
    }
    case KLYoutubeResultItem::kType:
      // An address that cannot be parsed opens nothing.
      if (auto url = platform::net::URL::parse(hit->youtubeUrl())) {
        ui::Application::sharedApplication().openURL(*url, Dictionary{}, nullptr);
      }
      break;
    // Hits of other types ignore the tap without a log line.
    default:
      break;
  }
}

}  // namespace lumidor
