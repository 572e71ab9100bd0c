#pragma once
// The two ways a middleware answer's body can go wrong that every request
// path must survive: cut short (the whole length announced, half sent) and
// past the body limit. Each comes with the platform error code the path ends in.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"
#include "sim/Fault.h"

namespace lumidor::testing {

struct BodyFault {
  const char* name;
  sim::Fault fault;
  long errorCode;  // the platform's code of the failure
};

inline void PrintTo(const BodyFault& f, std::ostream* os) { *os << f.name; }

inline auto bodyFaults() {
  namespace net = platform::net;
  return ::testing::Values(
      BodyFault{"Truncated", sim::Fault::truncatedBody(), net::kURLErrorNetworkConnectionLost},
      BodyFault{"Oversized", sim::Fault::oversizedBody(net::URLSessionConfiguration::kDefaultMaximumResponseBodySize + 1),
                net::kURLErrorDataLengthExceedsMaximum});
}

inline std::string bodyFaultName(const ::testing::TestParamInfo<BodyFault>& info) { return info.param.name; }

}  // namespace lumidor::testing
