/*
 * Builds constraint records, installs them on views and reads the visual format into them. A
 * constraint keeps no active flag: holder() searches the first item and its ancestors for the view
 * that lists it, and setActive adds to or removes from that same chain. For a visual format,
 * Parser moves one cursor over the text while constraintsWithVisualFormat carries the spacing just
 * read until the next view or the closing edge gives it something to join. The constraints it
 * returns are not yet active, and a failed read returns none.
 */
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/ui/View.h"

namespace platform::ui {

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(const std::shared_ptr<View>& view1,
                                                                       LayoutAttribute attr1,
                                                                       LayoutRelation relation,
                                                                       const std::shared_ptr<View>& view2,
                                                                       LayoutAttribute attr2, double multiplier,
                                                                       double constant) {
  auto constraint = std::make_shared<LayoutConstraint>();
  constraint->firstItem_ = view1;
  constraint->firstAttribute_ = attr1;
  constraint->relation_ = relation;
  constraint->secondItem_ = view2;
  // Without a second view its attribute has no meaning, so whatever the caller passed is dropped.
  constraint->secondAttribute_ = view2 ? attr2 : LayoutAttribute::notAnAttribute;
  constraint->multiplier_ = multiplier;
  constraint->constant_ = constant;
  return constraint;
}

// Activation -----------------------------------------------------------------

View* LayoutConstraint::holder() const {
  // The search starts at the first item, so once that view is gone the constraint counts as
  // inactive.
  auto first = firstItem_.lock();
  if (!first) return nullptr;
  for (View* view = first.get(); view; view = view->superviewPointer()) {
    const auto& held = view->constraints();
    // Looking up the first item's chain is enough, because setActive installs only on that item or
    // one of its ancestors.
    if (std::any_of(held.begin(), held.end(), [&](const auto& c) { return c.get() == this; })) return view;
  }
  return nullptr;
}

bool LayoutConstraint::isActive() const { return holder() != nullptr; }

void LayoutConstraint::setActive(bool active) {
  auto self = weak_from_this().lock();
  if (!self) return;  // only constraints owned by shared pointers can be held by views
  if (!active) {
    if (View* view = holder()) view->removeConstraint(self);
    return;
  }
  // Keeps a second activation from adding the constraint to a view twice.
  if (isActive()) return;
  auto first = firstItem_.lock();
  if (!first) return;
  View* target = first.get();
  if (auto second = secondItem_.lock()) {
    target = nullptr;
    // Climbs from the first item and stops at the first view that is the second item or contains
    // it, which is the nearest common ancestor. For two siblings A and B in P, A fails and P is
    // chosen; for a view tied to its own superview, the superview is chosen.
    for (View* a = first.get(); a && !target; a = a->superviewPointer()) {
      if (second.get() == a || second->isDescendantOfView(a)) target = a;
    }
    // The views share no ancestor, so there is nowhere to install it.
    if (!target) return;
  }
  target->addConstraint(self);
}

void LayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints) {
    if (constraint) constraint->setActive(true);
  }
}

void LayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints) {
    if (constraint) constraint->setActive(false);
  }
}

// Visual format --------------------------------------------------------------

namespace {

// The platform's standard spacings: between siblings, and to the superview's edge.
constexpr double kSiblingSpacing = 8;
constexpr double kSuperviewSpacing = 20;

// The defaults read as "equal to 0", which connection() uses for views that touch. Without a
// priority the constraint keeps its own default, required.
struct Predicate {
  LayoutRelation relation = LayoutRelation::equal;
  double constant = 0;
  std::optional<float> priority;
};

// Reads left to right and does not back up: after a failed read the cursor may have moved, so the
// caller must give up on the whole format. Text and metrics are held by reference and must outlive
// the parser.
class Parser {
 public:
  Parser(const std::string& text, const std::map<std::string, double>& metrics) : text_(text), metrics_(metrics) {}

