/*
 * Parses a JSON text into a flat table of nodes and reads values back out of it. parse copies the
 * bytes into a Document, and Parser fills the table in one pass, unescaping texts in that copy. A
 * JSON handle is a shared pointer to the Document plus a node index, so handing out a child shares
 * the table instead of copying values. Readers walk by index, using each node's `end` to step over
 * nested contents. A handle without a document reads as null, and rawString builds its text anew
 * from the nodes, as the original bytes are partly overwritten.
 */
#include "core/JSON.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/JSONText.h"
#include "platform/base/HugePages.h"

namespace lumidor {

// Values in document order. A container is followed by its contents (an
// object's as key, value, key, value...) and `end` is the index past its
// last value, so a reader steps over a whole value in one move.
struct JSON::Document {
  // For {"a":[1,2]} the table is: 0 the object (end 5), 1 the key (end 2), 2 the array (end 5), 3
  // and 4 the numbers (ends 4 and 5). `type` and `integral` tell which union member may be read:
  // `integer` for an integral number, `real` for other numbers, `flag` for a boolean.
  struct Node {
    Type type = Type::null;
    bool integral = false;   // a number written without fraction or exponent that fits 64 bits
    std::uint32_t end = 0;   // index past this value and its contents
    // An object's count goes up once per key, so it counts entries, not nodes. Offsets are
    // positions rather than pointers, and 32 bits suffice because parse refuses larger texts.
    std::uint32_t offset = 0, length = 0;  // a text: its bytes in `text`; a container: its count
    union {
      std::int64_t integer;
      double real;
      bool flag;
    };
    Node() : integer(0) {}
  };
  std::string text;  // the bytes as they came, each text unescaped where it stood
  std::vector<Node> nodes;
  std::size_t depth = 1;  // the whole document's, as JSON::depth tells it
};

namespace {

using Node = JSON::Document::Node;
using Type = JSON::Type;

// How many of the bytes are ',', ':', '[' or '{': eight bytes at a time, as
// counting a large body byte by byte took most of its parse.
std::size_t structuralBytes(std::string_view s) {
  // Multiplying a byte by kOnes repeats it in all eight positions, so the XOR below leaves a zero
  // byte where the text matches. Adding 0x7F to the low seven bits gives 0xFE at most, so no carry
  // reaches the neighbouring byte and the count stays exact.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  // The high bit of each byte of x that is zero, and nothing else.
  const auto zeroBytes = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
  std::size_t count = 0, i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    // memcpy allows a read from an unaligned position. The byte order of the machine doesn't
    // matter, as the hits are only counted.
    std::memcpy(&w, s.data() + i, sizeof w);
    const std::uint64_t hits = zeroBytes(w ^ (kOnes * ',')) | zeroBytes(w ^ (kOnes * ':')) |
                               zeroBytes(w ^ (kOnes * '[')) | zeroBytes(w ^ (kOnes * '{'));
    // Turns each hit's 0x80 into 0x01, and the multiplication sums the eight bytes into the top
    // one. The sum is 8 at most, so it can't overflow: the eight bytes {"a":1," give 3.
    count += static_cast<std::size_t>(((hits >> 7) * kOnes) >> 56);
  }
  // The up to seven bytes left over, one at a time.
  for (; i < s.size(); ++i) {
    const char c = s[i];
    count += static_cast<std::size_t>((c == ',') | (c == ':') | (c == '[') | (c == '{'));
  }
  return count;
}

// Open containers are kept on a stack of its own instead of by recursion, so deep nesting uses
// heap memory and not the call stack. A failed run leaves text and nodes half changed, and parse
// then drops the document.
class Parser {
 public:
  explicit Parser(JSON::Document& document) : s_(document.text), nodes_(document.nodes), depth_(document.depth) {}

