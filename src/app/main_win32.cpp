// The Windows program's entry. The system's network services need no
// process-wide set-up before threads start (libcurl's does: main.cpp).

#include <cstdio>
#include <cstdlib>

#include "app/job_hooks.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    melvara::app::RegisterJobHooks();
    const int exitCode = melvara::app::RunMelvara(argc, argv);
    // A parse job or a download may still be running on a detached thread, using
    // process-wide caches (connections, compiled patterns, handle tables). The
    // exit routines have run; end here without destroying those under it.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
