/*
 * Forwards console lines and the console's on/off state to the platform's console, and formats
 * errors as text.
 */
#include "core/Console.h"

#include "platform/base/Console.h"
#include "platform/base/Error.h"

namespace lumidor {

void consolePrint(std::string_view line) { platform::base::Console::print(line); }
bool consoleEnabled() { return platform::base::Console::enabled(); }

}  // namespace lumidor

namespace lumidor {

std::string consoleErrorDescription(const std::shared_ptr<const platform::base::Error>& error) {
  if (!error) return "(null)";
  // The description is copied as it stands, so quotes inside it are not escaped.
  return "Error Domain=" + error->domain() + " Code=" + std::to_string(error->code()) + " \"" +
         error->localizedDescription() + "\"";
}

}  // namespace lumidor
