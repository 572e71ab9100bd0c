#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/records/Model.h"
#include "platform/records/PredicateEval.h"

// What a context needs of its store: rows read by predicate, relationship
// members, and a write transaction. The SQLite store implements it.
namespace platform::records::detail {

struct StoredRow {
  std::int64_t pk = 0;
  std::vector<base::Any> values;  // one per attribute of the entity, in the attributes' form
};

struct SortKey {
  std::size_t attribute = 0;
  bool ascending = true;
};

class WriteTransaction {
 public:
  virtual ~WriteTransaction() = default;  // rolls back unless committed
  // Deletes the row and, through cascading relationships, its members.
  virtual bool remove(const EntityDescription& entity, std::int64_t pk, base::ErrorPtr* error) = 0;
  // Each row as remove does; a store may do it in fewer steps.
  virtual bool removeAll(const EntityDescription& entity, const std::vector<std::int64_t>& pks, base::ErrorPtr* error) {
    for (auto pk : pks) {
      if (!remove(entity, pk, error)) return false;
    }
    return true;
  }
  virtual std::optional<std::int64_t> insert(const EntityDescription& entity, const std::vector<base::Any>& values,
                                             base::ErrorPtr* error) = 0;
  // Each row as insert does, in order, its row appended to *pks; a store
  // may do it in fewer steps.
  virtual bool insertAll(const EntityDescription& entity, const std::vector<std::span<const base::Any>>& rows,
                         std::vector<std::int64_t>* pks, base::ErrorPtr* error) {
    for (const auto values : rows) {
      auto pk = insert(entity, std::vector<base::Any>(values.begin(), values.end()), error);
      if (!pk) return false;
      pks->push_back(*pk);
    }
    return true;
  }
  // false in *found when the row is gone.
  virtual bool update(const EntityDescription& entity, std::int64_t pk,
                      const std::vector<std::pair<std::size_t, base::Any>>& changes, bool* found,
                      base::ErrorPtr* error) = 0;
  // A link to or from a row that is gone is skipped.
  virtual bool link(const EntityDescription& owner, std::size_t relationship, std::int64_t ownerPk,
                    std::int64_t memberPk, base::ErrorPtr* error) = 0;
  virtual bool unlink(const EntityDescription& owner, std::size_t relationship, std::int64_t ownerPk,
                      std::int64_t memberPk, base::ErrorPtr* error) = 0;
  // Each (owner, member) pair as link and unlink do.
  virtual bool linkAll(const EntityDescription& owner, std::size_t relationship,
                       const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs, base::ErrorPtr* error) {
    for (const auto& [ownerPk, memberPk] : pairs) {
      if (!link(owner, relationship, ownerPk, memberPk, error)) return false;
    }
    return true;
  }
  virtual bool unlinkAll(const EntityDescription& owner, std::size_t relationship,
                         const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs, base::ErrorPtr* error) {
    for (const auto& [ownerPk, memberPk] : pairs) {
      if (!unlink(owner, relationship, ownerPk, memberPk, error)) return false;
    }
    return true;
  }
  virtual bool commit(base::ErrorPtr* error) = 0;
};

class StoreBackend {
 public:
  virtual ~StoreBackend() = default;
  // Rows in sort order, then by row; limit 0 for all.
  virtual std::optional<std::vector<StoredRow>> fetch(const EntityDescription& entity,
                                                      const CompiledPredicate* predicate,
                                                      const std::vector<SortKey>& sort, std::size_t limit,
                                                      base::ErrorPtr* error) = 0;
  // As fetch without sorting, reading only the attributes at `attributes`
  // (the row's other values are Null): a row's small fields without its
  // large ones.
  virtual std::optional<std::vector<StoredRow>> fetchAttributes(const EntityDescription& entity,
                                                                const CompiledPredicate* predicate, std::size_t limit,
                                                                const std::vector<std::size_t>& attributes,
                                                                base::ErrorPtr* error) = 0;
  virtual std::optional<std::vector<StoredRow>> fetchByPK(const EntityDescription& entity, std::int64_t pk,
                                                          base::ErrorPtr* error) = 0;
  // Rows of the relationship's destination linked to the owner, by row.
  virtual std::optional<std::vector<StoredRow>> fetchMembers(const EntityDescription& owner,
                                                             std::size_t relationship, std::int64_t ownerPk,
                                                             base::ErrorPtr* error) = 0;
  // fetchMembers for several owners at once: each owner's rows, by row.
  virtual std::optional<std::vector<std::pair<std::int64_t, StoredRow>>> fetchMembersOfOwners(
      const EntityDescription& owner, std::size_t relationship, const std::vector<std::int64_t>& ownerPks,
      base::ErrorPtr* error) {
    std::vector<std::pair<std::int64_t, StoredRow>> out;
    for (auto pk : ownerPks) {
      auto rows = fetchMembers(owner, relationship, pk, error);
      if (!rows) return std::nullopt;
      for (auto& row : *rows) out.emplace_back(pk, std::move(row));
    }
    return out;
  }
  // Waits for other connections' writes; holds this store until it ends.
  virtual std::unique_ptr<WriteTransaction> beginWrite(base::ErrorPtr* error) = 0;
  // How many saves to this store's file, by any connection of this process,
  // changed rows of the entity (see PersistentStoreCoordinator).
  virtual std::shared_ptr<const std::atomic<std::uint64_t>> changeCounter(const std::string& entityName) = 0;
};

// Opens (creating when missing) an SQLite store; an empty path makes one in
// memory. See PersistentStoreCoordinator for what happens to an unreadable file.
std::shared_ptr<StoreBackend> openSQLiteStore(std::shared_ptr<const ManagedObjectModel> model,
                                              const std::string& path, const base::Dictionary& options,
                                              base::ErrorPtr* error);

}  // namespace platform::records::detail
