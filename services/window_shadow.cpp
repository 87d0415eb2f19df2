#include "services/window_shadow.h"

#include "kit/window_kit.h"

void DoShadow() {
  wshadow(7);
}
