#include "platform/critical_error.h"

namespace platform {
namespace {

// The hook stands for the interrupt vector DOS keeps: one per process.
CriticalErrorHook& hook_slot() {
  static CriticalErrorHook hook = nullptr;
  return hook;
}

} // namespace

CriticalErrorHook critical_error_hook() {
  return hook_slot();
}

CriticalErrorHook set_critical_error_hook(CriticalErrorHook hook) {
  CriticalErrorHook previous = hook_slot();
  hook_slot() = hook;
  return previous;
}

void raise_critical_error(int drive) {
  if (CriticalErrorHook hook = hook_slot()) {
    hook(drive);
  }
}

} // namespace platform