  bool run() {
    // Every value and key but the first comes after one of these bytes (or
    // the same byte inside a text): the table never grows while it fills.
    platform::base::reserveInHugePages(nodes_, 1 + structuralBytes(s_));
    // `value` expects a value, `key` a quoted key with its colon, and `after` a comma, a close or
    // the end of the text.
    enum class Step { value, key, after };
    Step step = Step::value;
    for (;;) {
      switch (step) {
        case Step::value:
          if (!value()) return false;
          step = Step::after;
          // An end of 0 on the very last node means the container was opened by the value just
          // read. An empty container has to be caught here, because the value step takes no
          // closing bracket. That is also why [1,] is refused: the comma leads straight to the
          // value step.
          if (!open_.empty() && nodes_[open_.back()].end == 0 && nodes_.size() - 1 == open_.back()) {
            // A container just opened: its first entry, or its close.
            Node& container = nodes_[open_.back()];
            skipSpace();
            const char close = container.type == Type::object ? '}' : ']';
            if (at(close)) {
              ++p_;
              closeContainer();
            } else {
              step = container.type == Type::object ? Step::key : Step::value;
            }
          }
          break;
        case Step::key:
          skipSpace();
          if (!at('"')) return fail("expected a key in quotes");
          // Entries of an object are counted here by their keys, since add counts only for arrays.
          ++nodes_[open_.back()].length;
          key_ = true;  // a key is no level of its own
          if (!text()) return false;
          key_ = false;
          skipSpace();
          if (!at(':')) return fail("expected ':' after a key");
          ++p_;
          step = Step::value;
          break;
        case Step::after: {
          skipSpace();
          // With no container open the top value is complete, and only white space may follow. The
          // text "1 2" fails here at byte 2.
          if (open_.empty()) return p_ == s_.size() || fail("unexpected bytes after the value");
          const bool object = nodes_[open_.back()].type == Type::object;
          if (at(',')) {
            ++p_;
            step = object ? Step::key : Step::value;
          } else if (at(object ? '}' : ']')) {
            ++p_;
            // The step stays `after`, as the closed container is itself a finished value of its
            // parent. This is how ]] closes two levels.
            closeContainer();
          } else {
            return fail(object ? "expected ',' or '}'" : "expected ',' or ']'");
          }
          break;
        }
      }
    }
  }

  const std::string& error() const { return error_; }

 private:
  // False at the end of the text too, so callers need no range check of their own.
  bool at(char c) const { return p_ < s_.size() && s_[p_] == c; }
  void skipSpace() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
  }
  // Returns false so that callers can fail and return in one statement. The text "[1" gives: not
  // JSON at byte 2: unexpected end, expected ',' or ']'.
  bool fail(const std::string& what) {
    error_ = "not JSON at byte " + std::to_string(p_) + ": " + (p_ >= s_.size() ? "unexpected end, " : "") + what;
    return false;
  }

  // A container must be added before it is pushed on open_, so that back() is still its parent
  // here and it doesn't count itself. The reference returned holds until the next node is added.
  Node& add(Type type) {
    if (!open_.empty() && nodes_[open_.back()].type == Type::array) ++nodes_[open_.back()].length;
    // The open containers plus the value itself: in [[1]] the number stands at depth 3.
    if (!key_) depth_ = std::max(depth_, open_.size() + 1);
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    Node& node = nodes_.emplace_back();
    node.type = type;
    node.end = index + 1;
    return node;
  }
  void closeContainer() {
    // The table's size is the index past the last content. For an empty container that is its own
    // index plus one, as for a plain value.
    nodes_[open_.back()].end = static_cast<std::uint32_t>(nodes_.size());
    open_.pop_back();
  }

  bool value() {
    skipSpace();
    if (p_ >= s_.size()) return fail("expected a value");
    switch (s_[p_]) {
      case '{':
      case '[': {
        Node& node = add(s_[p_] == '{' ? Type::object : Type::array);
        // A finished value ends at its index plus one or later, so 0 can't be mistaken for a real
        // end.
        node.end = 0;  // open
        open_.push_back(static_cast<std::uint32_t>(nodes_.size() - 1));
        ++p_;
        return true;
      }
      case '"':
        return text();
      case 't':
        return literal("true", Type::boolean, true);
      case 'f':
        return literal("false", Type::boolean, false);
      case 'n':
        return literal("null", Type::null, false);
      default:
        return number();
    }
  }

