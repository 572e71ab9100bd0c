#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/JSON.h"
#include "platform/net/URLRequest.h"

namespace lumidor {

// A record of the newer road that reads itself from one JSON value: made
// empty, then filled by parse (a record may also offer initWithJSON).
class Parsable {
 public:
  virtual ~Parsable() = default;
  virtual void parse(const JSON& json) = 0;

  // The elements of an answer, first rule that applies: the array under
  // "list"; the array under "items" (unless "type" is exactly "on-demand",
  // when the answer is one record); the answer itself when it is an array;
  // else the answer as one element.
  static std::vector<JSON> extractList(const JSON& answer);

  // The body's elements; nothing (with a console line) when it is not JSON
  // or is the middleware's error form (an object with "errors"), which must
  // not be read as a record.
  static std::optional<std::vector<JSON>> elementsOfResponse(const platform::net::Data& data);

  // Every element converted in order, or nothing when the body is unreadable.
  template <class T>
  static std::optional<std::vector<T>> mapResponse(const platform::net::Data& data,
                                                   const std::function<T(const JSON&)>& conversion) {
    auto elements = elementsOfResponse(data);
    if (!elements) return std::nullopt;
    std::vector<T> out;
    out.reserve(elements->size());
    for (const auto& element : *elements) out.push_back(conversion(element));
    return out;
  }
};

// The mapper of a record type R: each element becomes a new R filled by parse.
template <class R>
class ParsableRecord : public Parsable {
 public:
  static std::optional<std::vector<std::shared_ptr<R>>> mapResponse(const platform::net::Data& data) {
    return Parsable::mapResponse<std::shared_ptr<R>>(data, [](const JSON& json) {
      auto record = std::make_shared<R>();
      record->parse(json);
      return record;
    });
  }
};

// Lists of plain values: each element's integer or string value.
struct IntMapper {
  static std::optional<std::vector<std::int64_t>> mapResponse(const platform::net::Data& data);
};
struct StringMapper {
  static std::optional<std::vector<std::string>> mapResponse(const platform::net::Data& data);
};

}  // namespace lumidor
