#pragma once
#include <string>

#include "platform/base/CocoaError.h"
#include "platform/base/Error.h"

// Errors of the record database, in the codes the platform's record
// framework reports, so callers can tell a failed save from a failed open.
// An SQLite failure underneath is attached as the underlying error in
// kSQLiteErrorDomain with SQLite's own result code and message.
namespace platform::records {

inline constexpr const char* kSQLiteErrorDomain = "NSSQLiteErrorDomain";
// User-info keys: the entity and the attribute a validation error is about.
inline constexpr const char* kValidationObjectEntityKey = "NSValidationErrorEntity";
inline constexpr const char* kValidationKeyErrorKey = "NSValidationErrorKey";
// The user-info key of the path a store error is about.
inline constexpr const char* kStorePathErrorKey = base::kFilePathErrorKey;

enum RecordsErrorCode : long {
  kManagedObjectValidationError = 1550,
  kValidationMissingMandatoryPropertyError = 1570,
  kManagedObjectConstraintMergeError = 133021,
  kPersistentStoreIncompatibleSchemaError = 134020,
  kPersistentStoreSaveError = 134030,
  kCoreDataError = 134060,
  kPersistentStoreOpenError = 134080,
  kPersistentStoreIncompatibleVersionHashError = 134100,
  kSQLiteError = 134180,
};

// An error of the record database in the Cocoa domain with a description.
inline base::ErrorPtr makeRecordsError(long code, const std::string& description, base::Dictionary extra = {}) {
  base::Dictionary info = std::move(extra);
  info.set(base::kLocalizedDescriptionKey, description);
  return base::Error::make(base::kCocoaErrorDomain, code, std::move(info));
}

}  // namespace platform::records