  // What follows the word isn't looked at: in "truex" the word is accepted and the `after` step
  // refuses the x.
  bool literal(std::string_view word, Type type, bool flag) {
    if (s_.compare(p_, word.size(), word) != 0) return fail("expected a value");
    p_ += word.size();
    add(type).flag = flag;
    return true;
  }

  // Checks the grammar by hand and converts afterwards, as from_chars alone would also take forms
  // that JSON forbids, such as "1." or "inf".
  bool number() {
    const std::size_t start = p_;
    const bool negative = at('-');
    if (negative) ++p_;
    auto digit = [this] { return p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9'; };
    if (!digit()) return fail("expected a value");
    std::uint64_t magnitude = 0;
    bool fits = true;
    // A leading zero stands alone. In "01" the number ends after the 0 and the `after` step
    // refuses the 1.
    if (s_[p_] == '0') {
      ++p_;
    } else {
      while (digit()) {
        const unsigned d = static_cast<unsigned>(s_[p_++] - '0');
        // Tested before multiplying, as the unsigned product would wrap unnoticed. The loop goes
        // on after an overflow to get past the remaining digits, and the number is then read as a
        // double.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) fits = false;
        magnitude = magnitude * 10 + d;
      }
    }
    bool whole = true;
    if (at('.')) {
      whole = false;
      ++p_;
      if (!digit()) return fail("expected a digit after '.'");
      while (digit()) ++p_;
    }
    if (at('e') || at('E')) {
      whole = false;
      ++p_;
      if (at('+') || at('-')) ++p_;
      if (!digit()) return fail("expected a digit in the exponent");
      while (digit()) ++p_;
    }
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    Node& node = add(Type::number);
    // The negative side reaches one further: -9223372036854775808 is kept as an integer, while
    // 9223372036854775808 becomes a double.
    if (whole && fits && magnitude <= kMaxPositive + (negative ? 1 : 0)) {
      node.integral = true;
      // Negated while still unsigned, because the smallest 64-bit value has no positive
      // counterpart to negate.
      node.integer = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
      return true;
    }
    double real = 0;
    const auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + p_, real);
    // from_chars reports too large and too small alike and leaves `real` untouched, so strtod
    // tells them apart: 1e-400 comes out as 0 and 1e400 as infinity.
    if (ec == std::errc::result_out_of_range) {
      // Too small to hold is zero; too large is refused, as no number of ours is.
      real = std::strtod(s_.substr(start, p_ - start).c_str(), nullptr);
      if (std::isinf(real)) return fail("number out of range");
    } else if (ec != std::errc() || end != s_.data() + p_) {
      return fail("unreadable number");
    }
    node.real = real;
    return true;
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // The four hex digits after "\u" at p_ (p_ then past them).
  std::optional<unsigned> hex4() {
    // p_ moves only when all four digits are good, so an error names the place where the digits
    // should begin.
    if (p_ + 4 > s_.size()) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexValue(s_[p_ + i]);
      if (h < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return value;
  }
  // The length of the valid UTF-8 sequence at p_ (its first byte 0x80 or
  // more), 0 when it is not one.
  std::size_t sequenceLength() const { return utf8SequenceLength(s_.data() + p_, s_.data() + s_.size()); }
  // Writes the point as UTF-8 and returns the number of bytes: 0xE9 becomes C3 A9. An escape of
  // six bytes yields at most three and a surrogate pair of twelve yields four, so writing can't
  // overtake reading in text().
  static std::size_t encode(unsigned point, char* out) {
    if (point < 0x80) {
      out[0] = static_cast<char>(point);
      return 1;
    }
    if (point < 0x800) {
      out[0] = static_cast<char>(0xC0 | (point >> 6));
      out[1] = static_cast<char>(0x80 | (point & 0x3F));
      return 2;
    }
    if (point < 0x10000) {
      out[0] = static_cast<char>(0xE0 | (point >> 12));
      out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (point & 0x3F));
      return 3;
    }
    out[0] = static_cast<char>(0xF0 | (point >> 18));
    out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (point & 0x3F));
    return 4;
  }

