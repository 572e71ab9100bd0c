#pragma once
#include <memory>
#include <mutex>

namespace platform::records {
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStoreCoordinator;
class PersistentStore;
}  // namespace platform::records

namespace lumidor {

// The app's record database: the model "PersistentStore" from the app's
// resources over one SQLite file, "PersistentStore" in the documents folder,
// with one private-queue context its users fetch and save through.
//
// The app delegate keeps one stack for the app; each load of the caching URL
// protocol builds its own over the same file. The context takes its own
// lock, so its users may call it from their own threads.
//
// When the store cannot be added the stack still has its context, whose
// fetches and saves then fail with an error instead of ending the program.
// A damaged store file is moved aside and replaced by an empty store when it
// is opened (the records are caches that the app fetches again).
class KOLCoreDataStack {
 public:
  // Builds the whole stack and logs where the store is and how adding it went.
  KOLCoreDataStack();
  ~KOLCoreDataStack();
  KOLCoreDataStack(const KOLCoreDataStack&) = delete;
  KOLCoreDataStack& operator=(const KOLCoreDataStack&) = delete;

  std::shared_ptr<platform::records::ManagedObjectContext> context() const;
  void setContext(std::shared_ptr<platform::records::ManagedObjectContext> context);
  std::shared_ptr<const platform::records::ManagedObjectModel> model() const;
  void setModel(std::shared_ptr<const platform::records::ManagedObjectModel> model);
  std::shared_ptr<platform::records::PersistentStoreCoordinator> psc() const;
  void setPsc(std::shared_ptr<platform::records::PersistentStoreCoordinator> psc);
  std::shared_ptr<platform::records::PersistentStore> store() const;
  void setStore(std::shared_ptr<platform::records::PersistentStore> store);

  // Saves the context when it has changes; a failed save is logged and the
  // changes stay in the context.
  void saveContext();

 private:
  mutable std::mutex mutex_;  // guards the four properties, not what they point to
  std::shared_ptr<platform::records::ManagedObjectContext> context_;
  std::shared_ptr<const platform::records::ManagedObjectModel> model_;
  std::shared_ptr<platform::records::PersistentStoreCoordinator> psc_;
  std::shared_ptr<platform::records::PersistentStore> store_;
};

}  // namespace lumidor
