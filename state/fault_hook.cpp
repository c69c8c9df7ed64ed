/*
 * Keeps one process-wide hook that SetFaultHook replaces and InjectedFault asks; without one, the
 * answer is 0 and errno stays untouched.
 */
#include "state/fault_hook.h"

#include <cerrno>
#include <utility>

namespace kel {

namespace {

FaultHook& Hook() {
    static FaultHook hook;
    return hook;
}

} // namespace

void SetFaultHook(FaultHook hook) {
    Hook() = std::move(hook);
}

int InjectedFault(FileStep step, const std::string& path) {
    const int error = Hook() ? Hook()(step, path) : 0;
    if (error != 0)
        errno = error;
    return error;
}

} // namespace kel
