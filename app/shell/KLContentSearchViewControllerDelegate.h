#pragma once
#include "platform/base/Any.h"

namespace lumidor {

// What the search screen asks of the screen that opened it when the user
// picks an action on a hit. Every operation is optional: the search screen
// asks respondsToSearchAction first. The default bodies do nothing. The
// operations have the names (and a base screen the bodies) of the content
// options' actions of the same names.
class KLContentSearchViewControllerDelegate {
 public:
  enum class Action {
    watchWithMovieId,
    showVariantsForContent,
    watchTrailerWithMovieId,
    switchToChannelWithChannelId,
    playFromStartWithProgramId,
  };
  using Any = platform::base::Any;

  virtual ~KLContentSearchViewControllerDelegate() = default;

  virtual bool respondsToSearchAction(Action action) const { return false; }

  virtual void contentOptionActionWatchWithMovieId(const Any& movieId) {}
  virtual void contentOptionActionShowVariantsForContent(const Any& content) {}
  virtual void contentOptionActionWatchTrailerWithMovieId(const Any& movieId) {}
  virtual void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) {}
  virtual void contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) {}
};

}  // namespace lumidor
