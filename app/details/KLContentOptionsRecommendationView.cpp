/*
 * Fills and serves a horizontal strip of recommended items whose numeric type decides how each
 * item is read, sized, drawn and reported when tapped. Data enters through setContentData, which
 * filters and orders the list, stores it and builds a fresh collection view; that view then calls
 * back for counts, sizes, cells and taps, and those answers read the stored list and type. An
 * empty list ends in the no-content text instead. The strip must be owned by a shared_ptr before
 * content is set, since both the listeners and the collection view are wired through
 * shared_from_this.
 */
#include "details/KLContentOptionsRecommendationView.h"

#include <algorithm>
#include <set>

#include "channeldata/KLUserChannel.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "store/DetailsText.h"
#include "details/KLContentOptionsEpgRecommendationsCollectionViewCell.h"
#include "details/KLContentOptionsVodRecommendationsCollectionViewCell.h"
#include "store/ProductViewModel.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "core/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "shell/controls/KLProgramImageWithTimeView.h"
#include "model/KLProductProtocol.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

namespace {
// These two predicates choose the cell class at registration, at dequeuing and at sizing, so a new
// type belongs in exactly one of them. A type in neither, such as 0 or 6, registers no cell,
// measures 0 by 0 and draws as a plain empty cell.
bool stripShowsProgrammes(std::uint64_t type) { return type == 1 || type == 3 || type == 4; }
// Type 8 is counted here because products share the film cell, though their items are read as
// KLProductProtocol and take their own path when drawn and tapped.
bool stripShowsFilms(std::uint64_t type) { return type == 2 || type == 5 || type == 8; }
const char* const kMultivariantCaption = "Multivariant";
}  // namespace

// The frames set here are provisional, as layoutSubviews replaces them. Listeners and the
// collection view wait until content arrives, because shared_from_this cannot be used while the
// object is still being constructed.
KLContentOptionsRecommendationView::KLContentOptionsRecommendationView(ui::Rect frame) : View(frame) {
  auto& theme = KLThemeManager::sharedInstance();
  setBackgroundColor(ui::Color::clearColor());
  setClipsToBounds(false);
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, frame.size.width, kTitleHeight});
  titleLabel_->setFont(theme.fontWithFontSize(2, 0));
  titleLabel_->setTextColor(theme.colorText());
  titleLabel_->setText(details::localized("RAZIV_CONTENT_OPTION_RECOMMENDATIONS"));
  separatorView_ = std::make_shared<ui::View>(ui::Rect{0, kTitleHeight - 1, frame.size.width, 1});
  separatorView_->setBackgroundColor(theme.colorSeparator());
  loadingLabel_ = std::make_shared<ui::Label>(ui::Rect{0, kTitleHeight, frame.size.width, 40});
  loadingLabel_->setFont(theme.fontWithFontSize(1, 0));
  loadingLabel_->setTextColor(theme.colorText());
  loadingLabel_->setHidden(true);
  addSubview(titleLabel_);
  addSubview(separatorView_);
  addSubview(loadingLabel_);
  setAccessibilityLabel("recommendations");
}

// Listeners are registered under the raw this pointer, so they have to go before this address can
// belong to another object.
KLContentOptionsRecommendationView::~KLContentOptionsRecommendationView() { KLEventManager::removeListener(this); }

// Runs on each setContentData; the flag keeps later calls from registering the same pair of
// listeners again.
void KLContentOptionsRecommendationView::listenForParentalChanges() {
  if (listening_) return;
  listening_ = true;
  std::weak_ptr<ui::View> weak = shared_from_this();
  auto reload = [weak](const auto&) {
    // The strip may be destroyed between the event and its turn on the main queue, so the weak
    // pointer is locked inside the queued block and not when the event arrives. The collection
    // view is tested too, as an empty first list leaves none.
    platform::dispatch::main()->async([weak] {
      auto self = std::static_pointer_cast<KLContentOptionsRecommendationView>(weak.lock());
      if (self && self->collectionView_) self->collectionView_->reloadData();
    });
  };
  KLEventManager::listenForEvent(KLEventParentalControlLocked, this, reload);
  KLEventManager::listenForEvent(KLEventParentalControlUnLocked, this, reload);
}

