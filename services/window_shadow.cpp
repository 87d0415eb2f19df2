/*
 * Wraps the kit's shadow call so menus can take it as callback.
 */
#include "services/window_shadow.h"

#include "kit/window_kit.h"

namespace services {

void DoShadow() {
  wshadow(7);
}

} // namespace services
