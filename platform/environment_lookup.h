// The process environment.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of an environment variable; nullopt when it is not set.
[[nodiscard]] std::optional<std::string> env_value(const char* name);

} // namespace platform