  // A text at p_ (its opening quote): unescaped where it stands, as an
  // escape is never shorter than what it stands for.
  bool text() {
    ++p_;
    const std::size_t start = p_;
    // w is where the next unescaped byte goes and p_ where the next one is read. They are equal
    // until the first escape, after which w falls behind.
    std::size_t w = p_;
    char* const out = s_.data();
    for (;;) {
      const std::size_t run = p_;
      while (p_ < s_.size() && !kJSONTextStops[static_cast<unsigned char>(s_[p_])]) ++p_;
      // The ranges may overlap. A forward copy is right because the target lies before the source.
      if (w != run) std::copy(out + run, out + p_, out + w);
      w += p_ - run;
      if (p_ >= s_.size()) return fail("unterminated text");
      // What is not a quote, a control character or a byte from 0x80 up is taken below for a
      // backslash, so kJSONTextStops must stop at nothing else.
      const auto c = static_cast<unsigned char>(s_[p_]);
      if (c == '"') break;
      if (c < 0x20) return fail("control character in a text");
      if (c >= 0x80) {
        const std::size_t n = sequenceLength();
        if (n == 0) return fail("invalid UTF-8 in a text");
        if (w != p_) std::copy(out + p_, out + p_ + n, out + w);
        w += n;
        p_ += n;
        continue;
      }
      // An escape.
      ++p_;
      if (p_ >= s_.size()) return fail("unterminated text");
      const char e = s_[p_++];
      switch (e) {
        case '"': out[w++] = '"'; break;
        case '\\': out[w++] = '\\'; break;
        case '/': out[w++] = '/'; break;
        case 'b': out[w++] = '\b'; break;
        case 'f': out[w++] = '\f'; break;
        case 'n': out[w++] = '\n'; break;
        case 'r': out[w++] = '\r'; break;
        case 't': out[w++] = '\t'; break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return fail("expected four hex digits after \\u");
          unsigned point = *unit;
          if (point >= 0xDC00 && point <= 0xDFFF) return fail("a low surrogate without a high one");
          if (point >= 0xD800 && point <= 0xDBFF) {
            if (!(at('\\') && p_ + 1 < s_.size() && s_[p_ + 1] == 'u')) return fail("a high surrogate alone");
            p_ += 2;
            auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return fail("a high surrogate alone");
            point = 0x10000 + ((point - 0xD800) << 10) + (*low - 0xDC00);
          }
          w += encode(point, out + w);
          break;
        }
        default:
          // Steps back so that the error names the byte after the backslash.
          --p_;
          return fail("unknown escape");
      }
    }
    ++p_;  // the closing quote
    Node& node = add(Type::string);
    node.offset = static_cast<std::uint32_t>(start);
    node.length = static_cast<std::uint32_t>(w - start);
    return true;
  }

  std::string& s_;
  std::vector<Node>& nodes_;
  std::size_t p_ = 0;
  std::vector<std::uint32_t> open_;  // the containers not yet closed, innermost last
  std::string error_;
  std::size_t& depth_;  // the deepest a value has stood so far, counting itself
  bool key_ = false;    // the text being read is a key
};

// Escapes only what JSON requires. A slash and the bytes of UTF-8 sequences go out unchanged.
void appendQuotedText(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    // char may be signed; without the cast, bytes from 0x80 up could be negative and pass for
    // control characters.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// to_chars without a precision writes the shortest text that reads back as the same double, which
// fits in 32 bytes.
std::string realText(double d) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return ec == std::errc() ? std::string(buffer, end) : std::string("null");
}

}  // namespace

JSON::JSON() = default;

