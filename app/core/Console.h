#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace lumidor {

// The operation road's diagnostic lines, on the app's console
// (platform::base::Console): one whole line per call, whatever the thread.
void consolePrint(std::string_view line);
// Whether a console line printed now reaches anything.
bool consoleEnabled();

// Prints the line `build` makes, built only when something takes it.
template <class Build>
void consolePrintBuilt(Build&& build) {
  if (consoleEnabled()) consolePrint(std::forward<Build>(build)());
}

}  // namespace lumidor

namespace platform::base {
class Error;
}

namespace lumidor {

// An error's full description, as the platform prints one:
// Error Domain=kolvane Code=-1 "Unexpected status code: 500"; "(null)" for none.
std::string consoleErrorDescription(const std::shared_ptr<const platform::base::Error>& error);

}  // namespace lumidor
