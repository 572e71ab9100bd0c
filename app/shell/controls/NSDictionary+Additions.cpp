/*
 * Looks keys up through find, whose pointer tells a missing key (null pointer) from a stored null
 * object. The lookup with a default treats the two alike; the one with blocks does not.
 */
#include "shell/controls/NSDictionary+Additions.h"

namespace lumidor::NSDictionaryAdditions {

using platform::base::Any;
using platform::base::Dictionary;

Any objectForKeyWithDefaults(const Dictionary& dictionary, std::string_view key, const Any& defaultValue) {
  const Any* value = dictionary.find(key);
  return p_isValuePresent(value) ? *value : defaultValue;
}

bool p_isValuePresent(const Any* value) { return value && !value->isNull(); }

void objectForKeyWithValueBlock(const Dictionary& dictionary, std::string_view key, const ValueBlock& valueBlock,
                                const NilBlock& nilBlock) {
  const Any* value = dictionary.find(key);
  if (valueBlock && !(value && value->isNull())) {
    valueBlock(value ? *value : Any());
  } else if (nilBlock) {
    nilBlock();
  }
}

// The nil block is empty here, so a stored null object runs nothing at all.
void objectForKeyWithValueBlock(const Dictionary& dictionary, std::string_view key, const ValueBlock& valueBlock) {
  objectForKeyWithValueBlock(dictionary, key, valueBlock, nullptr);
}

}  // namespace lumidor::NSDictionaryAdditions
