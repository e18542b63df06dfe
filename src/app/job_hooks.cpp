/*
 * Wires both jobs into the program's start: a start-up hook installs the download pool, and a
 * window hook attaches each new main window for the jobs and routes its Parse and Download clicks
 * to their handlers.
 */
#include "app/job_hooks.h"

#include "app/download_job.h"
#include "app/download_pool.h"
#include "app/job_window.h"
#include "app/main_window.h"
#include "app/playlist_job.h"
#include "app/startup.h"

namespace melvara::app {

void ConnectJobs(MainWindow& window) {
    AttachJobWindow(window);
    // Read only after attaching, so the handlers capture this window and not an earlier one.
    const JobWindow jobWindow = CurrentJobWindow();
    window.Window().SetClickHandler(platform::ButtonRole::ParseButton,
                                    [jobWindow] { OnParseClicked(jobWindow); });
    window.Window().SetClickHandler(platform::ButtonRole::DownloadButton,
                                    [jobWindow] { OnDownloadClicked(jobWindow); });
}

void RegisterJobHooks() {
    RegisterStartupHook([] { InstallDownloadPool(); });
    RegisterWindowHook(ConnectJobs);
}

}  // namespace melvara::app
