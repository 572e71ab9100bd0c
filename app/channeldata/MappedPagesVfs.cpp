#include "channeldata/MappedPagesVfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumidor {

namespace {

// Address space reserved for each file's map; pages are handed out only up
// to the file's length, and past the reserve the connection reads instead.
constexpr sqlite3_int64 kReserve = sqlite3_int64{1} << 30;
// Maps of files no connection has open that are kept for the next one; an
// older one is unmapped (a replaced file's space is freed with it).
constexpr std::size_t kIdleKept = 2;

// One file's map, shared by every connection to the file in the process.
struct Mapping {
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;
  char* base = nullptr;
  // Bytes the file is known to hold: fetches past it look at the file
  // again, a truncation through this layer lowers it.
  std::atomic<sqlite3_int64> length{0};
  int users = 0;             // guarded by mappingsMutex
  std::uint64_t lastUse = 0;  // guarded by mappingsMutex
};

std::mutex mappingsMutex;
std::vector<std::unique_ptr<Mapping>>& mappings() {
  static auto* all = new std::vector<std::unique_ptr<Mapping>>();
  return *all;
}
std::uint64_t useClock = 0;  // guarded by mappingsMutex

void unmap(Mapping& mapping) {
  munmap(mapping.base, static_cast<std::size_t>(kReserve));
  ::close(mapping.fd);
}

// The map of the file at `path` with one more user; nothing when the file
// cannot be opened or mapped (its connection then reads as usual).
Mapping* acquire(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::lock_guard lock(mappingsMutex);
  for (auto& mapping : mappings()) {
    // A kept map holds its file open, so no other file can have its inode.
    if (mapping->device == st.st_dev && mapping->inode == st.st_ino) {
      ::close(fd);
      ++mapping->users;
      mapping->length.store(st.st_size);
      return mapping.get();
    }
  }
  void* base = mmap(nullptr, static_cast<std::size_t>(kReserve), PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  auto mapping = std::make_unique<Mapping>();
  mapping->device = st.st_dev;
  mapping->inode = st.st_ino;
  mapping->fd = fd;
  mapping->base = static_cast<char*>(base);
  mapping->length.store(st.st_size);
  mapping->users = 1;
  mappings().push_back(std::move(mapping));
  return mappings().back().get();
}

void release(Mapping* released) {
  std::lock_guard lock(mappingsMutex);
  released->lastUse = ++useClock;
  --released->users;
  auto& all = mappings();
  while (true) {
    std::size_t idle = 0;
    Mapping* oldest = nullptr;
    for (auto& mapping : all) {
      if (mapping->users > 0) continue;
      ++idle;
      if (!oldest || mapping->lastUse < oldest->lastUse) oldest = mapping.get();
    }
    if (idle <= kIdleKept) return;
    unmap(*oldest);
    all.erase(std::find_if(all.begin(), all.end(), [oldest](const auto& m) { return m.get() == oldest; }));
  }
}

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs mappedVfs{};
sqlite3_io_methods mappedMethods{};

// The layer's open file: SQLite's own file object follows it in memory.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
  Mapping* mapping;  // nothing for journals and files without a map
  sqlite3_int64 mapLimit;  // the connection's PRAGMA mmap_size
};

sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

int xClose(sqlite3_file* file) {
  auto* f = reinterpret_cast<File*>(file);
  const int rc = f->real->pMethods->xClose(f->real);
  if (f->mapping) release(f->mapping);
  f->mapping = nullptr;
  return rc;
}
int xRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}
int xWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}
int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
  auto* f = reinterpret_cast<File*>(file);
  const int rc = f->real->pMethods->xTruncate(f->real, size);
  if (f->mapping) {
    // Pages past the new end must not be handed out from the map.
    sqlite3_int64 known = f->mapping->length.load();
    while (known > size && !f->mapping->length.compare_exchange_weak(known, size)) {
    }
  }
  return rc;
}
int xSync(sqlite3_file* file, int flags) { return real(file)->pMethods->xSync(real(file), flags); }
int xFileSize(sqlite3_file* file, sqlite3_int64* size) { return real(file)->pMethods->xFileSize(real(file), size); }
int xLock(sqlite3_file* file, int level) { return real(file)->pMethods->xLock(real(file), level); }
int xUnlock(sqlite3_file* file, int level) { return real(file)->pMethods->xUnlock(real(file), level); }
int xCheckReservedLock(sqlite3_file* file, int* out) {
  return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
  // The size limit of memory-mapped reads is this layer's; SQLite's own
  // file never maps.
  if (op == SQLITE_FCNTL_MMAP_SIZE) {
    auto* f = reinterpret_cast<File*>(file);
    auto* limit = static_cast<sqlite3_int64*>(arg);
    const sqlite3_int64 previous = f->mapLimit;
    if (*limit >= 0) f->mapLimit = std::min(*limit, kReserve);
    *limit = previous;
    return SQLITE_OK;
  }
  return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int xSectorSize(sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); }
