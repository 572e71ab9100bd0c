// The simulated middleware's channel line-up for a benchmark, sized before
// the middleware is made: a middleware's store sells the channels of the
// catalogue there was when it was made (all but its last ten), so a
// middleware made first sells the default line-up's channels alone, and
// the app lists only those of a larger catalogue. A member declared before
// the middleware's.
#pragma once

#include "sim/ChannelCatalogue.h"

namespace lumidor::bench {

struct LineUp {
  explicit LineUp(int channels) { sim::ChannelCatalogue::setSharedChannelCount(channels); }
};

}  // namespace lumidor::bench
