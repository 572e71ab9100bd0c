#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/ui/Color.h"

namespace lumidor {

// Typed readers of a configuration (or theme) dictionary. Each answers true
// when it wrote the destination and false when it left it unchanged; when it
// answers false and `optional` is false it logs, at error level,
// "<key> in configuration is null or empty.".
//
// A value no reader can use (JSON null, or a list or dictionary where a
// scalar is expected) counts as missing: a server answer with such a value
// must not wipe a good value, nor leave a value of the wrong kind behind.
class KLDictionaryParsingHelpers {
 public:
  // Present text, also the empty text; a number or boolean gives its text.
  static bool tryParseString(const platform::base::Dictionary& dictionary, std::string_view key,
                             std::string* outValue, bool optional);
  // Present value read as a truth value: a number is true when not zero; a
  // text is true when, after leading white space, it starts with Y, y, T, t
  // or a digit 1 to 9.
  static bool tryParseBoolean(const platform::base::Dictionary& dictionary, std::string_view key, bool* outValue,
                              bool optional);
  // Present value that is not the empty text, read as an integer: a number,
  // or the leading decimal number of a text (0 when there is none).
  static bool tryParseInt(const platform::base::Dictionary& dictionary, std::string_view key,
                          std::int64_t* outValue, bool optional);
  // Present dictionary, unchanged.
  static bool tryParseDictionary(const platform::base::Dictionary& dictionary, std::string_view key,
                                 platform::base::Dictionary* outValue, bool optional);
  // Present, non-empty text such as "[en, sl]": the brackets are dropped
  // from both ends, the rest split at every "," and each piece trimmed of
  // white space and line breaks; empty pieces are kept ("[]" gives one empty
  // text). A list value (as a JSON answer may carry) gives its texts.
  static bool tryParseStringArray(const platform::base::Dictionary& dictionary, std::string_view key,
                                  std::vector<std::string>* outValue, bool optional);

  // Present value that is not the empty text, read as the kit's hexadecimal
  // colour text ("#RRGGBB" and its kin). A text that makes no colour is
  // logged and counts as missing, so a bad theme never takes the app down.
  static bool tryParseColor(const platform::base::Dictionary& dictionary, std::string_view key,
                            platform::ui::Color* outValue, bool optional);

  // The list reading of a text, as tryParseStringArray does it.
  static std::vector<std::string> stringArrayFromText(std::string_view text);

 private:
  static bool answer(bool wrote, std::string_view key, bool optional);
};

}  // namespace lumidor