void KLContentOptionsRecommendationView::layoutSubviews() {
  View::layoutSubviews();
  const ui::Size size = bounds().size;
  // The title and the loading text keep the screen's margin from its edges
  // (the strip itself runs from edge to edge).
  const double margin = std::min(pavkit::Pavkit::isPad() ? 20.0 : 12.0, size.width / 4);
  titleLabel_->setFrame({margin, 0, std::max(0.0, size.width - 2 * margin), kTitleHeight});
  separatorView_->setFrame({0, kTitleHeight - 1, size.width, 1});
  loadingLabel_->setFrame({margin, kTitleHeight, std::max(0.0, size.width - 2 * margin), 40});
  if (collectionView_) collectionView_->setFrame({0, kTitleHeight, size.width, size.height - kTitleHeight});
}

// Leaves the list and the collection view as they are. The text stays until setContentData hides
// it or showNoData replaces it.
void KLContentOptionsRecommendationView::showLoader() {
  loadingLabel_->setText(details::localized("RAZIV_LOADING"));
  loadingLabel_->setHidden(false);
}

void KLContentOptionsRecommendationView::showNoData() {
  // The caller has already emptied the list, so this reload takes away the cells of the previous
  // content; the collection view itself stays.
  if (collectionView_) collectionView_->reloadData();
  loadingLabel_->setText(details::localized("RAZIV_NO_CONTENT"));
  loadingLabel_->setHidden(false);
}

// Stores the id that a tap later lends to a product without one. The three-argument overload
// leaves an id stored earlier in place.
void KLContentOptionsRecommendationView::setContentData(const platform::base::Array& items, const Channels& channels,
                                                        std::uint64_t type,
                                                        const std::optional<std::string>& subscriptionId) {
  subscriptionId_ = subscriptionId;
  setContentData(items, channels, type);
}

void KLContentOptionsRecommendationView::setContentData(const platform::base::Array& items, const Channels& channels,
                                                        std::uint64_t type) {
  listenForParentalChanges();
  platform::base::Array list;
  // Only type 1 is filtered; types 3 and 4 also show programmes but keep the whole list. With
  // channel 7 offering HLS and channel 9 not, programmes on 7, 9, 7 leave the two on 7. An item
  // that is no KLProgram is dropped, and an empty channel map leaves nothing.
  if (type == 1) {
    std::set<std::int64_t> hls;
    for (const auto& [id, channel] : channels) {
      if (channel && channel->hasMobileResourcesInHls()) hls.insert(id);
    }
    for (const auto& item : items) {
      auto program = item.getObject<KLProgram>();
      if (program && hls.count(program->channelId().intValue())) list.push_back(item);
    }
  } else {
    list = items;
  }
  // The type has to be stored before makeCollectionView, which registers the cell class it calls
  // for.
  optionsType_ = type;
  allChannels_ = channels;
  if (Pavkit::isRTL()) std::reverse(list.begin(), list.end());
  recommendationsData_ = std::move(list);
  if (recommendationsData_.empty()) {
    showNoData();
    return;
  }
  // The view is replaced and not reloaded because its registered cell class belongs to the former
  // type. It has to be reset as well as removed, since makeCollectionView returns at once while
  // the pointer is set.
  if (collectionView_) collectionView_->removeFromSuperview();
  collectionView_.reset();
  makeCollectionView();
  collectionView_->reloadData();
  loadingLabel_->setHidden(true);
  if (Pavkit::isRTL()) {
    // A new view has no item positions until it is laid out, so layout comes before the scroll. A
    // list A, B, C is stored as C, B, A, and scrolling to item 2 brings A to the right edge, where
    // reading starts.
    collectionView_->layoutIfNeeded();
    collectionView_->scrollToItemAtIndexPath(
        ui::IndexPath::indexPathForItem(static_cast<long>(recommendationsData_.size()) - 1, 0),
        ui::CollectionViewScrollPositionRight, false);
  }
}

