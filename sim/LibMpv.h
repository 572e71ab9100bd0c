#pragma once
// libmpv for the simulated cast receiver, opened on first use: most
// programs that carry the receiver (the app's tests) never play a cast, and
// loading libmpv with the codec libraries behind it at every start cost them
// more than most of their tests. Same calls as libmpv's own.
#include <mpv/client.h>

namespace lumidor::sim::libmpv {

// Null when libmpv cannot be opened (nothing else is called then).
mpv_handle* create();
int initialize(mpv_handle* ctx);
void terminate_destroy(mpv_handle* ctx);
int set_option_string(mpv_handle* ctx, const char* name, const char* data);
int command(mpv_handle* ctx, const char** args);
int command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args);
mpv_event* wait_event(mpv_handle* ctx, double timeout);
const char* error_string(int error);

}  // namespace lumidor::sim::libmpv