int xDeviceCharacteristics(sqlite3_file* file) {
  return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int xShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return real(file)->pMethods->xShmMap(real(file), region, size, extend, out);
}
int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void xShmBarrier(sqlite3_file* file) { real(file)->pMethods->xShmBarrier(real(file)); }
int xShmUnmap(sqlite3_file* file, int deleteFlag) { return real(file)->pMethods->xShmUnmap(real(file), deleteFlag); }

int xFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  *out = nullptr;
  auto* f = reinterpret_cast<File*>(file);
  Mapping* mapping = f->mapping;
  const sqlite3_int64 end = offset + amount;
  if (!mapping || offset < 0 || end > f->mapLimit) return SQLITE_OK;
  if (end > mapping->length.load()) {
    // The file may have grown since: look once; still short, read instead.
    struct stat st {};
    if (fstat(mapping->fd, &st) != 0 || end > st.st_size) return SQLITE_OK;
    mapping->length.store(st.st_size);
  }
  *out = mapping->base + offset;
  return SQLITE_OK;
}
int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  // Pages stay mapped; a release of the whole map (the file changed under
  // the connection) makes the next fetches look at the file's length again.
  Mapping* mapping = reinterpret_cast<File*>(file)->mapping;
  if (mapping && !page && offset == 0) {
    struct stat st {};
    if (fstat(mapping->fd, &st) == 0) mapping->length.store(st.st_size);
  }
  return SQLITE_OK;
}

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* f = reinterpret_cast<File*>(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->mapping = nullptr;
  f->mapLimit = 0;
  const int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK || !f->real->pMethods) return rc;
  if ((flags & SQLITE_OPEN_MAIN_DB) && name) f->mapping = acquire(name);
  f->base.pMethods = &mappedMethods;
  return SQLITE_OK;
}

void registerOnce() {
  realVfs = sqlite3_vfs_find(nullptr);
  if (!realVfs) return;
  mappedMethods = sqlite3_io_methods{3,       xClose,    xRead,       xWrite,      xTruncate,
                                     xSync,   xFileSize, xLock,       xUnlock,     xCheckReservedLock,
                                     xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                     xShmBarrier, xShmUnmap, xFetch, xUnfetch};
  // Everything else is SQLite's own layer, called with this layer's record
  // (its methods other than open do not depend on it).
  mappedVfs = *realVfs;
  mappedVfs.zName = "lumidor-mapped-pages";
  mappedVfs.szOsFile = static_cast<int>(sizeof(File)) + realVfs->szOsFile;
  mappedVfs.pNext = nullptr;
  mappedVfs.xOpen = xOpen;
  if (sqlite3_vfs_register(&mappedVfs, 0) != SQLITE_OK) realVfs = nullptr;
}

}  // namespace

const char* mappedPagesVfsName() {
  static std::once_flag once;
  std::call_once(once, registerOnce);
  return realVfs ? mappedVfs.zName : nullptr;
}

}  // namespace lumidor
