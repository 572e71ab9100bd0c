#pragma once
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/records/Model.h"
#include "platform/records/Predicate.h"

// A predicate bound to an entity: keys resolved to attribute positions and
// constants converted for their attribute. The same compiled form is turned
// into SQL for stored rows and evaluated in memory for pending objects.
namespace platform::records::detail {

struct CompiledPredicate {
  Predicate::Op op = Predicate::Op::And;
  int attribute = -1;
  std::vector<base::Any> constants;  // one for comparisons, the list for In
  std::vector<CompiledPredicate> parts;
};

// nullopt with an error when a key is not an attribute of the entity.
std::optional<CompiledPredicate> compilePredicate(const Predicate& predicate, const EntityDescription& entity,
                                                  base::ErrorPtr* error);
bool evaluatePredicate(const CompiledPredicate& predicate, std::span<const base::Any> values);
// Appends an SQL condition with "?" placeholders and the values to bind.
void predicateToSQL(const CompiledPredicate& predicate, const EntityDescription& entity, std::string& sql,
                    std::vector<base::Any>& binds);

std::string quoteIdentifier(const std::string& name);

}  // namespace platform::records::detail
