/*
 * Opens a zip archive held in a string through libzip and unpacks single entries into memory.
 * openData moves the bytes into an Impl that also owns the libzip handle, and the accessors then
 * address entries on that handle by index. libzip failures are turned into errors of one domain by
 * the zipError helpers. Extraction counts the bytes it really gets, so the size limit does not
 * depend on what the archive declares.
 */
#include "platform/foundation/ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform::foundation {

namespace {

// The text belongs to the zip_error_t, so this has to run before zip_error_fini on it.
base::ErrorPtr zipError(zip_error_t* error) {
  return base::Error::make(kZipArchiveErrorDomain, zip_error_code_zip(error), zip_error_strerror(error));
}

base::ErrorPtr zipError(int code, const std::string& description) {
  return base::Error::make(kZipArchiveErrorDomain, code, description);
}

}  // namespace

struct ZipArchive::Impl {
  // libzip reads the buffer in place for the archive's whole life.
  std::string data;
  zip_t* archive = nullptr;
  // The destructor body runs before the members are destroyed, so the archive is closed while data
  // still exists. The handle is null when openData failed.
  ~Impl() {
    if (archive) zip_discard(archive);
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::openData(std::string data, base::ErrorPtr* error) {
  auto impl = std::make_unique<Impl>();
  // The move comes before the pointer is taken, since moving a short string changes the address of
  // its bytes. Impl lives on the heap, so handing over the unique_ptr later does not move them.
  impl->data = std::move(data);
  zip_error_t zerror;
  zip_error_init(&zerror);
  // The 0 tells libzip not to free the buffer; the string keeps owning it.
  zip_source_t* source = zip_source_buffer_create(impl->data.data(), impl->data.size(), 0, &zerror);
  if (!source) {
    base::setError(error, zipError(&zerror));
    zip_error_fini(&zerror);
    return nullptr;
  }
  impl->archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerror);
  if (!impl->archive) {
    // Only a successful open passes the source to the archive; after a failure it is still ours to
    // free.
    zip_source_free(source);
    base::setError(error, zipError(&zerror));
    zip_error_fini(&zerror);
    return nullptr;
  }
  zip_error_fini(&zerror);
  return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(impl)));
}

std::uint64_t ZipArchive::entryCount() const {
  const zip_int64_t n = zip_get_num_entries(impl_->archive, 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::string ZipArchive::entryName(std::uint64_t index) const {
  if (index >= entryCount()) return {};
  // Raw: the name's bytes as stored, without libzip's code-page guessing.
  const char* name = zip_get_name(impl_->archive, index, ZIP_FL_ENC_RAW);
  return name ? std::string(name) : std::string();
}

bool ZipArchive::entryIsDirectory(std::uint64_t index) const {
  const std::string name = entryName(index);
  return !name.empty() && name.back() == '/';
}

std::optional<std::uint64_t> ZipArchive::entryDeclaredSize(std::uint64_t index) const {
  if (index >= entryCount()) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  // A successful stat may still lack the size, so its valid bit is checked before st.size is read.
  if (zip_stat_index(impl_->archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  return static_cast<std::uint64_t>(st.size);
}

std::optional<std::string> ZipArchive::entryData(std::uint64_t index, base::ErrorPtr* error,
                                                 std::uint64_t maxSize) const {
  if (index >= entryCount()) {
    base::setError(error, zipError(ZIP_ER_INVAL, "No such entry"));
    return std::nullopt;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(impl_->archive, index, 0, &st) != 0) {
    base::setError(error, zipError(zip_get_error(impl_->archive)));
    return std::nullopt;
  }
  zip_file_t* file = zip_fopen_index(impl_->archive, index, 0);
  if (!file) {
    base::setError(error, zipError(zip_get_error(impl_->archive)));
    return std::nullopt;
  }
  std::string out;
  // The declared size is only a hint for the first allocation.
  if (st.valid & ZIP_STAT_SIZE) {
    // Reserves at most 64 MiB up front: an entry declaring 4 GiB gets 67108864 bytes, or maxSize
    // if that is smaller, and grows only with real data.
    out.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>({st.size, maxSize, zip_uint64_t{64} << 20})));
  }
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    // One byte past the limit is enough to know the entry is too large.
    const std::uint64_t room = maxSize - out.size();
    // With maxSize 100 and nothing read, room is 100 and 101 bytes are asked for: getting 101
    // fails, getting 100 is kept. The next pass asks for 1 byte and gets 0 at the end, so an entry
    // of exactly maxSize succeeds. The + 1 cannot overflow, as room is below the buffer size in
    // that branch.
    const std::size_t want =
        room >= buffer.size() ? buffer.size() : static_cast<std::size_t>(room + 1);
    // A wrong checksum shows as a failed read at the entry's end.
    const zip_int64_t n = zip_fread(file, buffer.data(), want);
    if (n < 0) {
      base::setError(error, zipError(zip_file_get_error(file)));
      zip_fclose(file);
      return std::nullopt;
    }
    if (n == 0) break;
    if (static_cast<std::uint64_t>(n) > room) {
      base::setError(error, zipError(kZipArchiveEntryTooLarge,
                                     "Entry unpacks to more than " + std::to_string(maxSize) + " bytes"));
      zip_fclose(file);
      return std::nullopt;
    }
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  return out;
}

}  // namespace platform::foundation
