/*
 * Reads and writes strings tables. The parser walks the text once with a single position that skip
 * and token move forward, and run puts their results together into entries. Parsing is all or
 * nothing: one malformed entry discards those read before it. The writing side quotes in a form
 * the parser reads back to the same texts.
 */
#include "platform/foundation/StringsFile.h"

#include <cctype>

#include "platform/base/FileUtil.h"

namespace platform::foundation::StringsFile {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {
    // A byte-order mark is not part of the first key.
    if (t_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
  }

  // Each round reads one entry, with skip called between all parts so that comments may stand
  // anywhere between them. The end of the text is accepted only before a key, so an empty text
  // gives an empty dictionary, while a last entry without its semicolon fails.
  std::optional<base::Dictionary> run() {
    base::Dictionary out;
    while (true) {
      if (!skip()) return std::nullopt;
      if (i_ >= t_.size()) return out;
      auto key = token();
      if (!key || !skip()) return std::nullopt;
      if (i_ < t_.size() && t_[i_] == ';') {  // "key"; stands for "key" = "key";
        ++i_;
        out.set(*key, *key);
        continue;
      }
      if (i_ >= t_.size() || t_[i_] != '=') return std::nullopt;
      ++i_;
      if (!skip()) return std::nullopt;
      auto value = token();
      if (!value || !skip() || i_ >= t_.size() || t_[i_] != ';') return std::nullopt;
      ++i_;
      out.set(*key, *value);
    }
  }

 private:
  // Skips white space and comments; false on an unterminated comment.
  bool skip() {
    while (i_ < t_.size()) {
      // The cast matters here and below: passing a negative char to the cctype functions is
      // undefined, and UTF-8 bytes can be negative.
      if (std::isspace(static_cast<unsigned char>(t_[i_]))) {
        ++i_;
      } else if (t_.substr(i_, 2) == "//") {
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;
      } else if (t_.substr(i_, 2) == "/*") {
        auto end = t_.find("*/", i_ + 2);
        if (end == std::string_view::npos) return false;
        i_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  // Reads one quoted or unquoted token at the current position; callers skip blanks first. A slash
  // is allowed in unquoted tokens, so a comment right after one needs white space before it.
  std::optional<std::string> token() {
    if (i_ >= t_.size()) return std::nullopt;
    if (t_[i_] != '"') {
      // Unquoted tokens: letters, digits and a few marks.
      std::size_t start = i_;
      while (i_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[i_])) || t_[i_] == '_' ||
                                t_[i_] == '.' || t_[i_] == '-' || t_[i_] == '/' || t_[i_] == '$' || t_[i_] == ':'))
        ++i_;
      // No progress means no token. A quoted "" is different: it returns an empty string, which is
      // valid.
      if (start == i_) return std::nullopt;
      return std::string(t_.substr(start, i_ - start));
    }
    ++i_;
    std::string out;
    while (i_ < t_.size()) {
      char c = t_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= t_.size()) return std::nullopt;
      char e = t_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'U':
        case 'u': {
          // Exactly four hex digits must follow, and fewer fail the whole table. For 00e9 the loop
          // builds 14 and then 14 * 16 + 9 = 233, which appendUtf8 writes as C3 A9.
          if (i_ + 4 > t_.size()) return std::nullopt;
          unsigned cp = 0;
          for (int k = 0; k < 4; ++k) {
            char h = t_[i_++];
            if (!std::isxdigit(static_cast<unsigned char>(h))) return std::nullopt;
            cp = cp * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                                                                                          : (std::tolower(h) - 'a' + 10));
          }
          appendUtf8(out, cp);
          break;
        }
        default: out += e; break;  // \" \\ and any other escaped mark
      }
    }
    // The text ran out before the closing quote.
    return std::nullopt;
  }

  // Four hex digits reach at most 0xFFFF, so three bytes are the longest form needed.
  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Only a view: the text must outlive the parser.
  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<base::Dictionary> parse(std::string_view text) { return Parser(text).run(); }

// An unreadable file and a malformed table both give nullopt, so callers can't tell them apart.
std::optional<base::Dictionary> read(const std::string& path) {
  auto text = base::FileUtil::readFile(path);
  if (!text) return std::nullopt;
  return parse(*text);
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  // Line breaks and tabs are written as they are, since the parser accepts them raw inside quotes.
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string serialize(const base::Dictionary& entries) {
  std::string out;
  for (const auto& [key, value] : entries) {
    // The break comes before each entry, so the text starts with an empty line and ends at a
    // semicolon. Appending another serialized table therefore starts on a new line.
    out += '\n';
    out += quote(key);
    out += " = ";
    out += quote(value.stringValue());
    out += ';';
  }
  return out;
}

bool write(const std::string& path, const base::Dictionary& entries, base::ErrorPtr* error) {
  return base::FileUtil::writeFileAtomically(path, serialize(entries), error);
}

}  // namespace platform::foundation::StringsFile