std::optional<JSON> JSON::parse(const void* data, std::size_t size, std::string* error) {
  return parse(std::string_view(static_cast<const char*>(data), size), error);
}

std::optional<JSON> JSON::parse(std::string_view text, std::string* error) {
  // Offsets and node indexes are 32 bits wide. Each node takes at least one byte of text, so this
  // one limit covers both.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    if (error) *error = "not JSON: too large";
    return std::nullopt;
  }
  auto document = std::make_shared<Document>();
  // Reserved before the copy so that assign fills this memory and allocates no other. The caller's
  // bytes are not needed after parse returns.
  platform::base::reserveInHugePages(document->text, text.size());
  document->text.assign(text.data(), text.size());
  Parser parser(*document);
  if (!parser.run()) {
    if (error) *error = parser.error();
    return std::nullopt;
  }
  // Node 0 is the top value, and the other nodes are its contents.
  return JSON(std::move(document), 0);
}

// Answers null without a document. Readers that test the type first therefore need no check of
// document_.
JSON::Type JSON::type() const { return document_ ? document_->nodes[node_].type : Type::null; }

// The view points into the document, so it is good only while some handle keeps that document
// alive.
std::string_view JSON::text() const {
  if (type() != Type::string) return {};
  const auto& node = document_->nodes[node_];
  return std::string_view(document_->text).substr(node.offset, node.length);
}

// Finds the index of the key's value by going through the keys in order. In {"a":[1,2],"b":3} the
// keys are nodes 1 and 5, and the end of the array at node 2 leads from one to the other. The
// search doesn't stop at a match, so it costs the whole object.
std::optional<std::uint32_t> JSON::member(std::string_view key) const {
  if (type() != Type::object) return std::nullopt;
  const auto& nodes = document_->nodes;
  const char* const text = document_->text.data();
  std::optional<std::uint32_t> found;
  for (std::uint32_t i = node_ + 1; i < nodes[node_].end; i = nodes[i + 1].end) {
    const auto& name = nodes[i];
    if (name.length == key.size() && std::equal(key.begin(), key.end(), text + name.offset)) found = i + 1;
  }
  return found;  // the last of a key written twice
}

bool JSON::isInteger() const { return type() == Type::number && document_->nodes[node_].integral; }

std::size_t JSON::depth() const {
  if (!document_) return 1;
  // The whole document's was found as it was read (a day's guide is
  // hundreds of thousands of values to walk again).
  if (node_ == 0) return document_->depth;
  const auto& nodes = document_->nodes;
  // The open containers, innermost last: where each ends, and for an
  // object whether its next entry is a value (else a key, which is no
  // level of its own).
  struct Open {
    std::uint32_t end;
    bool object;
    bool valueNext;
  };
  // Reached for handles below the top, whose depth counts from themselves: the array in {"a":[1]}
  // answers 2, the whole document 3.
  std::vector<Open> open;
  std::size_t deepest = 1;
  for (std::uint32_t i = node_; i < nodes[node_].end; ++i) {
    while (!open.empty() && open.back().end <= i) open.pop_back();
    if (!open.empty() && open.back().object) {
      Open& object = open.back();
      // Starts as false, so the first flip marks a key, which is skipped, and the second its
      // value, which is counted.
      object.valueNext = !object.valueNext;
      if (object.valueNext) continue;  // the key
    }
    deepest = std::max(deepest, open.size() + 1);
    const Node& node = nodes[i];
    if ((node.type == Type::array || node.type == Type::object) && node.end > i + 1) {
      open.push_back({node.end, node.type == Type::object, false});
    }
  }
  return deepest;
}

// The key is a view into the document and the value a temporary handle, so a visitor that keeps
// either must copy it.
void JSON::forEachMember(const std::function<void(std::string_view key, const JSON& value)>& visit) const {
  if (type() != Type::object) return;
  const auto& nodes = document_->nodes;
  const std::string_view text(document_->text);
  for (std::uint32_t i = node_ + 1; i < nodes[node_].end; i = nodes[i + 1].end) {
    visit(text.substr(nodes[i].offset, nodes[i].length), JSON(document_, i + 1));
  }
}

