#include "middleware/responses/GuideDayReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/JSONText.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Any.h"

namespace lumidor {

namespace {

using platform::base::Any;

// Containers inside a skipped value deeper than this are left to the
// general reader, which knows the limits of nesting.
constexpr int kDeepestSkipped = 32;

// A day's list is read in parts side by side, each of at least this many
// bytes, on no more threads than this.
constexpr std::size_t kLeastBytesPerPart = 512 * 1024;
constexpr std::size_t kMostParts = 4;

enum Field : std::uint8_t {
  kId, kChannelId, kTitle, kDescription, kDuration, kStart, kImageUrl, kGenres, kAgeRating, kSeriesId, kBarred,
  kRecordable, kOther
};

Field fieldNamed(std::string_view key) {
  switch (key.size()) {
    case 2: return key == "id" ? kId : kOther;
    case 5: return key == "title" ? kTitle : key == "start" ? kStart : kOther;
    case 6: return key == "genres" ? kGenres : key == "barred" ? kBarred : kOther;
    case 8: return key == "duration" ? kDuration : key == "imageUrl" ? kImageUrl : key == "seriesId" ? kSeriesId : kOther;
    case 9: return key == "channelId" ? kChannelId : key == "ageRating" ? kAgeRating : kOther;
    case 10: return key == "recordable" ? kRecordable : kOther;
    case 11: return key == "description" ? kDescription : kOther;
    default: return kOther;
  }
}

class DayReader {
 public:
  explicit DayReader(std::string_view body) : p_(body.data()), end_(body.data() + body.size()) {}

  // The whole answer; false for anything the general reader is to decide.
  bool read(std::vector<std::shared_ptr<KLProgram>>& programs) {
    space();
    if (!take('{')) return false;
    bool sawList = false, sawErrors = false;
    space();
    if (!take('}')) {
      for (;;) {
        std::string_view key;
        if (!this->key(key)) return false;
        if (key == "list") {
          if (sawList || !list(programs)) return false;
          sawList = true;
        } else if (key == "errors") {
          // Only an answer without errors is a guide of ours to read.
          space();
          if (sawErrors || !word("null")) return false;
          sawErrors = true;
        } else if (!skip(1)) {
          return false;
        }
        space();
        if (take(',')) continue;
        if (take('}')) break;
        return false;
      }
    }
    space();
    return sawList && p_ == end_;
  }

 private:
  bool at(char c) const { return p_ < end_ && *p_ == c; }
  bool take(char c) {
    if (!at(c)) return false;
    ++p_;
    return true;
  }
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool word(std::string_view w) {
    if (static_cast<std::size_t>(end_ - p_) < w.size() || std::memcmp(p_, w.data(), w.size()) != 0) return false;
    p_ += w.size();
    return true;
  }

