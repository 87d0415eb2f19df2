// Operations the shell binds where the operation it names is not built yet.
#pragma once

namespace shell {

// Stands in for a menu operation that is not built yet: a small box saying
// "Not available yet" that waits for a key.
void not_available_yet();

} // namespace shell
