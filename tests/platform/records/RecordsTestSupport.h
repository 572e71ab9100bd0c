#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/Model.h"
#include "platform/records/PersistentStoreCoordinator.h"
#include "support/LogCapture.h"

namespace platform::records::testing {

// A small model with every attribute type, a unique index and both delete
// rules:
//   Item  (name text unique, count int32, big int64, small int16, flag bool,
//          score double, when date, blob binary)
//   Bag   (label text, items -> Item cascade, spares -> Item nullify)
inline std::shared_ptr<ManagedObjectModel> makeTestModel() {
  using T = AttributeType;
  std::vector<EntityDescription> entities;
  entities.emplace_back("Item",
                        std::vector<AttributeDescription>{{"name", T::String},
                                                          {"count", T::Integer32},
                                                          {"big", T::Integer64},
                                                          {"small", T::Integer16},
                                                          {"flag", T::Boolean},
                                                          {"score", T::Double},
                                                          {"when", T::Date},
                                                          {"blob", T::Binary}},
                        std::vector<RelationshipDescription>{},
                        std::vector<IndexDescription>{{{"name"}, true}});
  entities.emplace_back("Bag", std::vector<AttributeDescription>{{"label", T::String}},
                        std::vector<RelationshipDescription>{{"items", "Item", DeleteRule::Cascade},
                                                             {"spares", "Item", DeleteRule::Nullify}});
  base::ErrorPtr error;
  auto model = ManagedObjectModel::make(std::move(entities), &error);
  EXPECT_TRUE(model) << (error ? error->localizedDescription() : "");
  return model;
}

inline std::string storePath(const std::string& name = "records.sqlite") {
  return base::Paths::join(base::Paths::documents(), name);
}

// A coordinator with its store open and a context over it.
struct Stack {
  std::shared_ptr<PersistentStoreCoordinator> coordinator;
  std::shared_ptr<PersistentStore> store;
  std::shared_ptr<ManagedObjectContext> context;
};

inline Stack openStack(std::shared_ptr<const ManagedObjectModel> model, const std::string& path = storePath(),
                       const base::Dictionary& options = {}) {
  Stack s;
  s.coordinator = std::make_shared<PersistentStoreCoordinator>(std::move(model));
  base::ErrorPtr error;
  s.store = s.coordinator->addPersistentStore(kSQLiteStoreType, std::nullopt, path, options, &error);
  EXPECT_TRUE(s.store) << (error ? error->localizedDescription() : "");
  s.context = ManagedObjectContext::make();
  s.context->setPersistentStoreCoordinator(s.coordinator);
  return s;
}

inline std::vector<std::string> names(const std::vector<std::shared_ptr<ManagedObject>>& objects,
                                      const std::string& key = "name") {
  std::vector<std::string> out;
  for (const auto& o : objects) out.push_back(o->stringForKey(key).value_or("<none>"));
  return out;
}

inline std::vector<std::string> fetchNames(ManagedObjectContext& context, const FetchRequest& request,
                                           const std::string& key = "name") {
  base::ErrorPtr error;
  auto result = context.executeFetchRequest(request, &error);
  EXPECT_TRUE(result) << (error ? error->localizedDescription() : "");
  return result ? names(*result, key) : std::vector<std::string>{};
}

// Log lines of one test, next to the other helpers the records tests use.
using platform::testing::LogCapture;

}  // namespace platform::records::testing
