/*
 * Turns the bytes of a notification list into objects at two levels of strictness. serialize
 * parses the whole body and gives up the list when its outer shape is wrong; notificationOf then
 * reads each object through the typed member helpers, where one empty answer costs only that
 * notification. Each value's type is checked before it is read, so a wrong type shows as an empty
 * optional and not as an exception.
 */
#include "core/OperatorNotificationSerializer.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "platform/base/Console.h"

namespace lumidor {

namespace {

using nlohmann::json;

// is_number covers integers and fractions, so 5 and 5.5 are both taken; a quoted "5" gives
// nothing.
std::optional<double> numberMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Only true and false count; the numbers 0 and 1 give nothing.
std::optional<bool> boolMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::int64_t> integerMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  // The parser stores non-negative integers as unsigned, so ordinary values such as 12 come this
  // way. is_number_integer is true for them too, so this test must stay first or the range check
  // would be skipped: 9223372036854775808 has to give nothing, not wrap to a negative number.
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// The content entries, or nothing when one is not an object of strings or
// lacks its language or text.
std::optional<std::vector<KLOperationNotificationContentPtr>> contentMember(const json& object) {
  auto it = object.find("content");
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::vector<KLOperationNotificationContentPtr> entries;
  for (const auto& entry : *it) {
    if (!entry.is_object()) return std::nullopt;
    // Every value is checked, not just the two used below, so an extra "id": 3 rejects the whole
    // content. It also means the two get calls cannot meet a wrong type.
    for (const auto& [name, value] : entry.items()) {
      if (!value.is_string()) return std::nullopt;
    }
    auto language = entry.find("language");
    auto text = entry.find("text");
    if (language == entry.end() || text == entry.end()) return std::nullopt;
    entries.push_back(
        std::make_shared<KLOperationNotificationContent>(language->get<std::string>(), text->get<std::string>()));
  }
  // An empty array gives an empty vector, which still counts as present and keeps the
  // notification.
  return entries;
}

KLOperatorNotificationPtr notificationOf(const json& object) {
  auto start = numberMember(object, "start");
  auto end = numberMember(object, "end");
  auto oneTime = boolMember(object, "oneTime");
  auto blocking = boolMember(object, "blocking");
  auto content = contentMember(object);
  auto minVersion = integerMember(object, "versionIosStart");
  auto maxVersion = integerMember(object, "versionIosEnd");
  // Tests whether each value was found, not what it is: a start of 0 or a oneTime of false passes.
  if (!start || !end || !oneTime || !blocking || !content || !minVersion || !maxVersion) return nullptr;
  return std::make_shared<KLOperatorNotification>(*start, *end, *oneTime, *blocking, std::move(*content), *minVersion,
                                                  *maxVersion);
}

}  // namespace

std::optional<std::vector<KLOperatorNotificationPtr>> OperatorNotificationSerializer::serialize(
    const platform::net::Data& body) const {
  // The last argument turns parse exceptions off; bad text comes back as a discarded value
  // instead.
  json parsed = json::parse(body.begin(), body.end(), nullptr, false);
  if (parsed.is_discarded()) {
    platform::base::Console::print("Failed to serialize OperatorNotifications data.");
    return std::nullopt;
  }
  if (!parsed.is_array()) return std::nullopt;
  // Runs over the whole array before anything is built: [{}, 3] gives nothing at all, while [{}]
  // gives an empty list.
  for (const auto& element : parsed) {
    if (!element.is_object()) return std::nullopt;
  }
  std::vector<KLOperatorNotificationPtr> notifications;
  for (const auto& element : parsed) {
    if (auto notification = notificationOf(element)) notifications.push_back(std::move(notification));
  }
  return notifications;
}

}  // namespace lumidor
