// Strings tables (Localizable.strings), as the localisation manager reads
// the tables it keeps and writes back the ones it renews. A table that
// parses is written out and parsed again: the same entries come back, in
// the same order, and writing them again gives the same text.
#include <string>

#include "FuzzSupport.h"
#include "platform/foundation/StringsFile.h"

namespace strings = platform::foundation::StringsFile;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumidor::fuzz::setUpOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto table = strings::parse(text);
  if (!table) return 0;
  const std::string written = strings::serialize(*table);
  const auto again = strings::parse(written);
  LUMIDOR_FUZZ_CHECK(again.has_value(), "written: " + written);
  LUMIDOR_FUZZ_CHECK(*again == *table, "written: " + written);
  LUMIDOR_FUZZ_CHECK(strings::serialize(*again) == written, "written: " + written);
  return 0;
}
