/*
 * Reads values out of a parsed request, builds the answers route handlers return, and converts
 * form and address text. Lookups answer a missing value with an empty string or nullopt instead of
 * throwing. Error answers pass through the same JSON serialising as ordinary ones, while paged
 * lists are handed back as JSON for the caller to wrap. Form parsing and log masking share one
 * percent decoder, so both see the same field names. No state is kept between calls.
 */
#include "sim/Http.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <type_traits>
#include <utility>

namespace lumidor::sim {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char above 127 may be, hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return {};
}

bool Request::hasHeader(std::string_view name) const {
  for (const auto& entry : headers) {
    if (equalsIgnoringCase(entry.first, name)) return true;
  }
  return false;
}

// Absent and present-but-empty both give ""; callers that must tell them apart ask hasParam first.
std::string Request::param(std::string_view name) const {
  auto it = params.find(std::string(name));
  return it == params.end() ? std::string() : it->second;
}

bool Request::hasParam(std::string_view name) const { return params.count(std::string(name)) > 0; }

std::optional<long long> Request::pathInt(std::string_view name) const {
  auto it = pathParams.find(std::string(name));
  if (it == pathParams.end() || it->second.empty()) return std::nullopt;
  long long value = 0;
  const char* begin = it->second.data();
  const char* end = begin + it->second.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be the number: "12x" stops before the end and "" was refused above. A
  // value too big for long long sets ec, so it also gives nullopt; "-5" is accepted.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

Response Response::json(const nlohmann::json& value, int status) {
  Response r;
  r.status = status;
  // dump() throws when a string in the value is not valid UTF-8.
  r.body = value.dump();
  r.contentType = "application/json;charset=UTF-8";
  return r;
}

Response Response::text(std::string body, std::string contentType, int status) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

Response Response::empty(int status) {
  Response r;
  r.status = status;
  return r;
}

Response Response::error(int status, int errorCode, const std::string& errorMessage,
                         const std::string& exceptionMessage) {
  return json(errorBody(errorCode, errorMessage, exceptionMessage), status);
}

nlohmann::json errorBody(int errorCode, const std::string& errorMessage,
                         const std::string& exceptionMessage) {
  // A one-element "errors" array; an empty exceptionMessage is replaced by errorMessage, so the
  // field is always filled.
  return {{"errors",
           nlohmann::json::array({{{"errorCode", errorCode},
                                   {"errorMessage", errorMessage},
                                   {"exceptionMessage", exceptionMessage.empty() ? errorMessage
                                                                                 : exceptionMessage}}})}};
}

namespace {

// Items deduces to a const reference for the copying pageOf and to a plain json for the moving
// one. With 45 items, page 2 and pageSize 20, first is 20, items 20 to 39 are taken, and 40 < 45
// links to page 3; page 3 holds the last five and has no link.
template <class Items>
nlohmann::json pageFrom(Items&& items, int page, int pageSize, const std::string& path) {
  nlohmann::json list = nlohmann::json::array();
  if (page < 1) page = 1;
  if (pageSize < 1) pageSize = 1;
  // Widened before multiplying, since the product of two large ints could overflow int.
  const size_t first = static_cast<size_t>(page - 1) * static_cast<size_t>(pageSize);
  for (size_t i = first; i < items.size() && i < first + static_cast<size_t>(pageSize); ++i) {
    if constexpr (std::is_const_v<std::remove_reference_t<Items>>) {
      list.push_back(items[i]);
    } else {
      // Moving leaves a null in the slot, so items.size() is unchanged for the test after the
      // loop.
      list.push_back(std::move(items[i]));
    }
  }
  const bool more = first + static_cast<size_t>(pageSize) < items.size();
  // The last page carries the text "null", not a JSON null.
  std::string link = "null";
  if (more) {
    link = path + (path.find('?') == std::string::npos ? "?" : "&") + "page=" + std::to_string(page + 1) +
           "&page_size=" + std::to_string(pageSize);
  }
  return {{"list", std::move(list)}, {"nextPageLink", link}};
}

}  // namespace

nlohmann::json pageOf(const nlohmann::json& items, int page, int pageSize, const std::string& path) {
  return pageFrom(items, page, pageSize, path);
}

// Spares a deep copy of each item on the page; the caller's array is left with nulls in their
// place.
nlohmann::json pageOf(nlohmann::json&& items, int page, int pageSize, const std::string& path) {
  return pageFrom(std::move(items), page, pageSize, path);
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string maskedForLog(std::string_view fields) {
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  auto masked = [&](const std::string& name) {
    // These match anywhere in the name, so "old_pin" is masked; the list below needs the whole
    // name, so "channel_name" stays readable.
    for (const char* word : {"pin", "password", "secret", "token", "signature", "verifier"}) {
      if (name.find(word) != std::string::npos) return true;
    }
    for (const char* field : {"name", "surname", "nickname", "email", "address", "birth_date", "birthdate", "phone",
                              "phone_num", "phonenum", "p_message"}) {
      if (name == field) return true;
    }
    return false;
  };
  std::string out;
  std::size_t start = 0;
  while (start <= fields.size()) {
    std::size_t end = fields.find('&', start);
    if (end == std::string_view::npos) end = fields.size();
    const std::string_view field = fields.substr(start, end - start);
    const auto eq = field.find('=');
    const std::string_view rawName = field.substr(0, eq);
    // The name is decoded and lowercased only for the test; the log keeps its raw spelling, so
    // "P%69N=12" becomes "P%69N=****".
    if (eq != std::string_view::npos && masked(lower(percentDecode(rawName, true)))) {
      out.append(rawName).append("=****");
    } else {
      out.append(field);
    }
    if (end == fields.size()) break;
    out += '&';
    start = end + 1;
  }
  return out;
}

std::string maskedAddressForLog(std::string_view address) {
  const auto query = address.find('?');
  if (query == std::string_view::npos) return std::string(address);
  const auto fragment = address.find('#', query);
  const std::string_view fields =
      address.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos : fragment - query - 1);
  std::string out(address.substr(0, query + 1));
  out += maskedForLog(fields);
  if (fragment != std::string_view::npos) out.append(address.substr(fragment));
  return out;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape that is cut short or not hexadecimal is kept literally: "%4" and "%zz" come out
    // unchanged.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        // Skips the plus rule below, so an escaped "%2B" stays a plus sign even when plusIsSpace
        // is set.
        continue;
      }
    }
    out.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned for the shift to index digits: 0xC3 gives 12 and 3, hence "%C3".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parseFormPairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    // Splitting comes before decoding, so an escaped "&" or "=" stays inside its name or value.
    // "a=1&&b=x=y&c" gives a with "1", b with "x=y" and c with ""; order and repeated names are
    // kept.
    std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        pairs.emplace_back(percentDecode(piece, true), std::string());
      } else {
        pairs.emplace_back(percentDecode(piece.substr(0, eq), true), percentDecode(piece.substr(eq + 1), true));
      }
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace lumidor::sim
