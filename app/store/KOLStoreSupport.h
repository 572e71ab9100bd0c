// Helpers the store's operation files share (not for use outside store/).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/KLCacheManager.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor::store_support {

using platform::base::Any;
using platform::base::ErrorPtr;

// The fresh entry under the key and type; Null when missing or expired.
inline Any freshEntry(std::string_view key, std::string_view type = KLCacheType::DEFAULT) {
  bool isExpired = true;
  Any cached = KLCacheManager::sharedInstance().objectForKey(key, type, isExpired);
  if (cached.isNull() || isExpired) return Any();
  return cached;
}

template <class T>
Any packList(const std::vector<std::shared_ptr<T>>& records) {
  platform::base::Array packed;
  packed.reserve(records.size());
  for (const auto& record : records) packed.push_back(Any::object(record));
  return Any(std::move(packed));
}

template <class T>
std::optional<std::vector<std::shared_ptr<T>>> unpackList(const Any& packed) {
  const platform::base::Array* elements = packed.getArray();
  if (!elements) return std::nullopt;
  std::vector<std::shared_ptr<T>> records;
  records.reserve(elements->size());
  for (const Any& element : *elements) {
    if (auto record = element.getObject<T>()) records.push_back(std::move(record));
  }
  return records;
}

inline std::string joined(const std::vector<std::string>& ids, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? separator : "") + ids[i];
  return out;
}

inline std::string describe(const ErrorPtr& error) { return error ? error->localizedDescription() : std::string(); }

// Error 20011: a request the request manager would not send for want of a
// signed-in session. A fetch that could not be made is a failure.
ErrorPtr noSession();

// Whether a request of the request manager failed: not sent (no session,
// error 20011) or answered with an error, which goes to `error`; the
// failure is logged with `logFormat` ("...%@") and the error's text.
void logFailure(const char* logFormat, const ErrorPtr& error);
template <class Request>
bool failedRequest(const std::shared_ptr<Request>& request, ErrorPtr* error, const char* logFormat) {
  const ErrorPtr failure = request ? request->error() : noSession();
  if (!failure) return false;
  if (request) logFailure(logFormat, failure);
  platform::base::setError(error, failure);
  return true;
}

}  // namespace lumidor::store_support
