/*
 * Loads libmpv at run time and forwards calls to the functions found in it. api() opens the
 * library on first use and keeps a table of function pointers; the wrappers at the end go through
 * that table. A caller starts with create() and, apart from error_string(), may use the others
 * only if it returned a handle.
 */
#include "sim/LibMpv.h"

#include <dlfcn.h>

#include <mutex>

namespace lumidor::sim::libmpv {
namespace {

// decltype takes each pointer's type from the mpv header without using the function, so these
// declarations need no libmpv at link time.
struct Api {
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&::mpv_set_option_string) set_option_string = nullptr;
  decltype(&::mpv_command) command = nullptr;
  decltype(&::mpv_command_async) command_async = nullptr;
  decltype(&::mpv_wait_event) wait_event = nullptr;
  decltype(&::mpv_error_string) error_string = nullptr;
};

template <class F>
bool resolve(void* library, const char* name, F* into) {
  *into = reinterpret_cast<F>(dlsym(library, name));
  return *into != nullptr;
}

// Opened once and never closed: players may still be finishing on their
// threads while the program exits.
const Api* api() {
  // Runs once, even with several threads calling; a failure is kept as null and not tried again.
  static const Api* const loaded = []() -> const Api* {
    void* library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    auto* made = new Api;
    // All or nothing: the first missing name ends the chain and the table is thrown away, so
    // callers need not check single pointers.
    const bool complete = resolve(library, "mpv_create", &made->create) &&
                          resolve(library, "mpv_initialize", &made->initialize) &&
                          resolve(library, "mpv_terminate_destroy", &made->terminate_destroy) &&
                          resolve(library, "mpv_set_option_string", &made->set_option_string) &&
                          resolve(library, "mpv_command", &made->command) &&
                          resolve(library, "mpv_command_async", &made->command_async) &&
                          resolve(library, "mpv_wait_event", &made->wait_event) &&
                          resolve(library, "mpv_error_string", &made->error_string);
    if (complete) return made;
    delete made;
    return nullptr;
  }();
  return loaded;
}

}  // namespace

mpv_handle* create() { return api() ? api()->create() : nullptr; }
int initialize(mpv_handle* ctx) { return api()->initialize(ctx); }
void terminate_destroy(mpv_handle* ctx) { api()->terminate_destroy(ctx); }
int set_option_string(mpv_handle* ctx, const char* name, const char* data) {
  return api()->set_option_string(ctx, name, data);
}
int command(mpv_handle* ctx, const char** args) { return api()->command(ctx, args); }
int command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args) {
  return api()->command_async(ctx, reply_userdata, args);
}
mpv_event* wait_event(mpv_handle* ctx, double timeout) { return api()->wait_event(ctx, timeout); }
// Checks api() because a caller may ask for a text after create() gave null.
const char* error_string(int error) { return api() ? api()->error_string(error) : "libmpv could not be opened"; }

}  // namespace lumidor::sim::libmpv
