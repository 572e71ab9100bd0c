/*
 * Turns an answer's header fields into a lifetime in seconds, with the parsing left to
 * CachedURLResponse; a missing head also leaves a console line, a missing field does not.
 */
#include "pipeline/Response.h"

#include "middleware/rest/CachedURLResponse.h"
#include "core/Console.h"

namespace lumidor {

std::optional<double> Response::maxAge() const {
  if (!httpResponse) {
    consolePrint("No headers available to extract Max-Age");
    return std::nullopt;
  }
  // Only the field named exactly "Cache-Control" counts.
  for (const auto& [name, value] : httpResponse->allHeaderFields()) {
    if (name != "Cache-Control") continue;
    auto seconds = CachedURLResponse::parseMaxAge(value);
    if (!seconds) return std::nullopt;
    return static_cast<double>(*seconds);
  }
  return std::nullopt;
}

}  // namespace lumidor
