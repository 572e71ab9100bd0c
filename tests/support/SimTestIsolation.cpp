// What the simulated middleware keeps per process rather than per instance,
// put back between the tests that share a process: the signatures' lifetime
// a test shortened and the line-up size a test chose.
#include "sim/ChannelCatalogue.h"
#include "sim/Playback.h"
#include "support/TestIsolation.h"

namespace {

constexpr int kSignatureLifetimeSeconds = 3600;

const bool kSimResetsRegistered = [] {
  lumidor_test::addResetBetweenTests([] {
    lumidor::sim::setSignatureLifetime(kSignatureLifetimeSeconds);
    lumidor::sim::ChannelCatalogue::setSharedChannelCount(lumidor::sim::ChannelCatalogue::kChannelCount);
  });
  return true;
}();

}  // namespace
