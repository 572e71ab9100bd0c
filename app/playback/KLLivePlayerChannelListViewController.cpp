/*
 * Runs the live player's side panel: a column that walks the tree of categories and channels, and
 * a programme list that opens beside it. Data is fetched on a background queue and applied on the
 * main queue, where the blocks first check that the panel still exists. A level load updates the
 * current category, the title and the rows; opening a channel's programmes widens the panel, finds
 * the current programme, resets the list and then loads today. A shared generation counter lets a
 * later opening or closing overrule an earlier one. setupWithWaveOffset has to run before a level
 * is loaded, because the loads use its views.
 */
#include "playback/KLLivePlayerChannelListViewController.h"

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "core/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
using platform::base::Date;
namespace dispatch = platform::dispatch;

namespace {

std::string panelText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// A null id matches nothing, not even another null, so an unset selection never counts as the same
// channel. Ids are compared by their string value and not by the type they are held in.
bool samePanelId(const Any& a, const Any& b) { return !a.isNull() && !b.isNull() && a.stringValue() == b.stringValue(); }

// A row carries either a channel or a category and leaves the other null; these rows fill the
// second place, while loadChannelsForCategoryId fills the first.
KLPlayerChannelListView::Rows categoryRows(const std::vector<std::shared_ptr<KLUserChannelCategory>>& categories) {
  KLPlayerChannelListView::Rows rows;
  for (const auto& c : categories) rows.push_back({nullptr, c});
  return rows;
}

}  // namespace

// The programme list starts one point past this width, at 213 or 316, so those numbers in
// showProgramList must change together with it. With extraWidth the open panel measures 462 on a
// phone and 710 elsewhere.
double KLLivePlayerChannelListViewController::columnWidth() { return Pavkit::isPhone() ? 212 : 315; }
double KLLivePlayerChannelListViewController::extraWidth() { return Pavkit::isPhone() ? 250 : 395; }

KLLivePlayerChannelListViewController::KLLivePlayerChannelListViewController() { setWithBackgroundImage(false); }

// Queued blocks hold this weak pointer, so a slow fetch does not keep a closed panel alive.
std::weak_ptr<KLLivePlayerChannelListViewController> KLLivePlayerChannelListViewController::weakSelf() {
  return std::dynamic_pointer_cast<KLLivePlayerChannelListViewController>(self());
}

void KLLivePlayerChannelListViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  setScreenName("Channel list");
  // -1 means the column's place is not known yet; narrow does not move the panel back while it is
  // negative.
  viewOriginX_ = -1;
  view()->setBackgroundColor(Color::clearColor());
  // The panel slides over the playing picture as one kept picture, drawn
  // again only when what it shows changes.
  view()->layer()->setShouldRasterize(true);
}

void KLLivePlayerChannelListViewController::viewDidAppear(bool animated) {
  KLBaseViewController::viewDidAppear(animated);
  viewOriginX_ = static_cast<long>(view()->frame().minX());
}

void KLLivePlayerChannelListViewController::setupWithWaveOffset(double offset) {
  const bool phone = Pavkit::isPhone();
  const bool rtl = Pavkit::isRTL();
  const double width = columnWidth();
  const double titleHeight = phone ? 20 : 40;
  const double backWidth = phone ? 10 : 40;
  auto& theme = KLThemeManager::sharedInstance();
  titleView_ = std::make_shared<View>(Rect(0, 0, width, titleHeight));
  titleView_->setBackgroundColor(theme.colorMenuHeader());
  view()->addSubview(titleView_);

  auto weak = weakSelf();
  // Both the arrow and the title get this handler, so a tap anywhere in the header goes up one
  // level.
  auto goBack = [weak](Control&, const Event*) {
    if (auto s = weak.lock()) s->goBackButtonTouchEvent();
  };
  // In a right-to-left layout the x comes from the panel's own width, not from the column's. The
  // two buttons therefore meet without a gap only if the panel is exactly one column wide at this
  // call.
  backButton_ = std::make_shared<Button>(ButtonType::custom,
                                         Rect(rtl ? view()->bounds().width() - backWidth : 0, 0, backWidth, titleHeight));
  backButton_->setImage(KLImageHelper::getImageForKey(rtl ? "showParentCategoryIconRtl" : "showParentCategoryIcon"),
                        ControlStateNormal);
  backButton_->imageView()->setContentMode(ContentMode::scaleAspectFit);
  backButton_->addTarget(this, goBack, ControlEventTouchUpInside);
  backButton_->setAccessibilityLabel("parent category");
  titleView_->addSubview(backButton_);

  titleButton_ = std::make_shared<Button>(ButtonType::custom, Rect(rtl ? 0 : backWidth, 0, width - backWidth, titleHeight));
  titleButton_->titleLabel()->setFont(theme.fontWithFontSize(2, 4));
  titleButton_->setTitleColor(theme.colorText(), ControlStateNormal);
  titleButton_->setContentHorizontalAlignment(rtl ? ControlContentHorizontalAlignment::right
                                                  : ControlContentHorizontalAlignment::left);
  // The back button's arrow fills its narrow column: the title keeps a gap.
  const double gap = 4;
  titleButton_->setContentEdgeInsets(EdgeInsets{0, rtl ? 0 : gap, 0, rtl ? gap : 0});
  titleButton_->addTarget(this, goBack, ControlEventTouchUpInside);
  titleButton_->setAccessibilityLabel("category title");
  titleView_->addSubview(titleButton_);

  // The list takes the height left under the title bar, as the panel measures at this moment.
  channelListView_ = KLPlayerChannelListView::make(
      Rect(0, titleView_->frame().maxY(), width, view()->bounds().height() - titleHeight), offset);
  channelListView_->setDelegate(std::dynamic_pointer_cast<KLPlayerChannelListViewDelegate>(self()));
  view()->addSubview(channelListView_);
}

