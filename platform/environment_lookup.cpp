/*
 * Wraps getenv so that a null name reads as not set and the result is a copy.
 */
#include "platform/environment_lookup.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> env_value(const char* name) {
  if (name == nullptr) {
    return std::nullopt;
  }
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

} // namespace platform
