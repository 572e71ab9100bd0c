#pragma once

// The error domain and codes the platform's file, property-list and JSON
// operations report, so callers can compare codes with what they expect.
namespace platform::base {

inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kFilePathErrorKey = "NSFilePath";
inline constexpr const char* kDebugDescriptionErrorKey = "NSDebugDescription";

enum CocoaErrorCode : long {
  kFileNoSuchFileError = 4,
  kFileReadUnknownError = 256,
  kFileReadNoPermissionError = 257,
  kFileReadCorruptFileError = 259,
  kFileReadNoSuchFileError = 260,
  kFileWriteUnknownError = 512,
  kFileWriteNoPermissionError = 513,
  kFileWriteFileExistsError = 516,
  kFileWriteOutOfSpaceError = 640,
  kPropertyListReadCorruptError = 3840,  // also what JSON reading reports
  kPropertyListWriteInvalidError = 3852,
  kCoderReadCorruptError = 4864,
  kCoderValueNotFoundError = 4865,
};

}  // namespace platform::base
