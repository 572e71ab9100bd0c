/*
 * Assembles the record database in the constructor: model, coordinator, context, then the SQLite
 * file, with the results kept in four members. The accessors copy or replace those shared pointers
 * under one mutex, and saveContext works on its own copy of the context pointer. A failure on the
 * way is logged and does not stop the construction.
 */
#include "core/KOLCoreDataStack.h"

#include "platform/base/Format.h"
#include "platform/base/Paths.h"
#include "platform/base/SystemLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/PersistentStoreCoordinator.h"

namespace lumidor {

namespace records = platform::records;
using platform::base::Dictionary;
using platform::base::ErrorPtr;
using platform::base::format;
using platform::base::Paths;
using platform::base::SystemLog::write;

namespace {

// A missing resource or an unreadable model gives null, and the constructor then carries on with
// that null model.
std::shared_ptr<const records::ManagedObjectModel> loadModel() {
  auto path = platform::foundation::Bundle::main().pathForResource("PersistentStore", "momd");
  if (!path) {
    write("Failed to load the managed object model: no resource PersistentStore.momd");
    return nullptr;
  }
  ErrorPtr error;
  auto model = records::ManagedObjectModel::modelWithContentsOfFile(*path, &error);
  if (!model) write(format("Failed to load the managed object model. Error: %@", error->localizedDescription()));
  return model;
}

}  // namespace

KOLCoreDataStack::KOLCoreDataStack() {
  auto model = loadModel();
  auto psc = std::make_shared<records::PersistentStoreCoordinator>(model);
  auto context = records::ManagedObjectContext::make(records::ManagedObjectContext::ConcurrencyType::PrivateQueue);
  context->setPersistentStoreCoordinator(psc);

  std::string path = Paths::join(Paths::documents(), "PersistentStore");
  auto url = platform::net::URL::fileURLWithPath(path);
  // Together these let a file written with an earlier model be converted as it is opened, with the
  // mapping worked out from the two models. Without them a changed model would make adding the old
  // file fail.
  Dictionary options{{records::kMigratePersistentStoresAutomaticallyOption, true},
                     {records::kInferMappingModelAutomaticallyOption, true}};
  write(format("Persistent store at: %@", url.absoluteString()));
  ErrorPtr error;
  auto store = psc->addPersistentStore(records::kSQLiteStoreType, std::nullopt, path, options, &error);
  if (!store) {
    write(format("Failed to add persistent store. Error: %@", error ? error->localizedDescription() : std::string()));
  } else {
    write("Persistent store created");
  }
  // The members are filled even when adding the store failed; store_ is then null while the
  // context and coordinator stay available.
  std::lock_guard lock(mutex_);
  model_ = std::move(model);
  psc_ = std::move(psc);
  context_ = std::move(context);
  store_ = std::move(store);
}

KOLCoreDataStack::~KOLCoreDataStack() = default;

// Returns a copy of the pointer, so the caller's context stays alive even if setContext replaces
// it meanwhile. The lock covers the copy only, not later use of the context.
std::shared_ptr<records::ManagedObjectContext> KOLCoreDataStack::context() const {
  std::lock_guard lock(mutex_);
  return context_;
}

void KOLCoreDataStack::setContext(std::shared_ptr<records::ManagedObjectContext> context) {
  std::lock_guard lock(mutex_);
  context_ = std::move(context);
}

std::shared_ptr<const records::ManagedObjectModel> KOLCoreDataStack::model() const {
  std::lock_guard lock(mutex_);
  return model_;
}

void KOLCoreDataStack::setModel(std::shared_ptr<const records::ManagedObjectModel> model) {
  std::lock_guard lock(mutex_);
  model_ = std::move(model);
}

std::shared_ptr<records::PersistentStoreCoordinator> KOLCoreDataStack::psc() const {
  std::lock_guard lock(mutex_);
  return psc_;
}

// Swaps this member alone: the current context stays attached to the coordinator it was given
// before.
void KOLCoreDataStack::setPsc(std::shared_ptr<records::PersistentStoreCoordinator> psc) {
  std::lock_guard lock(mutex_);
  psc_ = std::move(psc);
}

std::shared_ptr<records::PersistentStore> KOLCoreDataStack::store() const {
  std::lock_guard lock(mutex_);
  return store_;
}

void KOLCoreDataStack::setStore(std::shared_ptr<records::PersistentStore> store) {
  std::lock_guard lock(mutex_);
  store_ = std::move(store);
}

void KOLCoreDataStack::saveContext() {
  // Goes through the accessor so that the mutex is free again before the block runs. It is not
  // recursive, so holding it here would deadlock a save that called back into an accessor on this
  // thread.
  auto context = this->context();
  bool changes = false;
  ErrorPtr error;
  bool saved = true;
  if (context) {
    // The test and the save as one step: another thread's changes made in
    // between would otherwise be saved or reported inconsistently.
    context->performBlockAndWait([&] {
      changes = context->hasChanges();
      if (changes) saved = context->save(&error);
    });
  }
  // The call above waits for its block, so the results captured by reference are final here. A
  // null context also ends in this branch, since changes was never set.
  if (!changes) {
    write(format("%s No changes in context", "-[KOLCoreDataStack saveContext]"));
  } else if (!saved) {
    write(format("Failed to save context. Error: %@", error ? error->localizedDescription() : std::string()));
  }
}

}  // namespace lumidor
