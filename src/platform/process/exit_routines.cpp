#include "platform/process/exit_routines.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace melvara::platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::function<void()>> routines;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterExitRoutine(std::function<void()> routine) {
    if (!routine)
        return;
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.routines.push_back(std::move(routine));
}

void RunExitRoutines() {
    Registry& registry = TheRegistry();
    for (;;) {
        std::function<void()> routine;
        {
            const std::lock_guard lock(registry.mutex);
            if (registry.routines.empty())
                return;
            routine = std::move(registry.routines.back());
            registry.routines.pop_back();
        }
        routine();  // outside the lock: a routine may register another
    }
}

void RunExitRoutinesOnAnyExit() {
    static const bool registered = [] {
        // The registry must outlive the handler: statics built before the
        // handler is registered are destroyed after it runs.
        TheRegistry();
        return std::atexit([] { RunExitRoutines(); }) == 0;
    }();
    (void)registered;
}

}  // namespace melvara::platform