void KLContentOptionsRecommendationView::makeCollectionView() {
  if (collectionView_) return;
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setMinimumLineSpacing(Pavkit::isPad() ? 40.0 : 30.0);
  layout->setMinimumInteritemSpacing(0);
  layout->setScrollDirection(ui::CollectionViewScrollDirection::horizontal);
  const ui::Size size = bounds().size;
  collectionView_ =
      std::make_shared<ui::CollectionView>(ui::Rect{0, kTitleHeight, size.width, size.height - kTitleHeight}, layout);
  auto self = std::static_pointer_cast<KLContentOptionsRecommendationView>(shared_from_this());
  collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
  collectionView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(
      std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self)));
  collectionView_->setShowsHorizontalScrollIndicator(true);
  collectionView_->setScrollIndicatorInsets({0, 0, -3.0, 0});
  collectionView_->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  collectionView_->setBackgroundColor(ui::Color::clearColor());
  // The class and identifier registered here must match the ones cellForItemAtIndexPath dequeues
  // for the same type, as it casts the result without a check.
  if (stripShowsProgrammes(optionsType_)) {
    collectionView_->registerClassForCellWithReuseIdentifier<KLContentOptionsEpgRecommendationsCollectionViewCell>(
        KLContentOptionsEpgRecommendationsCollectionViewCell::kReuseIdentifier);
  } else if (stripShowsFilms(optionsType_)) {
    collectionView_->registerClassForCellWithReuseIdentifier<KLContentOptionsVodRecommendationsCollectionViewCell>(
        KLContentOptionsVodRecommendationsCollectionViewCell::kReuseIdentifier);
  }
  addSubview(collectionView_);
}

std::shared_ptr<ui::CollectionViewCell> KLContentOptionsRecommendationView::getViewForIndex(std::size_t index) {
  if (!collectionView_) return nullptr;
  const auto cells = collectionView_->visibleCells();
  return index < cells.size() ? cells[index] : nullptr;
}

long KLContentOptionsRecommendationView::numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(recommendationsData_.size());
}

std::optional<ui::Size> KLContentOptionsRecommendationView::sizeForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                   ui::CollectionViewLayout&,
                                                                                   const ui::IndexPath& indexPath) {
  const double height = collectionView.bounds().size.height;
  if (stripShowsProgrammes(optionsType_)) return ui::Size{Pavkit::isPad() ? 180.0 : 112.0, height};
  if (stripShowsFilms(optionsType_)) {
    // Under a heading of 30, a strip 150 high leaves 120 for the cell, so a film is 79.2 wide. A
    // product with variants whose badge needs 95 gets 95.
    double width = 0.66 * height;
    // A product's "Multivariant" badge is read whole: its cell is never
    // narrower than the badge (it ran over the neighbours).
    const auto row = static_cast<std::size_t>(indexPath.item());
    if (optionsType_ == 8 && row < recommendationsData_.size()) {
      auto product = recommendationsData_[row].getObject<KLProductProtocol>();
      if (product && !product->productVariants().empty()) {
        width = std::max(width, KLProgramImageWithTimeView::widthFittingCaption(kMultivariantCaption));
      }
    }
    return ui::Size{width, height};
  }
  return ui::Size{0, 0};
}

