#pragma once
#include <cstdint>

#include "shell/home/KLWidget.h"

namespace lumidor {

// The title and lines both most-watched widgets draw above their row.
class KLTitledRowWidget : public KLWidget {
 public:
  void setStructure() override;
  void noDataAvailable() override;
  // The title and lines are drawn again at the new width, the cards laid
  // out again; a loading indicator or message stays.
  void widgetDidResize() override;

 protected:
  // Whether a vertical line closes the row on its trailing side.
  virtual bool hasTrailingLine() const { return false; }
};

// The most-watched channels: one row of cards (records are
// KLTopWatchedChannel) with the picture of the programme on air, its title
// and the channel's name. A tap plays the channel, a long press opens its
// programme's options.
class KLTopWatchedChannelsWidget : public KLTitledRowWidget {
 public:
  KLTopWatchedChannelsWidget();
  void setupSizeWidth(std::uint64_t width, std::uint64_t height);
  void reloadContent() override;

 protected:
  bool hasTrailingLine() const override { return widgetWidth() != 1; }
};

// The most-watched films: one row of poster cards (records are KLProduct);
// a tap opens the film's product screen.
class KLTopWatchedMoviesWidget : public KLTitledRowWidget {
 public:
  KLTopWatchedMoviesWidget();
  void reloadContent() override;
};

}  // namespace lumidor
