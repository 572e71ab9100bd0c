/*
 * Passes the text to the platform's digest helper, keeping no state.
 */
#include "core/String+MD5.h"

#include "platform/security/Digest.h"

namespace lumidor {

std::string md5(std::string_view text) { return platform::security::md5Hex(text); }

}  // namespace lumidor