  // A key and its ':'. Plain keys only: one with an escape or a byte
  // beyond ASCII is left to the general reader.
  bool key(std::string_view& out) {
    space();
    if (!take('"')) return false;
    const char* const start = p_;
    while (p_ < end_ && !kJSONTextStops[static_cast<unsigned char>(*p_)]) ++p_;
    if (!at('"')) return false;
    out = std::string_view(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    space();
    return take(':');
  }

  // The length of the valid UTF-8 sequence at p_ (its first byte 0x80 or
  // more), 0 when it is not one.
  std::size_t sequenceLength() const { return utf8SequenceLength(p_, end_); }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool hex4(unsigned& value) {
    if (end_ - p_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hexValue(p_[i]);
      if (h < 0) return false;
      value = value * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return true;
  }
  static void append(unsigned point, std::string& out) {
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }

  // A text at p_ (its opening quote), unescaped into `out` when it is
  // given; strict as the general reader is (valid UTF-8, no control
  // character, known escapes, surrogates in pairs).
  bool text(std::string* out) {
    ++p_;
    if (out) out->clear();
    for (;;) {
      const char* const run = p_;
      while (p_ < end_ && !kJSONTextStops[static_cast<unsigned char>(*p_)]) ++p_;
      if (out) out->append(run, static_cast<std::size_t>(p_ - run));
      if (p_ >= end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const std::size_t n = sequenceLength();
        if (n == 0) return false;
        if (out) out->append(p_, n);
        p_ += n;
        continue;
      }
      ++p_;  // the backslash
      if (p_ >= end_) return false;
      const char e = *p_++;
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          unsigned point = 0;
          if (!hex4(point)) return false;
          if (point >= 0xDC00 && point <= 0xDFFF) return false;
          if (point >= 0xD800 && point <= 0xDBFF) {
            unsigned low = 0;
            if (!(end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u')) return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
          }
          if (out) append(point, *out);
          continue;
        }
        default:
          return false;
      }
      if (out) *out += plain;
    }
    ++p_;  // the closing quote
    return true;
  }

  // A number at p_, as the general reader holds it: a whole number written
  // without fraction or exponent that fits 64 bits is an integer, any
  // other a double (one too large for a double is left to that reader).
  bool number(Any* out) {
    const char* const start = p_;
    const bool negative = take('-');
    auto digit = [this] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    if (!digit()) return false;
    std::uint64_t magnitude = 0;
    bool fits = true;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (digit()) {
        const unsigned d = static_cast<unsigned>(*p_++ - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) fits = false;
        magnitude = magnitude * 10 + d;
      }
    }
    bool whole = true;
    if (take('.')) {
      whole = false;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    if (at('e') || at('E')) {
      whole = false;
      ++p_;
      if (at('+') || at('-')) ++p_;
      if (!digit()) return false;
      while (digit()) ++p_;
    }
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (whole && fits && magnitude <= kMaxPositive + (negative ? 1 : 0)) {
      if (out) {
        *out = Any(negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude));
      }
      return true;
    }
    double real = 0;
    const auto [end, ec] = std::from_chars(start, p_, real);
    if (ec == std::errc::result_out_of_range) {
      real = std::strtod(std::string(start, p_).c_str(), nullptr);
      if (std::isinf(real)) return false;
    } else if (ec != std::errc() || end != p_) {
      return false;
    }
    if (out) *out = Any(real);
    return true;
  }

  // A value that is not a container, as the value tree holds it; false for
  // a container (left to the general reader) or for what is no JSON.
  bool scalar(Any& out, std::string& scratch) {
    space();
    if (p_ >= end_) return false;
    switch (*p_) {
      case '"':
        if (!text(&scratch)) return false;
        out = Any(std::move(scratch));
        return true;
      case 't':
        if (!word("true")) return false;
        out = Any(true);
        return true;
      case 'f':
        if (!word("false")) return false;
        out = Any(false);
        return true;
      case 'n':
        if (!word("null")) return false;
        out = Any();
        return true;
      default:
        return number(&out);
    }
  }

  // A text field as the record reads it: a text as it is, null as "",
  // another scalar as its value's text.
  bool textField(std::string& out) {
    space();
    if (at('"')) return text(&out);
    Any value;
    if (!scalar(value, out)) return false;
    out = value.stringValue();
    return true;
  }

  // Any value, checked as strictly as the general reader checks it, and
  // passed over.
  bool skip(int depth) {
    space();
    if (p_ >= end_) return false;
    switch (*p_) {
      case '"':
        return text(nullptr);
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      case '[':
      case '{': {
        if (depth >= kDeepestSkipped) return false;
        const bool object = *p_ == '{';
        const char close = object ? '}' : ']';
        ++p_;
        space();
        if (take(close)) return true;
        for (;;) {
          if (object) {
            space();
            if (!at('"') || !text(nullptr)) return false;
            space();
            if (!take(':')) return false;
          }
          if (!skip(depth + 1)) return false;
          space();
          if (take(',')) continue;
          return take(close);
        }
      }
      default:
        return number(nullptr);
    }
  }

  bool genres(std::vector<std::string>& out) {
    space();
    if (!at('[')) {
      // Not a list: no genres, whatever it holds.
      out.clear();
      return skip(1);
    }
    ++p_;
    out.clear();
    space();
    if (take(']')) return true;
    for (;;) {
      std::string genre;
      if (!textField(genre)) return false;
      out.push_back(std::move(genre));
      space();
      if (take(',')) continue;
      return take(']');
    }
  }

  bool programme(std::shared_ptr<KLProgram>& out) {
    space();
    if (!take('{')) return false;
    KLProgram::GuideEntry entry;
    std::uint32_t seen = 0;
    space();
    if (!take('}')) {
      for (;;) {
        std::string_view key;
        if (!this->key(key)) return false;
        const Field field = fieldNamed(key);
        if (field != kOther) {
          // The general reader keeps the last of a key written twice.
          if (seen & (1u << field)) return false;
          seen |= 1u << field;
        }
        bool ok = true;
        switch (field) {
          case kId: ok = scalar(entry.id, scratch_); break;
          case kChannelId: ok = scalar(entry.channelId, scratch_); break;
          case kDuration: ok = scalar(entry.duration, scratch_); break;
          case kStart: ok = scalar(entry.start, scratch_); break;
          case kAgeRating: ok = scalar(entry.ageRating, scratch_); break;
          case kBarred: ok = scalar(entry.barred, scratch_); break;
          case kRecordable: ok = scalar(entry.recordable, scratch_); break;
          case kTitle: ok = textField(entry.title); break;
          case kImageUrl: ok = textField(entry.coverUrl); break;
          case kSeriesId: ok = textField(entry.seriesUid); break;
          case kDescription: {
            space();
            if (word("null")) break;  // as absent
            std::string description;
            ok = textField(description);
            entry.description = std::move(description);
            break;
          }
          case kGenres: ok = genres(entry.genres); break;
          case kOther: ok = skip(1); break;
        }
        if (!ok) return false;
        space();
        if (take(',')) continue;
        if (take('}')) break;
        return false;
      }
    }
    out = KLProgram::initWithGuideEntry(std::move(entry));
    return true;
  }

  bool list(std::vector<std::shared_ptr<KLProgram>>& programs) {
    space();
    if (!take('[')) return false;
    programs.clear();
    space();
    if (take(']')) return true;
    if (listInParts(programs)) return true;
    // A programme's entry is some three hundred bytes.
    programs.reserve(static_cast<std::size_t>(end_ - p_) / 256);
    return entries(nullptr, programs) == Run::ended;
  }

  enum class Run { landed, ended, failed };

  // The list's entries from p_ (an entry's start) on, until p_ is `stop`
  // (landed: `stop` is where an entry starts) or, without one, to the
  // list's end (ended: past its "]").
  Run entries(const char* stop, std::vector<std::shared_ptr<KLProgram>>& programs) {
    for (;;) {
      std::shared_ptr<KLProgram> program;
      if (!programme(program)) return Run::failed;
      programs.push_back(std::move(program));
      space();
      if (take(',')) {
        space();
        if (stop && p_ >= stop) return p_ == stop ? Run::landed : Run::failed;
        continue;
      }
      return !stop && take(']') ? Run::ended : Run::failed;
    }
  }

  // Where an entry seems to start at or after `from`: a "{" after a "," after
  // a "}". Only a guess (a text can hold the same): a part read from a
  // guess counts only when the part before it ends exactly there.
  const char* entryStartFrom(const char* from) const {
    auto spaceAt = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    for (const char* q = from; q < end_; ++q) {
      q = static_cast<const char*>(std::memchr(q, '{', static_cast<std::size_t>(end_ - q)));
      if (!q) return nullptr;
      const char* b = q;
      while (b > from && spaceAt(b[-1])) --b;
      if (b == from || b[-1] != ',') continue;
      --b;
      while (b > from && spaceAt(b[-1])) --b;
      if (b > from && b[-1] == '}') return q;
    }
    return nullptr;
  }

  // A day's list is tens of thousands of entries: it is read in parts side
  // by side, each from where an entry seems to start. Together they are
  // the list only if each part ends exactly where the next begins; the
  // first begins at a true start, so then every part does, and the entries
  // are those one pass makes. Anything else (a part that fails, or ends
  // elsewhere) is false, with nothing taken: the list is then read in one
  // pass from p_, which decides.
  bool listInParts(std::vector<std::shared_ptr<KLProgram>>& programs) {
    const auto bytes = static_cast<std::size_t>(end_ - p_);
    const std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    const std::size_t wanted = std::min({kMostParts, hardware, bytes / kLeastBytesPerPart});
    if (wanted < 2) return false;
    std::vector<const char*> starts{p_};
    for (std::size_t part = 1; part < wanted; ++part) {
      const char* from = std::max(p_ + bytes / wanted * part, starts.back() + 1);
      if (from >= end_) break;
      const char* start = entryStartFrom(from);
      if (!start) break;
      starts.push_back(start);
    }
    const std::size_t parts = starts.size();
    if (parts < 2) return false;
    struct Part {
      std::vector<std::shared_ptr<KLProgram>> programs;
      Run run = Run::failed;
      const char* end = nullptr;
    };
    std::vector<Part> read(parts);
    auto readPart = [this, &starts, &read, parts](std::size_t part) {
      DayReader reader(std::string_view(starts[part], static_cast<std::size_t>(end_ - starts[part])));
      const char* stop = part + 1 < parts ? starts[part + 1] : nullptr;
      read[part].programs.reserve(static_cast<std::size_t>((stop ? stop : end_) - starts[part]) / 256);
      read[part].run = reader.entries(stop, read[part].programs);
      read[part].end = reader.p_;
    };
    std::vector<std::future<void>> others;
    for (std::size_t part = 1; part < parts; ++part) {
      try {
        others.push_back(std::async(std::launch::async, readPart, part));
      } catch (const std::system_error&) {
        readPart(part);  // no thread to spare: this one reads it
      }
    }
    readPart(0);
    for (auto& other : others) other.get();
    std::size_t count = 0;
    for (std::size_t part = 0; part < parts; ++part) {
      if (read[part].run != (part + 1 < parts ? Run::landed : Run::ended)) return false;
      count += read[part].programs.size();
    }
    programs.reserve(count);
    for (auto& part : read) {
      for (auto& program : part.programs) programs.push_back(std::move(program));
    }
    p_ = read.back().end;
    return true;
  }

  const char* p_;
  const char* const end_;
  std::string scratch_;
};

}  // namespace

std::optional<std::vector<std::shared_ptr<KLProgram>>> readGuideDay(std::string_view body) {
  std::vector<std::shared_ptr<KLProgram>> programs;
  if (!DayReader(body).read(programs)) return std::nullopt;
  return programs;
}

}  // namespace lumidor
