#pragma once
#include <cstdint>
#include <memory>

#include "platform/base/Any.h"

namespace lumidor {

class KOLMediaVariantsProviderProtocol;
class PurchaseActionDelegate;

// The actions a content-options screen sends to the screen that opened it,
// all optional. The options screen asks respondsToAction before it calls
// one; an implementer overrides the operations it answers and lists them in
// respondsToAction (calling the base's respondsToAction for the rest).
//
// Content, ids and products are the records of the options screen passed on
// as they are (platform::base::Any: a number, a text or a shared record).
class KLContentOptionsViewControllerDelegate {
 public:
  enum class Action {
    watchWithMovieId,
    showMediaVariants,
    showVariantsForContent,
    watchWithContent,
    watchTrailerWithMovieId,
    watchTrailerWithContent,
    watchWithRecordingUid,
    watchLiveWithChannelId,
    playFromStartWithProgramId,
    switchToChannelWithChannelId,
    showPurchaseScreen,
    parentalLocked,
    parentalUnLocked,
  };
  using Any = platform::base::Any;

  virtual ~KLContentOptionsViewControllerDelegate() = default;

  // Whether this object answers the operation; nothing by default.
  virtual bool respondsToAction(Action action) const { return false; }
  // Whether this is the film player: a recording removed while it plays
  // hands over to live TV.
  virtual bool isFilmPlayer() const { return false; }

  virtual void contentOptionActionWatchWithMovieId(const Any& movieId) {}
  virtual void contentOptionActionShowMediaVariants(const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider) {}
  virtual void contentOptionActionShowVariantsForContent(const Any& content) {}
  virtual void contentOptionActionWatchWithContent(const Any& content, const platform::base::Dictionary& userData) {}
  virtual void contentOptionActionWatchTrailerWithMovieId(const Any& movieId) {}
  virtual void contentOptionActionWatchTrailerWithContent(const Any& content) {}
  virtual void contentOptionActionWatchWithRecordingUid(const Any& recordingUid) {}
  virtual void contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any& categoryId) {}
  virtual void contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) {}
  virtual void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) {}
  virtual void contentOptionActionShowPurchaseScreen(const Any& product,
                                                     const std::shared_ptr<PurchaseActionDelegate>& purchaseDelegate) {}
  virtual void contentOptionActionParentalLocked() {}
  virtual void contentOptionActionParentalUnLocked() {}
};

}  // namespace lumidor
