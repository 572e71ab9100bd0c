#include "middleware/records/KLStoreRecordSupport.h"

#include "platform/base/Coerce.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"

namespace lumidor::KLStoreRecordSupport {

using platform::base::Any;

std::uint64_t codeForWord(const Any* value, const WordTable& table) {
  const std::string* word = value ? value->getString() : nullptr;
  if (!word) return 0;
  for (const auto& [text, code] : table) {
    if (*word == text) return code;
  }
  return 0;
}

std::optional<double> realValue(const Any* value) {
  if (!value) return std::nullopt;
  if (value->isNumber()) return value->doubleValue();
  if (const std::string* text = value->getString()) return platform::base::coerce::doubleValue(*text);
  return std::nullopt;
}

std::optional<std::int64_t> integerValue(const Any* value) {
  if (!value) return std::nullopt;
  // A real is truncated, and one beyond the 64-bit range clamped, as the
  // platform reads a real as an integer (a plain cast of such a real is undefined).
  if (value->isNumber()) return value->intValue();
  if (const std::string* text = value->getString()) return platform::base::coerce::integerValue(*text);
  return std::nullopt;
}

std::optional<std::int64_t> secondsFromMilliseconds(const Any* value) {
  const auto milliseconds = integerValue(value);
  if (!milliseconds) return std::nullopt;
  return *milliseconds / 1000;  // integer division truncates towards zero
}

void logMappingFailure(std::string_view failureFormat, const platform::base::ErrorPtr& error) {
  platform::base::SystemLog::write(
      platform::base::format(failureFormat, error ? Any(error->localizedDescription()) : Any()));
}

}  // namespace lumidor::KLStoreRecordSupport