  bool atEnd() const { return at_ >= text_.size(); }
  bool peek(char c) const { return !atEnd() && text_[at_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++at_;
    return true;
  }
  bool take(const char* word) {
    const std::string w(word);
    // At the end of the text this compares against an empty piece and fails, so no length check is
    // needed.
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  std::optional<std::string> name() {
    const std::size_t start = at_;
    while (!atEnd() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
    // Stops at the first character that is not a letter, digit or underscore; an empty name is a
    // failure.
    if (at_ == start) return std::nullopt;
    return text_.substr(start, at_ - start);
  }

  // A number or a metrics name.
  std::optional<double> value() {
    if (!atEnd() && (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                     text_[at_] == '-')) {
      // strtod reports where the number ended and the cursor moves there: for "8@750" it reads 8
      // and stops at the "@".
      const char* begin = text_.c_str() + at_;
      char* end = nullptr;
      const double number = std::strtod(begin, &end);
      if (end == begin) return std::nullopt;
      at_ += static_cast<std::size_t>(end - begin);
      return number;
    }
    // Reached only when the text does not start like a number, so a metrics name cannot begin with
    // a digit. A name missing from the metrics fails the read.
    auto metric = name();
    if (!metric) return std::nullopt;
    auto it = metrics_.find(*metric);
    if (it == metrics_.end()) return std::nullopt;
    return it->second;
  }

  // [relation] value [@priority]
  std::optional<Predicate> predicate() {
    // For example, ">=8@750" gives greaterThanOrEqual, 8 and priority 750. With no relation
    // written it stays equal, and the priority may be a metrics name too.
    Predicate p;
    if (take("==")) {
      p.relation = LayoutRelation::equal;
    } else if (take(">=")) {
      p.relation = LayoutRelation::greaterThanOrEqual;
    } else if (take("<=")) {
      p.relation = LayoutRelation::lessThanOrEqual;
    }
    auto v = value();
    if (!v) return std::nullopt;
    p.constant = *v;
    if (take('@')) {
      auto priority = value();
      if (!priority) return std::nullopt;
      p.priority = static_cast<float>(*priority);
    }
    return p;
  }

  // A predicate list "(p, p)" or a bare value; at least one predicate.
  std::optional<std::vector<Predicate>> predicateList() {
    std::vector<Predicate> list;
    if (take('(')) {
      // Each entry later becomes its own constraint: "(>=8,<=20)" gives two on the same pair of
      // attributes. Empty brackets fail, since an entry needs a value.
      do {
        auto p = predicate();
        if (!p) return std::nullopt;
        list.push_back(*p);
      } while (take(','));
      if (!take(')')) return std::nullopt;
    } else {
      auto p = predicate();
      if (!p) return std::nullopt;
      list.push_back(*p);
    }
    return list;
  }

  // A connection: "-N-", "-(p)-", a lone "-" (the standard spacing, which
  // depends on what it joins: nullopt constant here) or nothing (0).
  struct Connection {
    std::vector<Predicate> predicates;
    // When set, the single predicate's constant is only a placeholder until spacing() fills it in.
    bool standard = false;
  };
  std::optional<Connection> connection() {
    if (!take('-')) return Connection{{Predicate{}}, false};
    // A "-" directly before a view or an edge is the lone form; otherwise a value must follow and
    // be closed by a second "-".
    if (peek('[') || peek('|')) return Connection{{Predicate{}}, true};
    auto list = predicateList();
    if (!list || !take('-')) return std::nullopt;
    return Connection{*list, false};
  }

 private:
  const std::string& text_;
  const std::map<std::string, double>& metrics_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::shared_ptr<LayoutConstraint>> LayoutConstraint::constraintsWithVisualFormat(
    const std::string& format, const std::map<std::string, double>& metrics,
    const std::map<std::string, std::shared_ptr<View>>& views) {
  std::string text;
  // White space is dropped before parsing, so the parser needs no rule for it.
  for (char c : format) {
    if (!std::isspace(static_cast<unsigned char>(c))) text += c;
  }
  Parser parser(text, metrics);
  bool vertical = false;
  if (parser.take("V:")) {
    vertical = true;
  } else {
    // The result is ignored because horizontal is the default with or without the prefix.
    parser.take("H:");
  }
  const LayoutAttribute start = vertical ? LayoutAttribute::top : LayoutAttribute::leading;
  const LayoutAttribute end = vertical ? LayoutAttribute::bottom : LayoutAttribute::trailing;
  const LayoutAttribute size = vertical ? LayoutAttribute::height : LayoutAttribute::width;

  std::vector<std::shared_ptr<LayoutConstraint>> out;
  auto add = [&](const std::shared_ptr<View>& a, LayoutAttribute aa, const std::shared_ptr<View>& b,
                 LayoutAttribute ba, const Predicate& p) {
    // The multiplier is always 1, as the format only expresses sizes and distances.
    auto c = constraintWithItem(a, aa, p.relation, b, ba, 1, p.constant);
    if (p.priority) c->setPriority(*p.priority);
    out.push_back(std::move(c));
  };

  // A lone "-" is the standard spacing of what it joins.
  auto spacing = [](Parser::Connection c, double standard) {
    // A standard connection holds exactly one predicate, so setting the front one is enough.
    if (c.standard) c.predicates.front().constant = standard;
    return c.predicates;
  };
  std::shared_ptr<View> previous;  // the view before the pending connection
  std::optional<std::vector<Predicate>> pendingEdge;     // from the superview's start edge
  std::optional<Parser::Connection> pendingSibling;      // from the previous view
  if (parser.take('|')) {
    auto c = parser.connection();
    if (!c) return {};
    // An opening edge is held back until the first view is known, since the superview is found
    // through that view.
    pendingEdge = spacing(*c, kSuperviewSpacing);
  }
  bool anyView = false;
  while (parser.take('[')) {
    auto name = parser.name();
    if (!name) return {};
    auto found = views.find(*name);
    // An unknown name or a null view drops the constraints already gathered in out, so a caller
    // does not get half a layout.
    if (found == views.end() || !found->second) return {};
    const auto& view = found->second;
    if (parser.peek('(')) {
      auto sizes = parser.predicateList();
      if (!sizes) return {};
      // A size is a constraint on the view alone, with no second item.
      for (const auto& p : *sizes) add(view, size, nullptr, LayoutAttribute::notAnAttribute, p);
    }
    if (!parser.take(']')) return {};
    if (pendingEdge) {
      auto superview = view->superview();
      if (!superview) return {};
      // The edge belongs to the view's superview, so a view not yet added to one fails the format.
      // "|-8-[a]" gives a.leading == superview.leading + 8.
      for (const auto& p : *pendingEdge) add(view, start, superview, start, p);
      pendingEdge.reset();
    } else if (pendingSibling && previous) {
      // The later view comes first, so the constant is the gap between them: "[a]-[b]" gives
      // b.leading == a.trailing + 8. The first view has no previous one and gets nothing here.
      for (const auto& p : spacing(*pendingSibling, kSiblingSpacing)) add(view, start, previous, end, p);
    }
    previous = view;
    anyView = true;
    pendingSibling.reset();
    if (parser.atEnd()) break;
    // With nothing between two views this yields a spacing of 0, so "[a][b]" makes them touch.
    auto c = parser.connection();
    if (!c) return {};
    if (parser.take('|')) {
      auto superview = view->superview();
      if (!superview) return {};
      // The superview comes first here, which keeps the spacing positive and a ">=" the right way
      // round: "[a]-|" gives superview.trailing == a.trailing + 20.
      for (const auto& p : spacing(*c, kSuperviewSpacing)) add(superview, end, view, end, p);
      break;
    }
    pendingSibling = *c;
  }
  // Text left over, such as anything after the closing "|", or a format naming no view gives an
  // empty result.
  if (!anyView || !parser.atEnd()) return {};
  return out;
}

}  // namespace platform::ui
