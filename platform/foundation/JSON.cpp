/*
 * Turns JSON text into dynamic values and back, and keeps a second, tagged encoding for stored
 * files. Reading feeds the library's parser events to a handler that builds the value directly,
 * and goes through a full document only when the nesting limit is hit. Writing walks the value and
 * appends text, stopping at the first part with no JSON form. The tagged encoding does its own
 * walk over arrays and dictionaries and shares the plain helpers for scalars. Both reading paths
 * count the top-level value as depth 1, so their limits must stay in step.
 */
#include "platform/foundation/JSON.h"
#include "platform/security/Digest.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/CocoaError.h"

namespace platform::foundation {

using base::Any;
using base::Array;
using base::Dictionary;
using base::Error;
using base::ErrorPtr;

namespace {

// ---- reading ---------------------------------------------------------------

template <class J>
Any numberFromJson(const J& j) {
  // Unsigned has to be tested first, because is_number_integer() is also true for unsigned
  // numbers. 9223372036854775807 still fits and stays an integer; 9223372036854775808 becomes a
  // real.
  if (j.is_number_unsigned()) {
    auto u = j.template get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return Any(static_cast<double>(u));
    return Any(static_cast<std::int64_t>(u));
  }
  if (j.is_number_integer()) return Any(j.template get<std::int64_t>());
  return Any(j.template get<double>());
}

// Converts a parsed document; `tooDeep` is set (and conversion stops) past kMaxDepth.
template <class J>
Any plainFromJson(const J& j, int depth, bool& tooDeep) {
  // Scalars count as a level too: 512 nested empty arrays pass, but a number inside the innermost
  // one would be at depth 513 and is refused.
  if (depth > JSONSerialization::kMaxDepth) {
    tooDeep = true;
    return Any();
  }
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      return Any(j.template get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return numberFromJson(j);
    case nlohmann::json::value_t::string:
      return Any(j.template get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      Array a;
      a.reserve(j.size());
      for (const auto& e : j) {
        a.push_back(plainFromJson(e, depth + 1, tooDeep));
        // Checked after each child so that the whole recursion unwinds at once; the half-filled
        // container is dropped.
        if (tooDeep) return Any();
      }
      return Any(std::move(a));
    }
    case nlohmann::json::value_t::object: {
      Dictionary d;
      for (auto it = j.begin(); it != j.end(); ++it) {
        d.set(it.key(), plainFromJson(it.value(), depth + 1, tooDeep));
        if (tooDeep) return Any();
      }
      return Any(std::move(d));
    }
    case nlohmann::json::value_t::binary:
      return Any(Any::Data(j.get_binary().begin(), j.get_binary().end()));
    // Null lands here, as does the library's discarded marker.
    default:
      return Any();
  }
}

// Builds the value straight from the parser's events, with no document in
// between. It takes keys and numbers exactly as converting a parsed document
// does: a repeated key keeps its first place and takes its last value,
// integers stay integers and those beyond the signed 64-bit range become
// reals. Past kMaxDepth it stops and says so (tooDeep), so the caller can
// decide on the whole text the way the document path does.
//
// Each level keeps one working array or dictionary that is filled, copied
// out at its exact size and cleared for the next container at that level:
// growing every container in place would leave the heap strewn with the
// outgrown buffers between the values that stay.
class AnyReader {
 public:
  using json = nlohmann::json;

