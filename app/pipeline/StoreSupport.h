#pragma once
#include <string>

#include "platform/base/Error.h"

// What the newer road's stores and APIs share.
namespace lumidor::StoreSupport {

// An error's localized description for a console line ("" without one).
inline std::string describe(const platform::ErrorPtr& error) {
  return error ? error->localizedDescription() : std::string();
}

}  // namespace lumidor::StoreSupport
