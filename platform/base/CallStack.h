#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace platform::base {

// The calling thread's call stack as text lines, innermost first, in the
// platform's usual form:
//
//   "<n>   <image>   0x<address> <function> + <offset>"
//
// numbered from 0, the image's file name as one word (no extension or
// version: "libPavkit", "app_tests"), the return address in 16 hex digits,
// then the function and the byte offset of the address in it. A member
// function is written as the platform writes a method, "-[Class method]"
// (the last two parts of its qualified name, without namespaces, template
// arguments or parameters), so a line names the class that ran it; code in
// a lambda or local class counts as the function it is written in. Other
// functions are written by their name. A frame without a known function is
// written as its image's load address and the offset from it.
//
// Line 0 is the function that called callStackSymbols, after skipping
// `skip` more frames (skip 1 makes its caller line 0). Names come from the
// images' symbol tables (all functions, when the image is not stripped) and
// else from their exported symbols. Frames that the compiler inlined into
// their caller have no line of their own.
std::vector<std::string> callStackSymbols(std::size_t skip = 0);

// How one function name (demangled) is written in a call-stack line.
std::string callStackFunctionName(const std::string& demangled);

}  // namespace platform::base
