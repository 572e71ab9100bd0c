/*
 * Describes one entry of a content's options: a type number is turned into a translated title, an
 * icon name and the name of the handler to run. The constructor does all of this once, from a
 * table indexed by the type, with one type treated apart. Nothing here runs the handler; the
 * action only carries its name as text.
 */
#include "details/KLContentOptionAction.h"

#include "store/DetailsText.h"

namespace lumidor {

namespace {

// The title is a localisation key, translated when an action is built; icon and handler are copied
// as they stand, the handler's final colon included.
struct Kind {
  const char* title;
  const char* icon;
  const char* handler;
};

// A row's position is its type number, counted from 0: type 5 gives the trailer row and type 24,
// the last, the parental lock. Inserting, removing or moving a row therefore shifts the meaning of
// those after it, and must go together with the type values. Rows may share texts: 7 and 8 have
// the same title and icon but different handlers, while 14, 15 and 16 differ in title and share
// one handler.
constexpr Kind kKinds[] = {
    {"RAZIV_CONTENT_OPTION_WATCH", "contentOptionsWatchAction", "contentOptionActionWatch:"},
    {"RAZIV_CONTENT_OPTION_WATCH", "contentOptionsWatchAction", "contentOptionActionWatchRecording:"},
    {"RAZIV_CONTENT_OPTION_WATCH_LIVE", "contentOptionsWatchAction", "contentOptionActionWatchLive:"},
    {"RAZIV_CONTENT_OPTION_PLAY_FROM_START", "contentOptionsWatchAction", "contentOptionActionPlayFromStart:"},
    {"RAZIV_CONTENT_OPTION_SWITCH_TO_CHANNEL", "contentOptionsWatchAction", "contentOptionActionSwitchToChannel:"},
    {"RAZIV_CONTENT_OPTION_TRAILER", "contentOptionsTrailerAction", "contentOptionActionTrailer:"},
    {"RAZIV_CONTENT_OPTION_RECORD", "contentOptionsRecordAction", "contentOptionActionRecord:"},
    {"RAZIV_CONTENT_OPTION_DELETE_RECORDING", "contentOptionsRecordAction", "contentOptionActionRemoveScheduleRecord:"},
    {"RAZIV_CONTENT_OPTION_DELETE_RECORDING", "contentOptionsRecordAction", "contentOptionActionDeleteRecording:"},
    {"RAZIV_CONTENT_OPTION_SET_REMINDER", "contentOptionsReminderAction", "contentOptionActionSetReminder:"},
    {"RAZIV_CONTENT_OPTION_UNSET_REMINDER", "contentOptionsReminderAction", "contentOptionActionUnsetReminder:"},
    {"RAZIV_CONTENT_OPTION_SAVE_RECORDING", "contentOptionsRecordAction", "contentOptionActionAdoptRecording:"},
    {"RAZIV_CONTENT_OPTION_SHARE", "contentOptionsShareAction", "contentOptionActionShare:"},
    {"RAZIV_CONTENT_OPTION_RECOMMEND", "contentOptionsWatchAction", "contentOptionActionRecommend:"},
    {"RAZIV_CONTENT_OPTION_PURCHASE", "contentOptionsBuyAction", "contentOptionActionPurchase:"},
    {"RAZIV_CONTENT_OPTION_PURCHASE_PACKAGE", "contentOptionsBuyAction", "contentOptionActionPurchase:"},
    {"RAZIV_PURCHASE_PREORDER", "contentOptionsBuyAction", "contentOptionActionPurchase:"},
    {"RAZIV_CONTENT_OPTION_MARK_FAVOURITE", "contentOptionsFavoriteAction", "contentOptionActionMarkFavourite:"},
    {"RAZIV_CONTENT_OPTION_UNMARK_FAVOURITE", "contentOptionsFavoriteAction", "contentOptionActionUnmarkFavourite:"},
    {"RAZIV_CONTENT_OPTION_FLING", "contentOptionsFlingAction", "contentOptionActionFling:"},
    {"RAZIV_CONTENT_OPTION_RECORD_SERIES", "contentOptionsRecordAction", "contentOptionActionRecordSeries:"},
    {"RAZIV_CONTENT_OPTION_DELETE_SERIES_RECORDING", "contentOptionsRecordAction",
     "contentOptionActionDeleteSeriesRecording:"},
    {"RAZIV_CONTENT_OPTION_SAVE_EPISODE", "contentOptionsRecordAction", "contentOptionActionSaveEpisode:"},
    {"RAZIV_PARENTAL_UNLOCK_OPTION", "purchaseLockedIcon", "contentOptionActionParentalUnlock:"},
    {"RAZIV_PARENTAL_LOCK_OPTION", "purchaseLockedIcon", "contentOptionActionParentalLock:"},
};

}  // namespace

// Answers an object for an unknown type too, so a non-null result does not mean the type was
// recognised.
std::shared_ptr<KLContentOptionAction> KLContentOptionAction::initWithType(std::uint64_t type, bool enabled) {
  return std::make_shared<KLContentOptionAction>(type, enabled);
}

KLContentOptionAction::KLContentOptionAction(std::uint64_t type, bool enabled) : enabled_(enabled), type_(type) {
  // This type has no row in the table, so it must be caught before the lookup, which would give it
  // another kind's texts or none.
  if (type == KLContentOptionActionTypeCheckPurchase) {
    title_ = details::localized("RAZIV_PURCHASE_CHECK_AGAIN");
    icon_ = "contentOptionsBuyAction";
    selectorString_ = "contentOptionActionCheckPurchase:";
    return;
  }
  // Keeps the index within the 25 rows: an unknown type from 25 up leaves with its title, icon and
  // handler unassigned, but keeps its type and enabled flag.
  if (type >= std::size(kKinds)) return;
  const auto& kind = kKinds[type];
  title_ = details::localized(kind.title);
  icon_ = kind.icon;
  selectorString_ = kind.handler;
}

// An action whose type was not recognised has no title and prints "(null)" in its place.
std::string KLContentOptionAction::description() const { return "Content Option Action: " + title_.value_or("(null)"); }

}  // namespace lumidor