void KLLivePlayerChannelListViewController::setChannel(const ChannelPtr& channel, const CategoryPtr& andCategory) {
  currentChannel_ = channel;
  currentChannelCategory_ = andCategory;
  // The old rows go before the fetch starts. If the category is then not found, the load returns
  // early and the list stays cleared.
  if (channelListView_) channelListView_->setData(std::nullopt, false, false, Any());
  loadChannelsForCategoryId(andCategory ? andCategory->id() : Any());
}

void KLLivePlayerChannelListViewController::setTitleText(const std::string& title) {
  titleButton_->setTitle(platform::foundation::uppercase(title), ControlStateNormal);
}

void KLLivePlayerChannelListViewController::setTitleButtonsEnabled(bool enabled) {
  backButton_->setEnabled(enabled);
  titleButton_->setEnabled(enabled);
}

void KLLivePlayerChannelListViewController::goBackButtonTouchEvent() {
  // Fetches nothing itself; the data for the level above comes from loadParentChannelCategories.
  if (channelListView_) channelListView_->scrollToParent();
}

void KLLivePlayerChannelListViewController::reloadData() {
  if (channelListView_) channelListView_->reloadData();
  if (programListView_) programListView_->reloadData();
}

// ---- the levels of the tree

void KLLivePlayerChannelListViewController::loadChannelsForCategoryId(const Any& categoryId) {
  // Without a category nothing on the panel changes. With a category but no channel list, the
  // title and current category move on while the rows stay as they were. Neither case shows an
  // error.
  auto weak = weakSelf();
  dispatch::global()->async([weak, categoryId] {
    auto category = KLChannelManager::getCategoryById(categoryId, nullptr);
    std::optional<KLChannelManager::ChannelList> channels;
    if (category) channels = KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(categoryId, nullptr);
    dispatch::main()->async([weak, category, channels] {
      auto s = weak.lock();
      if (!s || !category) return;
      s->currentChannelCategory_ = category;
      s->setTitleText(category->name().value_or(""));
      s->setTitleButtonsEnabled(true);
      if (!channels) return;
      KLPlayerChannelListView::Rows rows;
      for (const auto& channel : *channels) rows.push_back({channel, nullptr});
      // The current channel's id goes along with the rows; the category levels pass an empty id
      // instead.
      s->channelListView_->setData(rows, false, false, s->currentChannel_ ? s->currentChannel_->id() : Any());
    });
  });
}

void KLLivePlayerChannelListViewController::loadChildCategoriesForCategoryId(const Any& categoryId) {
  auto weak = weakSelf();
  dispatch::global()->async([weak, categoryId] {
    // An unknown category ends the load silently, while a known one whose children cannot be read
    // shows an error. By then the title and current category have already changed. The error needs
    // no panel, so it appears even if the panel has gone.
    auto category = KLChannelManager::getCategoryById(categoryId, nullptr);
    std::optional<KLChannelManager::Categories> children;
    if (category) children = KLChannelManager::getChildCategoriesForCategoryId(categoryId, nullptr);
    dispatch::main()->async([weak, category, children] {
      auto s = weak.lock();
      if (!category) return;
      if (s) {
        s->currentChannelCategory_ = category;
        s->setTitleText(category->name().value_or(""));
        s->setTitleButtonsEnabled(true);
      }
      if (!children) {
        Util::showLoaderWithError(std::string("Could not load child categories!"));
        return;
      }
      if (s) s->channelListView_->setData(categoryRows(*children), false, false, Any());
    });
  });
}

