#pragma once
#include <string>

namespace lumidor {

// Texts of HTTP status codes, for logs and for the executor's own time-out
// error ("Networking", 522).
class KLHttpError {
 public:
  KLHttpError() = delete;

  // 1 to 5 name the class ("Undefined 4XX status code"); known statuses give
  // a short description; any other code gives "Unknown status code: <code>".
  static std::string descriptionForCode(unsigned long code);
};

}  // namespace lumidor
