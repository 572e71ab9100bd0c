#pragma once
#include <optional>
#include <string>

#include "platform/base/Error.h"

namespace lumidor {

using platform::base::Error;
using platform::base::ErrorPtr;

// The app's error domain: every error KLError makes carries it.
inline constexpr const char* kKLErrorDomain = "tv.lumidor.LumidorTV.ErrorDomain";

// The factory of the app's errors and the table of their texts.
class KLError {
 public:
  KLError() = delete;

  // A new app error with the code and the code's text.
  static ErrorPtr errorWithCode(long code);
  // A new app error with the code as given and the description as given; a
  // missing description leaves the error without one.
  static ErrorPtr errorWithDescription(std::optional<std::string> description, long code);
  // The code's text: fixed, looked up in the current language at the call,
  // or "" for a code without one.
  static std::string descriptionForCode(long code);
};

}  // namespace lumidor