void KLLivePlayerChannelListViewController::loadParentChannelCategories() {
  // The open programme list belongs to a channel of the level being left, so it is closed first.
  hideProgramList();
  auto weak = weakSelf();
  // A parent id of -1 marks a category at the top of the tree, and the same -1 is the id whose
  // children are the top categories. This branch also serves a panel that has no category yet.
  if (!currentChannelCategory_ || currentChannelCategory_->parentId() == -1) {
    dispatch::global()->async([weak] {
      auto top = KLChannelManager::getChildCategoriesForCategoryId(Any(-1), nullptr);
      dispatch::main()->async([weak, top] {
        if (!top) {
          Util::showLoaderWithError(std::string("Could not load top categories!"));
          return;
        }
        auto s = weak.lock();
        if (!s) return;
        s->setTitleText(panelText("RAZIV_CHANNEL_LIST_TOP_CATEGORY_TITLE"));
        // There is nothing above the top level, so both buttons go off; the other level loads turn
        // them on again.
        s->setTitleButtonsEnabled(false);
        // The first flag is true for both upward loads and false for the downward ones; the second
        // is true only for the top level.
        s->channelListView_->setData(categoryRows(*top), true, true, Any());
      });
    });
    return;
  }
  // The id is copied here because the member may change on the main queue while the fetch runs.
  // From category 7 with parent 3, the panel first makes 3 current and shows its name, then asks
  // getParentCategoriesForCategoryId(3) for the rows.
  const Any parentId(currentChannelCategory_->parentId());
  dispatch::global()->async([weak, parentId] {
    auto parent = KLChannelManager::getCategoryById(parentId, nullptr);
    dispatch::main()->async([weak, parent] {
      auto s = weak.lock();
      if (!s || !parent) return;
      // The parent is the panel's category before its level is fetched;
      // the screen's state changes on the main queue only.
      s->currentChannelCategory_ = parent;
      s->setTitleText(parent->name().value_or(""));
      s->setTitleButtonsEnabled(true);
      const Any id = parent->id();
      dispatch::global()->async([weak, id] {
        auto list = KLChannelManager::getParentCategoriesForCategoryId(id);
        dispatch::main()->async([weak, list] {
          if (!list) {
            Util::showLoaderWithError(std::string("Could not load parent category!"));
            return;
          }
          if (auto s = weak.lock()) s->channelListView_->setData(categoryRows(*list), true, false, Any());
        });
      });
    });
  });
}

void KLLivePlayerChannelListViewController::playSelectedChannel(const ChannelPtr& channel) {
  // The choice is remembered before the delegate is asked, so it holds even if nobody plays it.
  // The category passed on is the one the panel currently stands in.
  currentChannel_ = channel;
  if (auto d = channelListDelegate_.lock(); d && d->respondsToPlayChannel()) d->playChannel(channel, currentChannelCategory_);
}

// ---- the programme list

void KLLivePlayerChannelListViewController::setViewX(double x) {
  Rect f = view()->frame();
  view()->setFrame(Rect(x, f.minY(), f.width(), f.height()));
}

void KLLivePlayerChannelListViewController::setListX(double x) {
  // The title bar and the list are separate views; moving both to the same x keeps the column in
  // one piece.
  Rect l = channelListView_->frame();
  channelListView_->setFrame(Rect(x, l.minY(), l.width(), l.height()));
  Rect t = titleView_->frame();
  titleView_->setFrame(Rect(x, t.minY(), t.width(), t.height()));
}

void KLLivePlayerChannelListViewController::narrow() {
  // Undoes the widening of showProgramList. Left to right, cutting the width is enough. Right to
  // left, the panel was also shifted left and the column shifted right inside it, so both go back.
  Rect f = view()->frame();
  view()->setFrame(Rect(f.minX(), f.minY(), columnWidth(), f.height()));
  if (Pavkit::isRTL()) {
    if (viewOriginX_ >= 0) setViewX(static_cast<double>(viewOriginX_));
    setListX(0);
  }
}

