#pragma once
#include <functional>
#include <string_view>

#include "platform/base/Any.h"

namespace lumidor {

// The app's additions to dictionaries: reading a value with a default when
// it is missing or the null object (JSON null), and handing a value to a
// block. A missing key and the null object are both "not present".
namespace NSDictionaryAdditions {

using ValueBlock = std::function<void(const platform::base::Any& value)>;
using NilBlock = std::function<void()>;

// The value under the key, or `defaultValue` when it is missing or null.
platform::base::Any objectForKeyWithDefaults(const platform::base::Dictionary& dictionary, std::string_view key,
                                             const platform::base::Any& defaultValue);

// True when the value exists and is not the null object.
bool p_isValuePresent(const platform::base::Any* value);

// With a value block and a value under the key that is not the null object,
// the value block runs with the value; a missing key counts as such a value
// and runs it with nothing (a Null value). Otherwise the nil block runs when
// one is given.
void objectForKeyWithValueBlock(const platform::base::Dictionary& dictionary, std::string_view key,
                                const ValueBlock& valueBlock, const NilBlock& nilBlock);
void objectForKeyWithValueBlock(const platform::base::Dictionary& dictionary, std::string_view key,
                                const ValueBlock& valueBlock);

}  // namespace NSDictionaryAdditions
}  // namespace lumidor
