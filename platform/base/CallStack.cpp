/*
 * Turns the calling thread's return addresses into text lines. callStackSymbols collects the
 * addresses, dladdr maps each to its loaded image, symbolTableFor supplies that image's parsed ELF
 * symbols, and the name found passes through demangle and callStackFunctionName. Names known to
 * dladdr are the second choice and the image's load address the third. Parsed tables stay in a
 * process-wide map under a mutex, so the first trace through an image reads its file and later
 * ones only search.
 */
#include "platform/base/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::base {

namespace {

// backtrace fills from the innermost frame, so a deeper stack loses its outermost frames. Skipped
// frames count towards this limit too.
constexpr int kMaxFrames = 256;

struct Symbol {
  std::uint64_t value = 0;
  std::uint64_t size = 0;
  std::string name;
};

// The function symbols of one image's full symbol table, sorted by address.
// Exported symbols alone (what dladdr sees) miss the executable's own
// functions, so the table is read from the file once per image.
class SymbolTable {
 public:
  explicit SymbolTable(const std::string& path) { load(path); }

  bool isExecutable() const { return executable_; }

  const Symbol* find(std::uint64_t address) const {
    // This finds the first symbol that starts after the address, so the one before it is the only
    // candidate. With symbols at 0x100 (size 0x20) and 0x200, address 0x110 steps back to 0x100
    // and matches, while 0x130 lies in the gap and gives nullptr.
    auto it = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                               [](std::uint64_t a, const Symbol& s) { return a < s.value; });
    if (it == symbols_.begin()) return nullptr;
    --it;
    return address < it->value + it->size ? &*it : nullptr;
  }

 private:
  static bool readAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
      // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped. An
      // error or the end of the file before `size` bytes fails the whole read.
      ssize_t n = ::pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  void load(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Closes the descriptor on every return path below.
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });

    Elf64_Ehdr header;
    // The entry size must match because the section table is read straight into an array of
    // Elf64_Shdr. A file that fails here leaves the table empty, and callers fall back on dladdr's
    // names.
    if (!readAt(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0) {
      return;
    }
    // ET_EXEC images are linked at fixed addresses, so their symbol values are absolute; in other
    // images they count from the load base. callStackSymbols chooses its arithmetic by this flag.
    executable_ = header.e_type == ET_EXEC;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!readAt(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) return;

    for (const Elf64_Shdr& section : sections) {
      if (section.sh_type != SHT_SYMTAB || section.sh_entsize != sizeof(Elf64_Sym)) continue;
      // For a symbol table, sh_link is the index of the section that holds its names.
      if (section.sh_link >= sections.size()) continue;
      const Elf64_Shdr& strings = sections[section.sh_link];
      std::vector<Elf64_Sym> syms(section.sh_size / sizeof(Elf64_Sym));
      std::string names(strings.sh_size, '\0');
      if (!readAt(fd, syms.data(), syms.size() * sizeof(Elf64_Sym), section.sh_offset)) return;
      if (!readAt(fd, names.data(), names.size(), strings.sh_offset)) return;
      for (const Elf64_Sym& sym : syms) {
        // find needs a range to test, so symbols without an address or a size are of no use.
        if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 || sym.st_size == 0) continue;
        if (sym.st_name >= names.size()) continue;
        symbols_.push_back(Symbol{sym.st_value, sym.st_size, std::string(names.c_str() + sym.st_name)});
      }
    }
    std::sort(symbols_.begin(), symbols_.end(), [](const Symbol& a, const Symbol& b) { return a.value < b.value; });
  }

  bool executable_ = false;
  std::vector<Symbol> symbols_;
};