// Looks up several keys in one pass over the object. A slot whose key is absent keeps what it
// held, and a key written twice leaves its last value, as in member. The names should be distinct,
// since a repeated name fills just its first slot.
void JSON::members(const std::string_view* names, std::size_t count, JSON* out) const {
  if (type() != Type::object) return;
  const auto& nodes = document_->nodes;
  const char* const text = document_->text.data();
  for (std::uint32_t i = node_ + 1; i < nodes[node_].end; i = nodes[i + 1].end) {
    const std::string_view key(text + nodes[i].offset, nodes[i].length);
    for (std::size_t f = 0; f < count; ++f) {
      if (key == names[f]) {
        // Skips the reference counting when the slot already points to this document, as it does
        // when a caller reuses its slots.
        if (out[f].document_ != document_) out[f].document_ = document_;
        out[f].node_ = i + 1;
        break;
      }
    }
  }
}

void JSON::forEachElement(const std::function<void(const JSON& element)>& visit) const {
  if (type() != Type::array) return;
  const auto& nodes = document_->nodes;
  // One handle is moved along the array to save reference counting. A visitor must copy it to keep
  // it, as a reference would show the next element afterwards.
  JSON element(document_, 0);
  for (std::uint32_t i = node_ + 1; i < nodes[node_].end; i = nodes[i].end) {
    element.node_ = i;
    visit(element);
  }
}

// A missing key gives a null handle, so j["a"]["b"] can be asked even when "a" is absent. Use
// has() to tell a missing key from a written null.
JSON JSON::operator[](std::string_view key) const {
  if (auto index = member(key)) return JSON(document_, *index);
  return JSON();
}

JSON JSON::operator[](std::size_t index) const {
  if (type() != Type::array || index >= document_->nodes[node_].length) return JSON();
  const auto& nodes = document_->nodes;
  std::uint32_t i = node_ + 1;
  // Steps over the earlier elements one by one, so a loop over indexes grows with the square of
  // the length; forEachElement passes through once.
  for (std::size_t k = 0; k < index; ++k) i = nodes[i].end;
  return JSON(document_, i);
}

bool JSON::has(std::string_view key) const { return member(key).has_value(); }

std::optional<std::vector<JSON>> JSON::array() const {
  if (type() != Type::array) return std::nullopt;
  const auto& nodes = document_->nodes;
  std::vector<JSON> out;
  out.reserve(nodes[node_].length);
  for (std::uint32_t i = node_ + 1; i < nodes[node_].end; i = nodes[i].end) out.push_back(JSON(document_, i));
  return out;
}

std::optional<std::string> JSON::string() const {
  if (type() != Type::string) return std::nullopt;
  return std::string(text());
}

