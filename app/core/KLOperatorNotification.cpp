/*
 * Picks the text of an operator notification to show and builds the strings that identify and
 * describe it. Title lookup cuts the label down to its language and searches the entries in order,
 * while key() and description() share doubleText() and boolText(), so numbers and flags are
 * spelled alike in both. Null entries are passed over.
 */
#include "core/KLOperatorNotification.h"

#include <charconv>
#include <cmath>

#include "core/String+MD5.h"

namespace lumidor {

namespace {
const char* boolText(bool value) { return value ? "true" : "false"; }
}  // namespace

std::string KLOperationNotificationContent::description() const {
  return "\n--->\nLanguage:" + language_ + "\nText:" + text_ + "\n\n";
}

std::optional<std::string> KLOperatorNotification::localizedContent(std::string_view language) const {
  for (const auto& entry : content_) {
    if (entry && entry->language() == language) return entry->text();
  }
  return std::nullopt;
}

std::optional<std::string> KLOperatorNotification::alertTitleForLanguageLabel(std::string_view languageLabel) const {
  // Without a "-" find gives npos, and substr then keeps the whole label.
  std::string_view language = languageLabel.substr(0, languageLabel.find('-'));
  if (auto text = localizedContent(language)) return text;
  if (blocking_ && !content_.empty() && content_.front()) return content_.front()->text();
  return std::nullopt;
}

std::string KLOperatorNotification::doubleText(double value) {
  // Below 1e16 a whole value fits in long long, so the cast is exact: 1500.0 becomes "1500" and
  // then "1500.0". Larger whole values take the shortest form further down.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e16) {
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
    std::string text(digits, ec == std::errc() ? end : digits);
    // -0.0 keeps its sign, as the platform writes it.
    if (value == 0 && std::signbit(value)) text = "-0";
    return text + ".0";
  }
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string KLOperatorNotification::key() const {
  // The key rests on this exact spelling and on the order of the entries: changing either would
  // give notifications already on the seen list another key.
  std::string text = doubleText(start_) + "-" + doubleText(end_) + "-" + boolText(oneTime_) + "-" + boolText(blocking_);
  for (const auto& entry : content_) {
    if (!entry) continue;
    text += "-" + entry->language() + "-" + entry->text();
  }
  return md5(text);
}

std::string KLOperatorNotification::description() const {
  std::string entries;
  for (const auto& entry : content_) {
    if (!entry) continue;
    if (!entries.empty()) entries += ", ";
    entries += entry->description();
  }
  return "\n--->\nStart: " + doubleText(start_) + "\nEnd: " + doubleText(end_) + "\nOneTime: " + boolText(oneTime_) +
         "\nBlocking: " + boolText(blocking_) + "\nminVersion: " + std::to_string(minIosVersion_) +
         "\nmaxVersion: " + std::to_string(maxIosVersion_) + "\nContent: [" + entries + "]\n\n";
}

}  // namespace lumidor
