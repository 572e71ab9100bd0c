/*
 * Turns a loading error code into an error object: the code picks a fixed text, which goes into
 * the user info beside the failing URL's string.
 */
#include "platform/net/URLError.h"

#include "platform/base/CocoaError.h"

namespace platform::net {

std::string urlErrorDescription(long code) {
  switch (code) {
    case kURLErrorCancelled: return "cancelled";
    case kURLErrorBadURL: return "bad URL";
    case kURLErrorTimedOut: return "The request timed out.";
    case kURLErrorUnsupportedURL: return "unsupported URL";
    case kURLErrorCannotFindHost: return "A server with the specified hostname could not be found.";
    case kURLErrorCannotConnectToHost: return "Could not connect to the server.";
    case kURLErrorNetworkConnectionLost: return "The network connection was lost.";
    case kURLErrorHTTPTooManyRedirects: return "too many HTTP redirects";
    case kURLErrorResourceUnavailable: return "resource unavailable";
    case kURLErrorNotConnectedToInternet: return "The Internet connection appears to be offline.";
    case kURLErrorBadServerResponse: return "bad server response";
    case kURLErrorDataLengthExceedsMaximum: return "resource exceeds maximum size";
    case kURLErrorSecureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    // Codes without a case land here, kURLErrorUnknown among them, so a description is never
    // empty: -1 and -1006 both give "unknown error".
    default: return "unknown error";
  }
}

ErrorPtr makeURLError(long code, const URL& failingURL, const std::string& detail) {
  base::Dictionary info;
  info.set(base::kLocalizedDescriptionKey, urlErrorDescription(code));
  info.set(base::kURLErrorFailingURLStringKey, failingURL.absoluteString());
  // An empty detail, the default, leaves the key out, so where the key is present there is text
  // under it.
  if (!detail.empty()) info.set(base::kDebugDescriptionErrorKey, detail);
  // The code goes in unchanged even when its text fell back to "unknown error", so callers can
  // still compare the number.
  return base::Error::make(base::kURLErrorDomain, code, std::move(info));
}

}  // namespace platform::net
