/*
 * Holds the program's one set of lookup answers, created on first use.
 */
#include "middleware/records/KLRecordLookups.h"

namespace lumidor {

KLRecordLookups::Answers& KLRecordLookups::installed() {
  static Answers answers;
  return answers;
}

}  // namespace lumidor
