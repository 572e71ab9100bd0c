#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

// Fetch requests of the record database: an entity, an optional predicate,
// sort descriptors and a limit. Predicates compare attributes with constants;
// constants always reach SQLite as bound parameters, never as SQL text.
namespace platform::records {

class Predicate {
 public:
  enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, In, And, Or, Not };

  // attribute == value. A Null value matches an absent attribute.
  static Predicate equal(std::string key, base::Any value);
  // attribute != value. An absent attribute differs from every non-Null value.
  static Predicate notEqual(std::string key, base::Any value);
  // Orderings never match an absent attribute or a Null constant.
  static Predicate less(std::string key, base::Any value);
  static Predicate lessOrEqual(std::string key, base::Any value);
  static Predicate greater(std::string key, base::Any value);
  static Predicate greaterOrEqual(std::string key, base::Any value);
  // attribute IN values; an empty list matches nothing, Null entries never match.
  static Predicate in(std::string key, base::Array values);
  // An empty AND matches everything, an empty OR nothing.
  static Predicate andPredicate(std::vector<Predicate> parts);
  static Predicate orPredicate(std::vector<Predicate> parts);
  static Predicate notPredicate(Predicate part);

  // The platform's predicate format, the small part of it the app uses:
  //   key op value, joined by AND/&&, OR/||, NOT/!, parentheses;
  //   op: == = != <> < <= =< > >= => IN (keywords in any case);
  //   value: %@ (also %d %i %ld %lld %lu %f: the next argument), a number,
  //   a quoted text, nil/NULL, YES/NO/TRUE/FALSE; %K takes a key from the
  //   arguments. Example: withFormat("urlHash == %@", {hash}).
  // nullopt with an error when the format cannot be read or the arguments do
  // not match it.
  static std::optional<Predicate> withFormat(std::string_view format, const base::Array& arguments = {},
                                             base::ErrorPtr* error = nullptr);

  Op op() const;
  // For comparisons: the attribute and the constant (an Array for In).
  const std::string& key() const;
  const base::Any& value() const;
  // For And, Or and Not.
  const std::vector<Predicate>& subpredicates() const;

  // A readable form, as the platform prints a predicate: urlHash == "abc".
  std::string description() const;

  Predicate operator&&(const Predicate& other) const { return andPredicate({*this, other}); }
  Predicate operator||(const Predicate& other) const { return orPredicate({*this, other}); }
  Predicate operator!() const { return notPredicate(*this); }

 struct Node;  // the predicate's tree node, defined where predicates are built

 private:
  explicit Predicate(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

struct SortDescriptor {
  std::string key;
  bool ascending = true;
};

struct FetchRequest {
  FetchRequest() = default;
  explicit FetchRequest(std::string entity) : entityName(std::move(entity)) {}

  std::string entityName;
  std::optional<Predicate> predicate;
  // Absent attributes sort first when ascending, last when descending; ties
  // keep the order of saving (unsaved objects after saved ones).
  std::vector<SortDescriptor> sortDescriptors;
  std::size_t fetchLimit = 0;  // 0: no limit
};

}  // namespace platform::records