// Booleans count as 1 and 0, while a text gives nothing here; doubleValue reads texts too.
// Integers beyond 2^53 may be rounded.
std::optional<double> JSON::number() const {
  switch (type()) {
    case Type::number: {
      const auto& node = document_->nodes[node_];
      return node.integral ? static_cast<double>(node.integer) : node.real;
    }
    case Type::boolean:
      return document_->nodes[node_].flag ? 1.0 : 0.0;
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> JSON::int64() const {
  switch (type()) {
    case Type::number: {
      const auto& node = document_->nodes[node_];
      if (node.integral) return node.integer;
      // 9.2e18 lies just below 2^63, so the cast stays within range. It cuts the fraction towards
      // zero: -2.7 gives -2.
      if (!std::isfinite(node.real) || std::fabs(node.real) >= 9.2e18) return std::nullopt;
      return static_cast<std::int64_t>(node.real);
    }
    case Type::boolean:
      return document_->nodes[node_].flag ? 1 : 0;
    default:
      return std::nullopt;
  }
}

std::optional<bool> JSON::boolean() const {
  if (type() == Type::boolean) return document_->nodes[node_].flag;
  if (type() == Type::number) return *number() != 0;
  return std::nullopt;
}

std::string JSON::stringValue() const {
  switch (type()) {
    case Type::string:
      return std::string(text());
    case Type::boolean:
      return document_->nodes[node_].flag ? "true" : "false";
    case Type::number: {
      const auto& node = document_->nodes[node_];
      if (node.integral) return std::to_string(node.integer);
      const double d = node.real;
      // Whole doubles are written without a fraction or exponent, so 1e3 reads "1000" and 2.0
      // reads "2". Below 1e15 a double holds whole numbers exactly.
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
      return realText(d);
    }
    default:
      return "";
  }
}

double JSON::doubleValue() const {
  if (auto n = number()) return *n;
  if (type() == Type::string) {
    // strtod needs a terminated text, which the view is not. It takes a leading number and ignores
    // the rest: "12abc" gives 12, and "abc" falls through to 0.
    const std::string s(text());
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str()) return d;
  }
  return 0;
}

std::int64_t JSON::intValue() const {
  if (auto n = int64()) return *n;
  if (type() == Type::string) {
    // A text goes by way of a double, so "42.9" gives 42 and very long numbers may lose digits.
    const double d = doubleValue();
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  return 0;
}

bool JSON::boolValue() const {
  if (auto b = boolean()) return *b;
  if (type() == Type::string) {
    std::string s(text());
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    // Only these words count as true, so the text "2" is false although the number 2 is true.
    return s == "true" || s == "yes" || s == "y" || s == "t" || s == "1";
  }
  return false;
}

JSON JSON::ownHandle() const {
  if (!document_) return *this;
  // Makes a second reference count for the same document: the deleter frees nothing itself but
  // lets go of the captured pointer. Copies of the new handle use the new count and leave the old
  // one alone, and the document lives until both are released.
  std::shared_ptr<const Document> own(document_.get(), [keep = document_](const Document*) mutable { keep.reset(); });
  return JSON(std::move(own), node_);
}

std::string JSON::rawString() const {
  if (!document_) return "null";
  const auto& nodes = document_->nodes;
  std::string out;
  // The open containers, innermost last: where each ends, whether it is
  // an object (its entries alternate key, value) and how many it wrote.
  struct Open {
    std::uint32_t end;
    bool object;
    std::uint32_t written = 0;
  };
  std::vector<Open> open;
  auto closeUpTo = [&](std::uint32_t i) {
    while (!open.empty() && open.back().end <= i) {
      out += open.back().object ? '}' : ']';
      open.pop_back();
    }
  };
  for (std::uint32_t i = node_; i < nodes[node_].end; ++i) {
    // Finished containers are closed before the separator is written, else the comma would land
    // inside them. Several can end at the same index.
    closeUpTo(i);
    if (!open.empty()) {
      Open& container = open.back();
      // For an object `written` counts keys and values together: in {"a":1,"b":2} the counts 0 to
      // 3 give nothing, a colon, a comma and a colon.
      if (container.object && container.written % 2 == 1) out += ':';
      else if (container.written > 0) out += ',';
      ++container.written;
    }
    const auto& node = nodes[i];
    switch (node.type) {
      case Type::null: out += "null"; break;
      case Type::boolean: out += node.flag ? "true" : "false"; break;
      case Type::number: out += node.integral ? std::to_string(node.integer) : realText(node.real); break;
      case Type::string: appendQuotedText(out, std::string_view(document_->text).substr(node.offset, node.length)); break;
      case Type::array:
      case Type::object:
        out += node.type == Type::array ? '[' : '{';
        // An empty container is pushed as well, and the next closeUpTo writes its bracket.
        open.push_back({node.end, node.type == Type::object});
        break;
    }
  }
  // The loop stops before the brackets of the last containers are written. This index is past any
  // end, so it closes whatever is still open.
  closeUpTo(std::numeric_limits<std::uint32_t>::max());
  return out;
}

}  // namespace lumidor
