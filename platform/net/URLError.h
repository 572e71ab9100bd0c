#pragma once
#include <string>

#include "platform/base/Error.h"
#include "platform/net/URL.h"

// The URL loading error codes of the platform (domain NSURLErrorDomain), as
// the app compares them.
namespace platform::net {

enum URLErrorCode : long {
  kURLErrorUnknown = -1,
  kURLErrorCancelled = -999,
  kURLErrorBadURL = -1000,
  kURLErrorTimedOut = -1001,
  kURLErrorUnsupportedURL = -1002,
  kURLErrorCannotFindHost = -1003,
  kURLErrorCannotConnectToHost = -1004,
  kURLErrorNetworkConnectionLost = -1005,
  kURLErrorHTTPTooManyRedirects = -1007,
  kURLErrorResourceUnavailable = -1008,
  kURLErrorNotConnectedToInternet = -1009,
  kURLErrorBadServerResponse = -1011,
  kURLErrorDataLengthExceedsMaximum = -1103,
  kURLErrorSecureConnectionFailed = -1200,
};

// The platform's description of a code ("The request timed out.").
std::string urlErrorDescription(long code);

// An error in NSURLErrorDomain with the description and the failing URL's
// string in its user info; `detail` (what the transport said) goes under
// the debug-description key when given.
ErrorPtr makeURLError(long code, const URL& failingURL, const std::string& detail = {});

}  // namespace platform::net