void KLLivePlayerChannelListViewController::showProgramList() {
  const bool phone = Pavkit::isPhone();
  const bool rtl = Pavkit::isRTL();
  Rect f = view()->frame();
  // The column's place is read from the layout while the list is closed:
  // the panel is never shown as a contained screen, so no appearance
  // callback tells it.
  if (f.width() <= columnWidth()) viewOriginX_ = static_cast<long>(f.minX());
  // The new width is absolute, not added to the old one, so a second call while the panel is open
  // leaves it unchanged.
  view()->setFrame(Rect(f.minX(), f.minY(), columnWidth() + extraWidth(), f.height()));
  // Right to left, the extra room must open on the left. With the column at 600 on a phone, the
  // panel moves to 350 and the column to 250 inside it, so it stays at 600 on screen. Counting
  // from viewOriginX_ and not from the current frame keeps repeated calls from drifting.
  if (rtl) {
    setViewX(static_cast<double>(viewOriginX_) - extraWidth());
    setListX(extraWidth());
  }
  // The list is made on first use and kept. It starts hidden, which is how the code below knows to
  // fade it in. On a phone it is 462 - 212 - 1 = 249 wide.
  if (!programListView_) {
    const double width = view()->bounds().width() - columnWidth() - 1;
    programListView_ = KLPlayerProgramListView::make(Rect(rtl ? 0 : (phone ? 213 : 316), 0, width,
                                                          view()->bounds().height() - (phone ? 25 : 45)));
    programListView_->setDelegate(std::dynamic_pointer_cast<KLPlayerProgramListViewDelegate>(self()));
    programListView_->setHidden(true);
    view()->addSubview(programListView_);
  }
  Util::showLoaderBlocking(true, true);
  // Every opening takes a new number and its result counts only while that number is current. If
  // opening 4 is followed by opening 5, the answer to 4 is dropped even if it arrives last.
  const std::uint64_t generation = ++programListGeneration_;
  // The selection is copied for the background block, since another tap may change the member
  // before the fetch ends.
  const Any channelId = selectedChannelId_;
  auto weak = weakSelf();
  dispatch::global()->async([weak, channelId, generation] {
    auto program = KLEpgManager::getCurrentProgramForChannelId(channelId);
    dispatch::main()->async([weak, program, channelId, generation] {
      auto s = weak.lock();
      if (!s) return;
      if (generation != s->programListGeneration_) return;
      // If another channel's programmes are still on show, they and the panel's width stay as they
      // are.
      if (!program) {
        Util::showLoaderWithError(panelText("RAZIV_EPG_NO_PROGRAM_AVAILABLE"));
        // Nothing to show: the panel goes back to its column, so no empty
        // width lies over the picture taking its taps.
        if (s->programListView_->isHidden()) s->narrow();
        return;
      }
      Util::hideLoader();
      auto list = s->programListView_;
      list->resetDataWithChannelId(channelId, program->id());
      // A list already on show is refilled in place; only a hidden one fades in.
      if (list->isHidden()) {
        list->setAlpha(0);
        list->setHidden(false);
        View::animateWithDuration(0.3, [list] { list->setAlpha(1); });
      }
      // Today is asked once the list is reset, so the reset cannot wipe it.
      s->loadProgramForChannelId(channelId, platform::base::Clock::currentDate());
    });
  });
}

void KLLivePlayerChannelListViewController::hideProgramList() {
  if (!programListView_ || programListView_->isHidden()) return;
  auto list = programListView_;
  // Taking a new number drops an opening still waiting for its programme. The number is checked
  // again after the fade, so a list opened anew in the meantime is not hidden.
  const std::uint64_t generation = ++programListGeneration_;
  auto weak = weakSelf();
  View::animateWithDuration(
      0.3, [list] { list->setAlpha(0.1); },
      [weak, list, generation](bool) {
        auto s = weak.lock();
        if (!s || generation != s->programListGeneration_) return;
        list->setHidden(true);
        // The panel narrows only after the fade, as the list needs the extra width while it is
        // still visible.
        s->narrow();
      });
}

void KLLivePlayerChannelListViewController::showProgramForChannelId(const Any& channelId) {
  // Choosing the channel whose programmes are on show closes them. The test must come before the
  // new id is stored, or it would always match. Choosing 5 opens the list, 5 again closes it, and
  // 8 instead switches the open list to channel 8.
  if (samePanelId(selectedChannelId_, channelId) && programListView_ && !programListView_->isHidden()) {
    hideProgramList();
    return;
  }
  selectedChannelId_ = channelId;
  showProgramList();
}

void KLLivePlayerChannelListViewController::loadProgramForChannelId(const Any& channelId, Date andDate) {
  auto weak = weakSelf();
  dispatch::global()->async([weak, channelId, andDate] {
    std::optional<KLEpgManager::Programs> programs;
    // For a day outside the available guide dates no programmes are fetched, and the list receives
    // an empty optional together with the date. It is still told, so it can tell which day the
    // answer belongs to.
    if (KLEpgManager::p_isEpgDateAvailable(andDate)) programs = KLEpgManager::getProgramListForChannelId(channelId, andDate);
    dispatch::main()->async([weak, channelId, andDate, programs] {
      auto s = weak.lock();
      if (!s || !s->programListView_) return;
      // A day of a channel the list no longer shows is dropped.
      if (!samePanelId(s->programListView_->currentChannelId(), channelId)) return;
      s->programListView_->setProgramList(programs, andDate);
    });
  });
}

}  // namespace lumidor