  bool null() { return put(Any()); }
  bool boolean(bool value) { return put(Any(value)); }
  bool number_integer(json::number_integer_t value) { return put(Any(static_cast<std::int64_t>(value))); }
  bool number_unsigned(json::number_unsigned_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return put(Any(static_cast<double>(value)));
    }
    return put(Any(static_cast<std::int64_t>(value)));
  }
  bool number_float(json::number_float_t value, const json::string_t&) { return put(Any(value)); }
  // Copied: the parser keeps its text buffer for the next token.
  bool string(json::string_t& value) { return put(Any(static_cast<const std::string&>(value))); }
  bool binary(json::binary_t& value) { return put(Any(Any::Data(value.begin(), value.end()))); }
  bool start_object(std::size_t) { return open(true); }
  // The key waits in the frame of its own object. If the value is a container, deeper frames open
  // and close meanwhile and this key is still there when close() places the result. The parser
  // reports keys only inside an object, so depth_ is at least 1.
  bool key(json::string_t& key) {
    frames_[depth_ - 1].key = key;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  // Returning false ends the parse, here as in deepEnough(). The message is kept because the
  // parser itself only reports false to parse().
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    failure_ = e.what();
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  const std::string& failure() const { return failure_; }
  Any& value() { return root_; }

 private:
  // isObject tells which of the two containers is in use. Both are empty whenever the frame is not
  // open, since close() clears the one it used.
  struct Frame {
    bool isObject = false;
    Array array;
    Dictionary dictionary;
    std::string key;
  };

  // A value at this point is one level below the open containers.
  bool deepEnough() {
    // With 511 containers open a value is at depth 512 and passes; with 512 open it would be at
    // 513. This is the same count as in plainFromJson, which starts at 1.
    if (static_cast<int>(depth_) + 1 <= JSONSerialization::kMaxDepth) return true;
    tooDeep_ = true;
    return false;
  }
  bool put(Any value) {
    if (!deepEnough()) return false;
    place(std::move(value));
    return true;
  }
  // Does no depth check of its own: put() has made it already, and a container coming from close()
  // passed it when it was opened.
  void place(Any value) {
    if (depth_ == 0) {
      root_ = std::move(value);
    } else if (Frame& top = frames_[depth_ - 1]; top.isObject) {
      top.dictionary.set(top.key, std::move(value));
    } else {
      top.array.push_back(std::move(value));
    }
  }
  bool open(bool isObject) {
    if (!deepEnough()) return false;
    // A frame is added only when a level is reached for the first time. In [[1],[2]] the first
    // inner array creates frames_[1] and the second one uses it again.
    if (depth_ == frames_.size()) frames_.emplace_back();
    frames_[depth_++].isObject = isObject;
    return true;
  }
  bool close() {
    // depth_ goes down before place() runs, so the finished container lands in its parent, or in
    // root_ when it was the outermost. The reference stays valid because nothing here adds to
    // frames_.
    Frame& done = frames_[--depth_];
    Any value;
    if (done.isObject) {
      value = Any(Dictionary(done.dictionary));
      done.dictionary.clear();
    } else {
      Array exact;
      exact.reserve(done.array.size());
      // The elements are moved, so nested values are not copied again; clear() then removes the
      // emptied shells.
      std::move(done.array.begin(), done.array.end(), std::back_inserter(exact));
      done.array.clear();
      value = Any(std::move(exact));
    }
    place(std::move(value));
    return true;
  }

  std::vector<Frame> frames_;  // frames_[0 .. depth_) are open
  std::size_t depth_ = 0;
  Any root_;
  bool tooDeep_ = false;
  std::string failure_;
};

// The library's message without its "[json.exception.parse_error.101] " prefix.
std::string libraryMessage(std::string what) {
  // The prefix is cut only when the text really starts with it, so a "] " further inside some
  // other message does no harm. Skipping p + 2 characters removes the bracket and the space.
  if (auto p = what.find("] "); what.rfind("[json.exception", 0) == 0 && p != std::string::npos) what.erase(0, p + 2);
  return what;
}

// The localized description is the fixed sentence meant for users; the exact cause goes into the
// debug description.
ErrorPtr readError(std::string debugDescription) {
  Dictionary info;
  info.set(base::kLocalizedDescriptionKey,
           "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
  info.set(base::kDebugDescriptionErrorKey, std::move(debugDescription));
  return Error::make(base::kCocoaErrorDomain, base::kPropertyListReadCorruptError, std::move(info));
}

ErrorPtr writeError(std::string what) {
  Dictionary info;
  info.set(base::kLocalizedDescriptionKey,
           "The data couldn\u2019t be written because it isn\u2019t in the correct format.");
  info.set(base::kDebugDescriptionErrorKey, std::move(what));
  return Error::make(base::kCocoaErrorDomain, base::kPropertyListWriteInvalidError, std::move(info));
}

// ---- writing ---------------------------------------------------------------

std::string quoted(const std::string& s, bool escapeSlashes) {
  // The JSON library escapes quotes, backslashes and control characters and
  // replaces invalid UTF-8; a '/' in its output can only be a literal slash.
  std::string q = nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Works on the finished, quoted text, so a/b becomes "a\/b" with the quotes already in place.
  // Escaping before the dump would have the added backslash escaped as well.
  if (!escapeSlashes || q.find('/') == std::string::npos) return q;
  std::string out;
  out.reserve(q.size() + 8);
  for (char c : q) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

std::string realText(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, res.ptr);
  // Keep reals recognisable as reals when read back.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// Appends the text of one value recursively. The first part without a JSON form sets failure_ and
// every enclosing call returns false, leaving partial text in the output that the caller has to
// discard.
class Writer {
 public:
  explicit Writer(const JSONSerialization::WritingOptions& o) : o_(o) {}

  // level is the number of containers around v and serves the indentation only. Pretty-printed,
  // the 1 in {"a":[1]} is written at level 2, after four spaces, and the closing ']' goes back to
  // level 1.
  bool write(const Any& v, int level, std::string& out) {
    switch (v.kind()) {
      case Any::Kind::Null:
        out += "null";
        return true;
      case Any::Kind::Bool:
        out += *v.getBool() ? "true" : "false";
        return true;
      case Any::Kind::Int:
        out += std::to_string(*v.getInt());
        return true;
      case Any::Kind::Double: {
        double d = *v.getDouble();
        if (!std::isfinite(d))
          return fail("Invalid number value (" + std::string(std::isnan(d) ? "NaN" : "infinite") + ") in JSON write");
        out += realText(d);
        return true;
      }
      case Any::Kind::String:
        out += quoted(*v.getString(), o_.escapeSlashes);
        return true;
      case Any::Kind::Array: {
        const Array& a = *v.getArray();
        // Handled apart because the general path would put the two brackets on separate lines when
        // pretty-printing.
        if (a.empty()) {
          out += "[]";
          return true;
        }
        out += '[';
        for (std::size_t i = 0; i < a.size(); ++i) {
          if (i) out += ',';
          newline(level + 1, out);
          if (!write(a[i], level + 1, out)) return false;
        }
        newline(level, out);
        out += ']';
        return true;
      }
      case Any::Kind::Dictionary: {
        const Dictionary& d = *v.getDictionary();
        if (d.empty()) {
          out += "{}";
          return true;
        }
        // Pointers are sorted instead of entries, so neither the keys nor the values are copied
        // and the dictionary keeps its order. Without sortedKeys they stay in the dictionary's own
        // order.
        std::vector<const Dictionary::Entry*> entries;
        for (const auto& e : d) entries.push_back(&e);
        if (o_.sortedKeys) {
          std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
        }
        out += '{';
        bool first = true;
        for (auto* e : entries) {
          if (!first) out += ',';
          first = false;
          newline(level + 1, out);
          out += quoted(e->first, o_.escapeSlashes);
          out += o_.prettyPrinted ? " : " : ":";
          if (!write(e->second, level + 1, out)) return false;
        }
        newline(level, out);
        out += '}';
        return true;
      }
      case Any::Kind::Data:
        return fail("Invalid type in JSON write (Data)");
      case Any::Kind::Object:
        return fail("Invalid type in JSON write (object)");
    }
    // Reached only by a kind outside the enumeration, as each case above returns.
    return fail("Invalid type in JSON write");
  }

  const std::string& failure() const { return failure_; }

 private:
  void newline(int level, std::string& out) const {
    // Compact output needs no line breaks, so callers can ask for one unconditionally.
    if (!o_.prettyPrinted) return;
    out += '\n';
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  }
  bool fail(std::string what) {
    failure_ = std::move(what);
    return false;
  }

  // A reference, so the options must outlive the writer.
  const JSONSerialization::WritingOptions& o_;
  std::string failure_;
};

// Accepts just the values Writer can write, without producing text. A kind added to one of the two
// has to be added to the other, or isValidJSONObject() and write() will disagree.
bool jsonRepresentable(const Any& v) {
  switch (v.kind()) {
    case Any::Kind::Double:
      return std::isfinite(*v.getDouble());
    case Any::Kind::Array:
      return std::all_of(v.getArray()->begin(), v.getArray()->end(), jsonRepresentable);
    case Any::Kind::Dictionary:
      return std::all_of(v.getDictionary()->begin(), v.getDictionary()->end(),
                         [](const Dictionary::Entry& e) { return jsonRepresentable(e.second); });
    case Any::Kind::Data:
    case Any::Kind::Object:
      return false;
    default:
      return true;
  }
}

// Where Writer fails, this puts null and carries on: non-finite reals, Data and objects all end up
// as J().
template <class J>
J plainToJson(const Any& v) {
  switch (v.kind()) {
    case Any::Kind::Bool:
      return J(*v.getBool());
    case Any::Kind::Int:
      return J(*v.getInt());
    case Any::Kind::Double:
      return std::isfinite(*v.getDouble()) ? J(*v.getDouble()) : J();
    case Any::Kind::String:
      return J(*v.getString());
    case Any::Kind::Array: {
      // Started explicitly as an array, because a default J is null and an empty array would
      // otherwise come out as null. The same holds for the object below.
      J a = J::array();
      for (const auto& e : *v.getArray()) a.push_back(plainToJson<J>(e));
      return a;
    }
    case Any::Kind::Dictionary: {
      J o = J::object();
      for (const auto& [k, e] : *v.getDictionary()) o[k] = plainToJson<J>(e);
      return o;
    }
    default:
      return J();
  }
}

// A single leading '$' marks a tag: "$data" and a bare "$" are tags, while "$$data" is an escaped
// key of the dictionary itself.
bool isTag(std::string_view key) { return key.size() >= 1 && key[0] == '$' && !(key.size() >= 2 && key[1] == '$'); }

}  // namespace

namespace {

const char* const kNotAFragment = "JSON text did not start with array or object and option to allow fragments not set.";
const char* const kTooDeep = "Too many nested arrays or dictionaries.";

// Through a whole document first. Only for text nested deeper than
// kMaxDepth, whose answer depends on the whole document (a repeated key may
// replace the deep part, a later syntax error comes first).
std::optional<Any> parseThroughDocument(std::string_view text, ErrorPtr* error, JSONReadingOptions options) {
  nlohmann::ordered_json j;
  try {
    // Here a syntax error arrives as an exception, not through a parse_error callback as in the
    // streaming path.
    j = nlohmann::ordered_json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    base::setError(error, readError(libraryMessage(e.what())));
    return std::nullopt;
  }
  if (!options.allowFragments && !j.is_array() && !j.is_object()) {
    base::setError(error, readError(kNotAFragment));
    return std::nullopt;
  }
  bool tooDeep = false;
  // Only what is left in the document is measured, so a deep value replaced by a later one under
  // the same key no longer counts.
  Any value = plainFromJson(j, 1, tooDeep);
  if (tooDeep) {
    base::setError(error, readError(kTooDeep));
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Tries the streaming reader first and fills error on each path that returns nothing. A syntax
// error is reported ahead of the fragment rule: "tru" gives the parser's message, while "42" is
// refused as a fragment unless the options allow it.
std::optional<Any> JSONSerialization::parse(std::string_view text, ErrorPtr* error, ReadingOptions options) {
  if (text.empty()) {
    base::setError(error, readError("Unable to parse empty data."));
    return std::nullopt;
  }
  AnyReader reader;
  bool parsed;
  try {
    parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const std::exception& e) {
    base::setError(error, readError(libraryMessage(e.what())));
    return std::nullopt;
  }
  // Must come before the check of parsed: a reader that stopped for depth also makes sax_parse
  // return false, but has left no message in failure().
  if (reader.tooDeep()) return parseThroughDocument(text, error, options);
  if (!parsed) {
    base::setError(error, readError(libraryMessage(reader.failure())));
    return std::nullopt;
  }
  Any& value = reader.value();
  if (!options.allowFragments && !value.isArray() && !value.isDictionary()) {
    base::setError(error, readError(kNotAFragment));
    return std::nullopt;
  }
  // value is a reference into the reader, so without the move the whole tree would be copied.
  return std::move(value);
}

std::string JSONSerialization::write(const Any& value, bool pretty, ErrorPtr* error) {
  WritingOptions o;
  // The other options keep their defaults: slashes escaped, keys in dictionary order.
  o.prettyPrinted = pretty;
  return write(value, o, error);
}

std::string JSONSerialization::write(const Any& value, const WritingOptions& options, ErrorPtr* error) {
  Writer w(options);
  std::string out;
  // Partial text is dropped on failure. Each successful write appends at least one character, even
  // "" being written as two quotes, so an empty result can only mean failure.
  if (!w.write(value, 0, out)) {
    base::setError(error, writeError(w.failure()));
    return std::string();
  }
  return out;
}

bool JSONSerialization::isValidJSONObject(const Any& value) {
  // Stricter than write(), which also takes a bare value: for the integer 5 this is false, though
  // write() gives "5".
  return (value.isArray() || value.isDictionary()) && jsonRepresentable(value);
}

nlohmann::ordered_json JSONSerialization::toOrderedJson(const Any& value) {
  return plainToJson<nlohmann::ordered_json>(value);
}
nlohmann::json JSONSerialization::toJson(const Any& value) { return plainToJson<nlohmann::json>(value); }

Any JSONSerialization::fromJson(const nlohmann::ordered_json& json) {
  bool tooDeep = false;
  Any v = plainFromJson(json, 1, tooDeep);
  // A document that is too deep gives null as a whole instead of a truncated value.
  return tooDeep ? Any() : v;
}

Any JSONSerialization::fromJson(const nlohmann::json& json) {
  bool tooDeep = false;
  Any v = plainFromJson(json, 1, tooDeep);
  return tooDeep ? Any() : v;
}

// ---- our files' encoding ---------------------------------------------------

namespace propertylist {

std::string escapeKey(std::string_view key) {
  std::string k(key);
  // "$data" becomes "$$data" and "$$x" becomes "$$$x"; "name" stays as it is. No escaped key can
  // therefore begin with a single '$'.
  if (!k.empty() && k[0] == '$') k.insert(k.begin(), '$');
  return k;
}

std::string unescapeKey(std::string_view key) {
  // Takes off just the one '$' that escapeKey added, so "$$$x" goes back to "$$x".
  if (key.size() >= 2 && key[0] == '$' && key[1] == '$') return std::string(key.substr(1));
  return std::string(key);
}

// Differs from jsonRepresentable in that Data counts as storable, since toJson below has a tag for
// it.
bool containsUnstorable(const Any& v) {
  switch (v.kind()) {
    case Any::Kind::Double:
      return !std::isfinite(*v.getDouble());
    case Any::Kind::Object:
      return true;
    case Any::Kind::Array:
      return std::any_of(v.getArray()->begin(), v.getArray()->end(),
                         [](const Any& e) { return containsUnstorable(e); });
    case Any::Kind::Dictionary:
      return std::any_of(v.getDictionary()->begin(), v.getDictionary()->end(),
                         [](const Dictionary::Entry& e) { return containsUnstorable(e.second); });
    default:
      return false;
  }
}

// Walks arrays and dictionaries itself, because plainToJson would turn bytes nested in them into
// null and leave the keys unescaped. Only the remaining kinds are passed on to it.
nlohmann::ordered_json toJson(const Any& v) {
  using J = nlohmann::ordered_json;
  switch (v.kind()) {
    case Any::Kind::Data:
      // The inner braces are one key and value pair, which the library takes as an object with a
      // single member.
      return J{{"$data", security::base64Encode(*v.getData())}};
    case Any::Kind::Array: {
      J a = J::array();
      for (const auto& e : *v.getArray()) a.push_back(toJson(e));
      return a;
    }
    case Any::Kind::Dictionary: {
      J o = J::object();
      for (const auto& [k, e] : *v.getDictionary()) o[escapeKey(k)] = toJson(e);
      return o;
    }
    default:
      return plainToJson<J>(v);
  }
}

namespace {
Any fromJsonAt(const nlohmann::ordered_json& j, int depth) {
  // Only the part that is too deep becomes null and the rest is kept, unlike
  // JSONSerialization::fromJson, which gives up the whole value.
  if (depth > JSONSerialization::kMaxDepth) return Any();
  if (j.is_array()) {
    Array a;
    a.reserve(j.size());
    for (const auto& e : j) a.push_back(fromJsonAt(e, depth + 1));
    return Any(std::move(a));
  }
  if (j.is_object()) {
    // Bytes are recognised only when "$data" is the sole member. If its content is not a string or
    // does not decode, the result is null and not a dictionary. Next to other members it is
    // skipped as a tag in the loop below.
    if (j.size() == 1 && j.contains("$data")) {
      const auto& d = j["$data"];
      if (d.is_string()) {
        if (auto bytes = security::base64Decode(d.get_ref<const std::string&>())) return Any(std::move(*bytes));
      }
      return Any();
    }
    Dictionary o;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (isTag(it.key())) continue;  // a tag this version does not know
      o.set(unescapeKey(it.key()), fromJsonAt(it.value(), depth + 1));
    }
    return Any(std::move(o));
  }
  bool unused = false;
  // Neither an array nor an object gets here and the depth was checked above, so the flag cannot
  // be set.
  return plainFromJson(j, depth, unused);
}
}  // namespace

Any fromJson(const nlohmann::ordered_json& json) { return fromJsonAt(json, 1); }

}  // namespace propertylist

}  // namespace platform::foundation