const SymbolTable& symbolTableFor(const std::string& path) {
  static std::mutex mutex;
  static auto* tables = new std::map<std::string, std::unique_ptr<SymbolTable>>();
  // The lock is held while the file is read, so threads that meet a new image together parse it
  // once. The returned reference outlives the lock because entries are never erased. A file that
  // could not be read is remembered as an empty table.
  std::lock_guard lock(mutex);
  auto& slot = (*tables)[path];
  if (!slot) slot = std::make_unique<SymbolTable>(path);
  return *slot;
}

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  // A name that is not a mangled C++ one, such as "main", fails to demangle and is returned as it
  // came.
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// "/usr/lib/libPavkit.so.1" -> "libPavkit": one word, as the platform's
// image names are, so the line splits the same way.
std::string imageWord(const char* path) {
  std::string name = path ? path : "";
  if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  // Cuts at the first dot, so "libfoo-2.31.so" becomes "libfoo-2" and then "libfoo_2". A leading
  // dot is not a cut, which would leave nothing: ".tool" becomes "_tool".
  if (auto dot = name.find('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  for (char& c : name) {
    if (std::strchr(" -[]+?.,", c)) c = '_';
  }
  return name.empty() ? "???" : name;
}

bool isOpen(char c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
bool isClose(char c) { return c == ')' || c == '>' || c == ']' || c == '}'; }

// Removes every bracketed part ("<...>", "[...]") at the top level.
std::string withoutBrackets(const std::string& text) {
  std::string out;
  // Counting the nesting removes "Box<Pair<int>>" down to "Box". A closing bracket with nothing
  // open is kept as text.
  int depth = 0;
  for (char c : text) {
    if (c == '<' || c == '[') {
      ++depth;
    } else if ((c == '>' || c == ']') && depth > 0) {
      --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// One piece of a qualified name between "::" separators, with its template arguments and
// parameters still attached.
struct Component {
  std::string text;
  bool isFunction = false;  // carries a parameter list
};

}  // namespace

std::string callStackFunctionName(const std::string& demangled) {
  // "void app::Box<int>::put(int) const" drops "void" at the first space, splits into "app",
  // "Box<int>" and "put(int)", stops at the space after the parameters and ends as "-[Box put]".
  std::vector<Component> parts(1);
  int depth = 0;
  bool done = false;
  for (std::size_t i = 0; i < demangled.size() && !done; ++i) {
    char c = demangled[i];
    Component& current = parts.back();
    // Taken whole, because its parenthesis would otherwise mark a function and its space would
    // discard the parts so far.
    if (depth == 0 && demangled.compare(i, 21, "(anonymous namespace)") == 0) {
      current.text += "(anonymous namespace)";
      i += 20;
      continue;
    }
    if (depth == 0 && demangled.compare(i, 8, "operator") == 0 &&
        (current.text.empty() || current.text.back() == '~')) {
      // The operator's own symbols ("operator()", "operator<") are its name,
      // not brackets: take them up to the parameter list.
      std::size_t end = i + 8;
      // In "operator()(int)" the first pair belongs to the name; without this step it would be
      // taken for the parameter list.
      if (demangled.compare(end, 2, "()") == 0) end += 2;
      while (end < demangled.size() && demangled[end] != '(') ++end;
      current.text += demangled.substr(i, end - i);
      i = end - 1;
      continue;
    }
    if (depth == 0) {
      if (c == ':' && i + 1 < demangled.size() && demangled[i + 1] == ':') {
        parts.push_back({});
        ++i;
        continue;
      }
      if (c == ' ') {
        // Before a parameter list a space ends a return type; after one it
        // starts qualifiers (" const", " [clone .cold]").
        bool anyFunction = std::any_of(parts.begin(), parts.end(), [](const Component& p) { return p.isFunction; });
        if (anyFunction) {
          done = true;
        } else {
          // Everything so far belonged to the return type: in "std::string app::name()" the space
          // drops both "std" and "string".
          parts.assign(1, Component{});
        }
        continue;
      }
      if (c == '(') current.isFunction = true;
    }
    // Separators and spaces count only at depth 0, so "put(std::map<int, int>)" stays one part.
    if (isOpen(c)) ++depth;
    if (isClose(c) && depth > 0) --depth;
    current.text += c;
  }

  // An anonymous namespace names no class.
  parts.erase(std::remove_if(parts.begin(), parts.end(),
                             [](const Component& p) { return p.text == "(anonymous namespace)"; }),
              parts.end());
  if (parts.empty()) return demangled;

  // The first part with a parameter list wins, so "Box::put(int)::{lambda()#1}::operator()()
  // const" is reported as put of Box.
  std::size_t function = parts.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].isFunction) {
      function = i;
      break;
    }
  }
  if (function == parts.size()) function = parts.size() - 1;  // a plain C name

  // Operators are handled apart because brackets can be part of their names: the search for the
  // parameter list starts behind "operator" (8 characters) or "operator()" (10).
  auto nameOf = [](const std::string& text) {
    std::string name = text;
    if (name.rfind("operator", 0) != 0) {
      // Cut the parameter list: the first "(" outside brackets.
      int d = 0;
      // A parenthesis inside template arguments is passed over: "f<(Kind)1>(int)" is cut at the
      // second one and then becomes "f".
      for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '(' && d == 0) {
          name.erase(i);
          break;
        }
        if (name[i] == '<' || name[i] == '[') ++d;
        if ((name[i] == '>' || name[i] == ']') && d > 0) --d;
      }
      name = withoutBrackets(name);
    } else if (auto paren = name.find('(', name.compare(0, 10, "operator()") == 0 ? 10 : 8); paren != std::string::npos) {
      name.erase(paren);
    }
    return name;
  };

  std::string method = nameOf(parts[function].text);
  if (function == 0) return method.empty() ? demangled : method;
  std::string owner = withoutBrackets(parts[function - 1].text);
  return "-[" + owner + " " + method + "]";
}

