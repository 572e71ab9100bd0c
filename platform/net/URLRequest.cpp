/*
 * Builds a request from its URL, cache policy and time-out.
 */
#include "platform/net/URLRequest.h"

namespace platform::net {

// Passing exactly 60 seconds counts as not set, so a session then applies its configuration's
// time-out.
URLRequest::URLRequest(URL url, CachePolicy cachePolicy, base::TimeInterval timeoutInterval)
    : url_(std::move(url)),
      timeout_(timeoutInterval),
      timeoutSet_(timeoutInterval != kDefaultTimeoutInterval),
      cachePolicy_(cachePolicy) {}

}  // namespace platform::net