std::shared_ptr<ui::CollectionViewCell> KLContentOptionsRecommendationView::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  const auto row = static_cast<std::size_t>(indexPath.item());
  const bool inside = row < recommendationsData_.size();
  if (stripShowsProgrammes(optionsType_)) {
    auto cell = std::static_pointer_cast<KLContentOptionsEpgRecommendationsCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(
            KLContentOptionsEpgRecommendationsCollectionViewCell::kReuseIdentifier, indexPath));
    if (!inside) {
      // Dequeued cells are reused, so a row past the list must be cleared or it would show the
      // programme it held before.
      cell->setProgram(nullptr, std::string());
      return cell;
    }
    auto program = recommendationsData_[row].getObject<KLProgram>();
    std::string channelName;
    // A null programme is given the same end marker as an unknown channel, so both are logged and
    // drawn with an empty channel name.
    const auto found = program ? allChannels_.find(program->channelId().intValue()) : allChannels_.end();
    if (found != allChannels_.end() && found->second) {
      channelName = found->second->name().value_or("");
    } else {
      KLLogger::log(3, __func__, __LINE__, "Could not get channel name for program!");
    }
    cell->setProgram(program, channelName);
    cell->setAccessibilityLabel("recommended item " + std::to_string(row));
    return cell;
  }
  if (optionsType_ == 2 || optionsType_ == 5) {
    auto cell = std::static_pointer_cast<KLContentOptionsVodRecommendationsCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(
            KLContentOptionsVodRecommendationsCollectionViewCell::kReuseIdentifier, indexPath));
    cell->setContent(inside ? recommendationsData_[row] : Any());
    cell->setAccessibilityLabel("recommended item " + std::to_string(row));
    return cell;
  }
  if (optionsType_ == 8 && inside) {
    auto cell = std::static_pointer_cast<KLContentOptionsVodRecommendationsCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(
            KLContentOptionsVodRecommendationsCollectionViewCell::kReuseIdentifier, indexPath));
    auto product = recommendationsData_[row].getObject<KLProductProtocol>();
    if (auto model = ProductViewModel::initWithProduct(product)) {
      consolePrint("Checking viewModel productInfo " + model->productInfo());
      // The caption and the variants test are the same as in sizeForItemAtIndexPath; change them
      // together, or the cell no longer fits its badge.
      cell->setImagePath(model->image(), product->productVariants().empty() ? "" : kMultivariantCaption);
    }
    cell->setAccessibilityLabel("recommended item " + std::to_string(row));
    return cell;
  }
  return std::make_shared<ui::CollectionViewCell>();
}

// Turns a tapped row into one delegate call at most, chosen by type. The row counts within the
// stored list, after filtering and right-to-left reversal, so an index passed on is a position in
// recommendationsData and not in the array the caller supplied.
void KLContentOptionsRecommendationView::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
  const auto row = static_cast<std::size_t>(indexPath.item());
  if (row >= recommendationsData_.size()) return;
  const Any& item = recommendationsData_[row];
  auto delegate = delegate_.lock();
  using Op = KLContentOptionsRecommendationViewDelegate::Operation;
  if (stripShowsProgrammes(optionsType_)) {
    auto program = item.getObject<KLProgram>();
    if (program && !program->id().isNull() && delegate && delegate->respondsToRecommendation(Op::selectItemById)) {
      delegate->didSelectRecommendationItemById(program->id());
    }
  } else if (optionsType_ == 2 || optionsType_ == 5) {
    // Written before the checks below, so the category changes even when no delegate is there to
    // take the item.
    KLUserStorage::persistCurrentCategoryId(Any(-5));
    if (item.isNull() || !delegate) return;
    // The call without an index wins when the delegate answers to both.
    if (delegate->respondsToRecommendation(Op::selectContent)) {
      delegate->didSelectRecommendetContent(item);
    } else if (delegate->respondsToRecommendation(Op::selectContentAtIndex)) {
      delegate->didSelectRecommendetContent(item, row);
    }
  } else if (optionsType_ == 8) {
    auto product = item.getObject<KLProductProtocol>();
    // The subscription screen lends its subscription to a product without one.
    if (product && !product->subscriptionId()) product->setSubscriptionId(subscriptionId_);
    KLUserStorage::persistCurrentCategoryId(Any(-5));
    if (product && delegate && delegate->respondsToRecommendation(Op::selectProductAtIndex)) {
      delegate->didSelectProduct(product, row);
    }
  }
}

}  // namespace lumidor
