#include "app/job_window.h"

#include <memory>
#include <mutex>
#include <utility>

#include "app/list_generation.h"
#include "app/main_window.h"
#include "app/status_line.h"

namespace melvara::app {
namespace {

struct Attached {
    std::mutex mutex;
    JobWindow window;
};

// Deliberately never destroyed: download workers may still look up the window
// while the process exits.
Attached& TheAttached() {
    static Attached& attached = *std::make_unique<Attached>().release();
    return attached;
}

}  // namespace

bool JobWindow::Showing() const {
    return controls.Showing();
}

void AttachJobWindow(MainWindow& window) {
    // The window's own caller closes by itself when the window is destroyed or
    // the application quits.
    JobWindow jobWindow{window.Controls(), window.ThreadCaller(),
                        std::make_shared<StatusLine>(window.Window(), window.Controls())};
    StartNewListGeneration();
    Attached& attached = TheAttached();
    std::lock_guard lock(attached.mutex);
    attached.window = std::move(jobWindow);
}

JobWindow CurrentJobWindow() {
    Attached& attached = TheAttached();
    std::lock_guard lock(attached.mutex);
    return attached.window;
}

}  // namespace melvara::app