// Must not be inlined: the search for its own frame and the meaning of `skip` rely on it having
// one.
__attribute__((noinline)) std::vector<std::string> callStackSymbols(std::size_t skip) {
  void* frames[kMaxFrames];
  int count = ::backtrace(frames, kMaxFrames);
  // Find this function's own frame: a sanitizer may put its wrapper of
  // backtrace() in front of it.
  std::size_t self = 0;
  Dl_info own{};
  // If dladdr knows no symbol here, or none of the first four frames matches, self stays 0, the
  // place where backtrace itself puts its caller.
  if (::dladdr(reinterpret_cast<void*>(&callStackSymbols), &own) != 0 && own.dli_saddr) {
    for (int i = 0; i < count && i < 4; ++i) {
      Dl_info info{};
      if (::dladdr(static_cast<char*>(frames[i]) - 1, &info) != 0 && info.dli_saddr == own.dli_saddr) {
        self = static_cast<std::size_t>(i);
        break;
      }
    }
  }
  std::vector<std::string> lines;
  for (std::size_t i = self + 1 + skip; i < static_cast<std::size_t>(count); ++i) {
    auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    // A return address points after the call; look up the call itself.
    std::uintptr_t lookup = address > 0 ? address - 1 : address;
    Dl_info info{};
    bool known = ::dladdr(reinterpret_cast<void*>(lookup), &info) != 0;
    std::string image = imageWord(known ? info.dli_fname : nullptr);
    std::string function;
    std::uintptr_t offset = 0;
    if (known && info.dli_fname) {
      const SymbolTable& table = symbolTableFor(info.dli_fname);
      auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
      std::uintptr_t relative = table.isExecutable() ? lookup : lookup - base;
      if (const Symbol* symbol = table.find(relative)) {
        function = callStackFunctionName(demangle(symbol->name.c_str()));
        // The offset is taken from the printed address, not from lookup. With base 0x7f0000000000,
        // symbol value 0x1000 and address 0x7f0000001025, the search uses 0x1024 and the offset is
        // 0x25, printed as 37.
        offset = address - (table.isExecutable() ? symbol->value : base + symbol->value);
      } else if (info.dli_sname && info.dli_saddr) {
        function = callStackFunctionName(demangle(info.dli_sname));
        offset = address - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
      } else {
        char text[32];
        std::snprintf(text, sizeof text, "0x%" PRIxPTR, base);
        function = text;
        offset = address - base;
      }
    } else {
      char text[32];
      // No image holds the address, so it takes the place of the name and the offset stays 0.
      std::snprintf(text, sizeof text, "0x%" PRIxPTR, address);
      function = text;
    }
    char head[96];
    // Numbering by the lines made so far gives skipped frames no number.
    std::snprintf(head, sizeof head, "%-4zu%-35s 0x%016" PRIxPTR " ", lines.size(), image.c_str(), address);
    lines.push_back(std::string(head) + function + " + " + std::to_string(offset));
  }
  return lines;
}

}  // namespace platform::base
