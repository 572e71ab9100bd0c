#pragma once
#include <chrono>

namespace lumidor::sim {

// The middleware's time: the real time, or the real time moved by an offset
// (lumidor-sim --at), so that the guide, the recordings and the live streams
// live at another hour of today while the time runs on. OAuth timestamps
// and the HTTP cache's dates stay on the real time: a client signs with the
// real clock whatever hour it shows.
std::chrono::system_clock::time_point middlewareNow();
long long middlewareNowMs();
void setMiddlewareTimeOffset(std::chrono::milliseconds offset);

}  // namespace lumidor::sim
