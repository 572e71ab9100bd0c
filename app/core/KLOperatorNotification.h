#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumidor {

// One language's text of an operator notification.
class KLOperationNotificationContent {
 public:
  KLOperationNotificationContent(std::string language, std::string text)
      : language_(std::move(language)), text_(std::move(text)) {}

  const std::string& language() const { return language_; }
  const std::string& text() const { return text_; }
  // "\n--->\nLanguage:<language>\nText:<text>\n\n"
  std::string description() const;

 private:
  std::string language_;
  std::string text_;
};
using KLOperationNotificationContentPtr = std::shared_ptr<KLOperationNotificationContent>;

// A notification the operator publishes for the splash screen: a time window
// in milliseconds since 1970, the app major versions it is meant for (0: no
// bound), whether it shows only until acknowledged once and whether it stops
// start-up, and its texts by language. Made by OperatorNotificationSerializer.
class KLOperatorNotification {
 public:
  KLOperatorNotification(double start, double end, bool oneTime, bool blocking,
                         std::vector<KLOperationNotificationContentPtr> content, std::int64_t minIosVersion,
                         std::int64_t maxIosVersion)
      : start_(start),
        end_(end),
        oneTime_(oneTime),
        blocking_(blocking),
        content_(std::move(content)),
        minIosVersion_(minIosVersion),
        maxIosVersion_(maxIosVersion) {}

  double start() const { return start_; }
  double end() const { return end_; }
  bool oneTime() const { return oneTime_; }
  bool blocking() const { return blocking_; }
  const std::vector<KLOperationNotificationContentPtr>& content() const { return content_; }
  std::int64_t minIosVersion() const { return minIosVersion_; }
  std::int64_t maxIosVersion() const { return maxIosVersion_; }

  // The text of the first entry whose language equals `language` exactly.
  std::optional<std::string> localizedContent(std::string_view language) const;
  // What the splash screen's alert shows for a language label such as
  // "en-GB": the text for the label's part before the first "-". A blocking
  // notification stops start-up once acknowledged, so it never shows an
  // empty alert: without a text in that language it falls back to its first
  // entry. Nothing when there is no text to show.
  std::optional<std::string> alertTitleForLanguageLabel(std::string_view languageLabel) const;

  // The seen-list key: lower-case hex MD5 of "start-end-oneTime-blocking"
  // followed by "-language-text" for every entry. Any change of any field
  // gives a new key.
  std::string key() const;
  std::string description() const;

  // A double as the platform writes it by default: a whole number as its
  // digits and ".0", otherwise its shortest exact form.
  static std::string doubleText(double value);

 private:
  double start_;
  double end_;
  bool oneTime_;
  bool blocking_;
  std::vector<KLOperationNotificationContentPtr> content_;
  std::int64_t minIosVersion_;
  std::int64_t maxIosVersion_;
};
using KLOperatorNotificationPtr = std::shared_ptr<KLOperatorNotification>;

}  // namespace lumidor
