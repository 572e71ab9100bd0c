/*
 * Builds trees of attribute conditions, from factory functions or from a format string, and turns
 * them into a form that can be tested in memory or written as SQL. A format goes through a
 * recursive-descent reader that calls the same factories, so both routes end in the same immutable
 * nodes. Compiling then replaces keys by attribute positions in an entity and adjusts constants to
 * the attribute's type. evaluatePredicate and predicateToSQL both walk that compiled tree and have
 * to agree about Null, so a change to one needs the matching change in the other.
 */
#include "platform/records/Predicate.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/records/PredicateEval.h"
#include "platform/records/RecordsError.h"
#include "platform/records/ValueRules.h"

namespace platform::records {

using base::Any;
using base::ErrorPtr;

// Comparisons use key and value and leave parts empty; And, Or and Not use parts and leave the
// other two at their defaults. Nodes are held through pointers to const, so copies of a Predicate
// share one tree.
struct Predicate::Node {
  Op op = Op::And;
  std::string key;
  Any value;
  std::vector<Predicate> parts;
};

namespace {

std::shared_ptr<const Predicate::Node> leaf(Predicate::Op op, std::string key, Any value) {
  auto n = std::make_shared<Predicate::Node>();
  n->op = op;
  n->key = std::move(key);
  n->value = std::move(value);
  return n;
}

const char* opText(Predicate::Op op) {
  switch (op) {
    case Predicate::Op::Equal: return "==";
    case Predicate::Op::NotEqual: return "!=";
    case Predicate::Op::Less: return "<";
    case Predicate::Op::LessOrEqual: return "<=";
    case Predicate::Op::Greater: return ">";
    case Predicate::Op::GreaterOrEqual: return ">=";
    case Predicate::Op::In: return "IN";
    case Predicate::Op::And: return "AND";
    case Predicate::Op::Or: return "OR";
    case Predicate::Op::Not: return "NOT";
  }
  return "?";
}

std::string constantText(const Any& v) {
  switch (v.kind()) {
    case Any::Kind::Null: return "nil";
    case Any::Kind::String: {
      std::string out = "\"";
      // Quotes and backslashes get a backslash in front, which FormatReader::literal strips again
      // when it reads a quoted text.
      for (char c : *v.getString()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      return out + "\"";
    }
    case Any::Kind::Array: {
      std::string out = "{";
      const auto& a = *v.getArray();
      for (std::size_t i = 0; i < a.size(); ++i) out += (i ? ", " : "") + constantText(a[i]);
      return out + "}";
    }
    case Any::Kind::Data: {
      static const char* hex = "0123456789abcdef";
      std::string out = "<";
      // Two digits per byte, high half first: 0xAB gives 10 and 11, hence "ab".
      for (auto b : *v.getData()) {
        out += hex[b >> 4];
        out += hex[b & 15];
      }
      return out + ">";
    }
    default: return v.stringValue();
  }
}

// ---- The format reader -------------------------------------------------

ErrorPtr formatError(std::string_view format, const std::string& what) {
  return makeRecordsError(kCoreDataError,
                          "Unable to parse the format string \"" + std::string(format) + "\": " + what);
}

// Each rule either consumes its text and returns a result, or records a problem and returns
// nullopt, which its callers pass up. OR binds loosest, then AND, then NOT. The reader keeps a
// view of the text and a reference to the arguments, so both must outlive it.
class FormatReader {
 public:
  FormatReader(std::string_view text, const base::Array& args) : text_(text), args_(args) {}

  std::optional<Predicate> read(std::string* problem) {
    auto p = orExpr();
    skipSpace();
    // A complete expression may be followed by text that no rule took: in "a == 1 b" reading stops
    // before the b.
    if (p && pos_ != text_.size()) fail("unexpected \"" + std::string(text_.substr(pos_)) + "\"");
    if (p && problem_.empty() && nextArg_ != args_.size()) fail("more arguments than placeholders");
    if (!problem_.empty()) {
      *problem = problem_;
      return std::nullopt;
    }
    return p;
  }

 private:
  std::string_view text_;
  const base::Array& args_;
  std::size_t pos_ = 0;
  std::size_t nextArg_ = 0;
  std::string problem_;

  void fail(const std::string& what) {
    // Only the first problem is kept, so the message names the earliest place where reading went
    // wrong.
    if (problem_.empty()) problem_ = what;
  }
  void skipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // Does not look at what follows the symbol, so a caller must try longer symbols before their
  // prefixes.
  bool symbol(std::string_view s) {
    skipSpace();
    if (text_.substr(pos_, s.size()) == s) {
      pos_ += s.size();
      return true;
    }
    return false;
  }
  static bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
  // A whole word, any case.
  bool keyword(std::string_view word) {
    skipSpace();
    if (pos_ + word.size() > text_.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      // Only the text is put in upper case, so word has to be passed in capitals.
      if (std::toupper(static_cast<unsigned char>(text_[pos_ + i])) != word[i]) return false;
    }
    // The match must end at a word boundary; otherwise a key such as "note" would be read as NOT
    // followed by "e".
    if (pos_ + word.size() < text_.size() && wordChar(text_[pos_ + word.size()])) return false;
    pos_ += word.size();
    return true;
  }
  std::optional<Any> nextArgument() {
    if (nextArg_ >= args_.size()) {
      fail("fewer arguments than placeholders");
      return std::nullopt;
    }
    return args_[nextArg_++];
  }
  // "%@", "%K", "%d", "%ld", ...: the conversion letter, or 0.
  char placeholder() {
    skipSpace();
    // Nothing but spaces is consumed unless a known conversion is found, so after a 0 the caller
    // still stands at the percent sign.
    if (pos_ >= text_.size() || text_[pos_] != '%') return 0;
    std::size_t p = pos_ + 1;
    while (p < text_.size() && (text_[p] == 'l' || text_[p] == 'h' || text_[p] == 'q' || text_[p] == 'z')) ++p;
    if (p >= text_.size()) return 0;
    char c = text_[p];
    if (c == '@' || c == 'K' || c == 'd' || c == 'i' || c == 'u' || c == 'f' || c == 'g') {
      pos_ = p + 1;
      return c;
    }
    return 0;
  }

  // In "a == 1 OR b == 2 AND c == 3" the first andExpr takes a == 1 and the second takes all the
  // rest, which gives Or[a, And[b, c]]. A single operand is returned unwrapped.
  std::optional<Predicate> orExpr() {
    auto first = andExpr();
    if (!first) return std::nullopt;
    std::vector<Predicate> parts{*first};
    while (keyword("OR") || symbol("||")) {
      auto next = andExpr();
      if (!next) return std::nullopt;
      parts.push_back(*next);
    }
    return parts.size() == 1 ? parts[0] : Predicate::orPredicate(std::move(parts));
  }
  // The operands come from unary, so "NOT a == 1 AND b == 2" negates only the first comparison.
  std::optional<Predicate> andExpr() {
    auto first = unary();
    if (!first) return std::nullopt;
    std::vector<Predicate> parts{*first};
    while (keyword("AND") || symbol("&&")) {
      auto next = unary();
      if (!next) return std::nullopt;
      parts.push_back(*next);
    }
    return parts.size() == 1 ? parts[0] : Predicate::andPredicate(std::move(parts));
  }
  std::optional<Predicate> unary() {
    if (keyword("NOT") || (peekBang() && symbol("!"))) {
      auto p = unary();
      if (!p) return std::nullopt;
      return Predicate::notPredicate(*p);
    }
    if (symbol("(")) {
      auto p = orExpr();
      if (!p) return std::nullopt;
      if (!symbol(")")) {
        fail("missing \")\"");
        return std::nullopt;
      }
      return p;
    }
    return comparison();
  }
  // Apart from skipping spaces this only looks. A '!' as the last character still counts as a
  // negation; the operand missing after it is reported by key().
  bool peekBang() {
    skipSpace();
    return pos_ + 1 <= text_.size() && text_[pos_] == '!' && (pos_ + 1 == text_.size() || text_[pos_ + 1] != '=');
  }

  // Takes a bare word, or %K with a text argument. A bare word must not start with a digit, so a
  // constant on the left, as in "1 == a", is refused.
  std::optional<std::string> key() {
    std::size_t save = pos_;
    if (char c = placeholder()) {
      if (c != 'K') {
        pos_ = save;
        fail("a comparison must start with a key");
        return std::nullopt;
      }
      auto arg = nextArgument();
      if (!arg) return std::nullopt;
      if (!arg->isString()) {
        fail("%K needs a text argument");
        return std::nullopt;
      }
      return *arg->getString();
    }
    skipSpace();
    std::size_t start = pos_;
    while (pos_ < text_.size() && wordChar(text_[pos_])) ++pos_;
    if (start == pos_ || std::isdigit(static_cast<unsigned char>(text_[start]))) {
      fail("expected a key at \"" + std::string(text_.substr(start)) + "\"");
      return std::nullopt;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // Longer symbols come before their prefixes: with "=" tried first, "=<" would leave a stray "<"
  // to be read as a value.
  std::optional<Predicate::Op> op() {
    using Op = Predicate::Op;
    if (symbol("==")) return Op::Equal;
    if (symbol("=<")) return Op::LessOrEqual;
    if (symbol("=>")) return Op::GreaterOrEqual;
    if (symbol("=")) return Op::Equal;
    if (symbol("!=")) return Op::NotEqual;
    if (symbol("<>")) return Op::NotEqual;
    if (symbol("<=")) return Op::LessOrEqual;
    if (symbol(">=")) return Op::GreaterOrEqual;
    if (symbol("<")) return Op::Less;
    if (symbol(">")) return Op::Greater;
    if (keyword("IN")) return Op::In;
    fail("expected an operator at \"" + std::string(text_.substr(pos_)) + "\"");
    return std::nullopt;
  }

  // Lists recurse, so placeholders may stand inside braces and take their arguments in turn. The
  // conversion letter does not change the argument: %d and %@ both pass it on as it is.
  std::optional<Any> literal() {
    if (char c = placeholder()) {
      if (c == 'K') {
        fail("%K stands for a key, not a value");
        return std::nullopt;
      }
      return nextArgument();
    }
    if (keyword("NIL") || keyword("NULL")) return Any();
    if (keyword("YES") || keyword("TRUE")) return Any(true);
    if (keyword("NO") || keyword("FALSE")) return Any(false);
    skipSpace();
    if (pos_ >= text_.size()) {
      fail("expected a value at the end");
      return std::nullopt;
    }
    char c = text_[pos_];
    if (c == '"' || c == '\'') {
      std::string out;
      for (std::size_t p = pos_ + 1; p < text_.size(); ++p) {
        // A backslash takes the next character literally, so \n gives the letter n, not a line
        // break. A backslash at the very end has nothing to take, and the text counts as
        // unterminated.
        if (text_[p] == '\\' && p + 1 < text_.size()) {
          out += text_[++p];
        } else if (text_[p] == c) {
          pos_ = p + 1;
          return Any(out);
        } else {
          out += text_[p];
        }
      }
      fail("unterminated text");
      return std::nullopt;
    }
    if (c == '{') {
      ++pos_;
      base::Array list;
      // Empty braces are a valid list, but after a comma a value is required, so {1,} is refused.
      if (symbol("}")) return Any(list);
      while (true) {
        auto v = literal();
        if (!v) return std::nullopt;
        list.push_back(*v);
        if (symbol("}")) return Any(list);
        if (!symbol(",")) {
          fail("expected \",\" or \"}\" in a list");
          return std::nullopt;
        }
      }
    }
    // Collects what could belong to a number and leaves the judgement to from_chars. A further
    // sign is taken only straight after e or E: "1e-3" stays whole, while "1-3" stops before the
    // minus.
    std::size_t start = pos_;
    if (c == '-' || c == '+') ++pos_;
    while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                                   text_[pos_] == 'e' || text_[pos_] == 'E' ||
                                   ((text_[pos_] == '-' || text_[pos_] == '+') &&
                                    (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E')))) {
      ++pos_;
    }
    std::string num(text_.substr(start, pos_ - start));
    // from_chars does not accept a leading plus.
    if (!num.empty() && num[0] == '+') num.erase(0, 1);
    std::int64_t i = 0;
    auto [pi, ei] = std::from_chars(num.data(), num.data() + num.size(), i);
    // An integer must use up all the collected text. "1.5" stops at the dot and
    // 9223372036854775808 overflows int64, so both are read again below as doubles.
    if (!num.empty() && ei == std::errc() && pi == num.data() + num.size()) return Any(i);
    double d = 0;
    auto [pd, ed] = std::from_chars(num.data(), num.data() + num.size(), d);
    if (!num.empty() && ed == std::errc() && pd == num.data() + num.size() && std::isfinite(d)) return Any(d);
    pos_ = start;
    fail("expected a value at \"" + std::string(text_.substr(start)) + "\"");
    return std::nullopt;
  }

  // The constant must suit the operator: IN takes a list, which may come from a single %@, and the
  // other operators refuse lists, dictionaries and objects. Null passes.
  std::optional<Predicate> comparison() {
    auto k = key();
    if (!k) return std::nullopt;
    auto o = op();
    if (!o) return std::nullopt;
    auto v = literal();
    if (!v) return std::nullopt;
    if (*o == Predicate::Op::In) {
      if (!v->isArray()) {
        fail("IN needs a list");
        return std::nullopt;
      }
      return Predicate::in(*k, *v->getArray());
    }
    if (v->isArray() || v->isDictionary() || v->isObject()) {
      fail("a comparison needs a single value");
      return std::nullopt;
    }
    switch (*o) {
      case Predicate::Op::Equal: return Predicate::equal(*k, *v);
      case Predicate::Op::NotEqual: return Predicate::notEqual(*k, *v);
      case Predicate::Op::Less: return Predicate::less(*k, *v);
      case Predicate::Op::LessOrEqual: return Predicate::lessOrEqual(*k, *v);
      case Predicate::Op::Greater: return Predicate::greater(*k, *v);
      default: return Predicate::greaterOrEqual(*k, *v);
    }
  }
};

}  // namespace

Predicate Predicate::equal(std::string key, Any value) { return Predicate(leaf(Op::Equal, std::move(key), std::move(value))); }
Predicate Predicate::notEqual(std::string key, Any value) {
  return Predicate(leaf(Op::NotEqual, std::move(key), std::move(value)));
}
Predicate Predicate::less(std::string key, Any value) { return Predicate(leaf(Op::Less, std::move(key), std::move(value))); }
Predicate Predicate::lessOrEqual(std::string key, Any value) {
  return Predicate(leaf(Op::LessOrEqual, std::move(key), std::move(value)));
}
Predicate Predicate::greater(std::string key, Any value) {
  return Predicate(leaf(Op::Greater, std::move(key), std::move(value)));
}
Predicate Predicate::greaterOrEqual(std::string key, Any value) {
  return Predicate(leaf(Op::GreaterOrEqual, std::move(key), std::move(value)));
}
Predicate Predicate::in(std::string key, base::Array values) {
  return Predicate(leaf(Op::In, std::move(key), Any(std::move(values))));
}

Predicate Predicate::andPredicate(std::vector<Predicate> parts) {
  auto n = std::make_shared<Node>();
  n->op = Op::And;
  n->parts = std::move(parts);
  return Predicate(n);
}
Predicate Predicate::orPredicate(std::vector<Predicate> parts) {
  auto n = std::make_shared<Node>();
  n->op = Op::Or;
  n->parts = std::move(parts);
  return Predicate(n);
}
// A Not has exactly one part; description, evaluation and SQL read parts[0] without checking.
Predicate Predicate::notPredicate(Predicate part) {
  auto n = std::make_shared<Node>();
  n->op = Op::Not;
  n->parts.push_back(std::move(part));
  return Predicate(n);
}

std::optional<Predicate> Predicate::withFormat(std::string_view format, const base::Array& arguments,
                                               ErrorPtr* error) {
  std::string problem;
  // Whenever this yields nullopt a problem has been recorded, so the error text has something to
  // quote.
  auto p = FormatReader(format, arguments).read(&problem);
  if (!p) base::setError(error, formatError(format, problem));
  return p;
}

Predicate::Op Predicate::op() const { return node_->op; }
const std::string& Predicate::key() const { return node_->key; }
const Any& Predicate::value() const { return node_->value; }
const std::vector<Predicate>& Predicate::subpredicates() const { return node_->parts; }

// Nested And and Or parts are bracketed whatever their precedence: Or[a == 1, And[b == 2, c == 3]]
// prints as a == 1 OR (b == 2 AND c == 3).
std::string Predicate::description() const {
  switch (node_->op) {
    case Op::And:
    case Op::Or: {
      if (node_->parts.empty()) return node_->op == Op::And ? "TRUEPREDICATE" : "FALSEPREDICATE";
      std::string out;
      for (std::size_t i = 0; i < node_->parts.size(); ++i) {
        if (i) out += std::string(" ") + opText(node_->op) + " ";
        const auto& part = node_->parts[i];
        bool group = part.op() == Op::And || part.op() == Op::Or;
        out += group ? "(" + part.description() + ")" : part.description();
      }
      return out;
    }
    case Op::Not: return "NOT (" + node_->parts[0].description() + ")";
    default: return node_->key + " " + opText(node_->op) + " " + constantText(node_->value);
  }
}

// ---- Compiled form -----------------------------------------------------

namespace detail {

std::string quoteIdentifier(const std::string& name) {
  // Model names are plain identifiers (checked when the model is made), so
  // quoting never needs escaping; double any quote all the same.
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Works depth first and gives up at the first key the entity lacks, so the comparisons in a
// returned tree hold valid attribute positions. Those positions fit only this entity: evaluate and
// write SQL for the same one.
std::optional<CompiledPredicate> compilePredicate(const Predicate& predicate, const EntityDescription& entity,
                                                  ErrorPtr* error) {
  CompiledPredicate out;
  out.op = predicate.op();
  switch (predicate.op()) {
    case Predicate::Op::And:
    case Predicate::Op::Or:
    case Predicate::Op::Not:
      for (const auto& part : predicate.subpredicates()) {
        auto c = compilePredicate(part, entity, error);
        if (!c) return std::nullopt;
        out.parts.push_back(std::move(*c));
      }
      return out;
    default: break;
  }
  out.attribute = entity.attributeIndex(predicate.key());
  if (out.attribute < 0) {
    base::setError(error, makeRecordsError(kCoreDataError, "keypath " + predicate.key() + " not found in entity " +
                                                                entity.name()));
    return std::nullopt;
  }
  AttributeType type = entity.attributes()[static_cast<std::size_t>(out.attribute)].type;
  if (predicate.op() == Predicate::Op::In) {
    if (const auto* list = predicate.value().getArray()) {
      for (const auto& v : *list) {
        // A list of nothing but Nulls ends up empty here, and so matches nothing.
        if (!v.isNull()) out.constants.push_back(normalizeConstant(v, type));
      }
    }
  } else {
    // A comparison ends up with exactly one constant, which evaluatePredicate and predicateToSQL
    // read as constants[0].
    out.constants.push_back(normalizeConstant(predicate.value(), type));
  }
  return out;
}

// values is indexed by attribute position and must cover the positions the tree uses. An ordering
// against Null is plainly false, not unknown, so its negation is true: NOT (a < 5) matches an
// object without a.
bool evaluatePredicate(const CompiledPredicate& p, std::span<const Any> values) {
  using Op = Predicate::Op;
  switch (p.op) {
    case Op::And:
      for (const auto& part : p.parts) {
        if (!evaluatePredicate(part, values)) return false;
      }
      return true;
    case Op::Or:
      for (const auto& part : p.parts) {
        if (evaluatePredicate(part, values)) return true;
      }
      return false;
    case Op::Not: return !evaluatePredicate(p.parts[0], values);
    default: break;
  }
  const Any& v = values[static_cast<std::size_t>(p.attribute)];
  if (p.op == Op::In) {
    if (v.isNull()) return false;
    for (const auto& c : p.constants) {
      if (compareValues(v, c) == 0) return true;
    }
    return false;
  }
  const Any& c = p.constants[0];
  // compareValues is reached only with both sides present. A Null constant turns the two tests
  // into "is absent" and "is present".
  if (p.op == Op::Equal) return c.isNull() ? v.isNull() : (!v.isNull() && compareValues(v, c) == 0);
  if (p.op == Op::NotEqual) return c.isNull() ? !v.isNull() : (v.isNull() || compareValues(v, c) != 0);
  if (v.isNull() || c.isNull()) return false;
  int r = compareValues(v, c);
  switch (p.op) {
    case Op::Less: return r < 0;
    case Op::LessOrEqual: return r <= 0;
    case Op::Greater: return r > 0;
    default: return r >= 0;
  }
}

// Text and values are appended in the same left-to-right walk, so the n-th placeholder belongs to
// the n-th value added. Or[a == 1, b < 5] gives (("a" IS ?) OR ("b" IS NOT NULL AND "b" < ?)) with
// 1 and 5.
void predicateToSQL(const CompiledPredicate& p, const EntityDescription& entity, std::string& sql,
                    std::vector<Any>& binds) {
  // Every condition written here is two-valued (never SQL NULL), so NOT and
  // the in-memory evaluation agree on absent attributes.
  using Op = Predicate::Op;
  switch (p.op) {
    case Op::And:
    case Op::Or: {
      if (p.parts.empty()) {
        // An empty And is true and an empty Or false, as in evaluatePredicate; empty brackets
        // would not be valid SQL.
        sql += p.op == Op::And ? "1" : "0";
        return;
      }
      sql += "(";
      for (std::size_t i = 0; i < p.parts.size(); ++i) {
        if (i) sql += p.op == Op::And ? " AND " : " OR ";
        predicateToSQL(p.parts[i], entity, sql, binds);
      }
      sql += ")";
      return;
    }
    case Op::Not:
      sql += "(NOT ";
      predicateToSQL(p.parts[0], entity, sql, binds);
      sql += ")";
      return;
    default: break;
  }
  std::string col = quoteIdentifier(entity.attributes()[static_cast<std::size_t>(p.attribute)].name);
  if (p.op == Op::In) {
    if (p.constants.empty()) {
      sql += "0";
      return;
    }
    // IN yields NULL for a NULL column, and NOT would keep it NULL; the test in front turns it
    // into 0.
    sql += "(" + col + " IS NOT NULL AND " + col + " IN (";
    for (std::size_t i = 0; i < p.constants.size(); ++i) {
      sql += i ? ", ?" : "?";
      binds.push_back(p.constants[i]);
    }
    sql += "))";
    return;
  }
  const Any& c = p.constants[0];
  if (p.op == Op::Equal || p.op == Op::NotEqual) {
    if (c.isNull()) {
      sql += "(" + col + (p.op == Op::Equal ? " IS NULL)" : " IS NOT NULL)");
      return;
    }
    // IS and IS NOT treat NULL as an ordinary value: a NULL column gives 0 for Equal and 1 for
    // NotEqual, where = and <> would give NULL.
    sql += "(" + col + (p.op == Op::Equal ? " IS ?)" : " IS NOT ?)");
    binds.push_back(c);
    return;
  }
  if (c.isNull()) {
    sql += "0";
    return;
  }
  const char* op = p.op == Op::Less ? " < ?" : p.op == Op::LessOrEqual ? " <= ?" : p.op == Op::Greater ? " > ?" : " >= ?";
  sql += "(" + col + " IS NOT NULL AND " + col + op + ")";
  binds.push_back(c);
}

}  // namespace detail

}  // namespace platform::records
