#pragma once

// The window's status bar and the song list's progress while jobs run. A
// timer on the window's thread reads the progress of the job being watched a
// few times a second and writes what changed, so progress costs the jobs no
// call to the window and the window no work per byte. The list's rows are
// touched only while the job's list is the current one and only while a row
// has no final status: both are settled on the window's thread, where this
// runs too.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/transfer_rate.h"
#include "app/window_controls.h"
#include "platform/gui/main_window_controls.h"
#include "text/text_types.h"

namespace melvara::app {

struct DownloadPlan;
class ParseProgress;

class StatusLine : public std::enable_shared_from_this<StatusLine> {
  public:
    // window and controls are one window's. Made on its thread, and used only
    // there while the window lives; may be destroyed on any thread, also after
    // the window.
    StatusLine(platform::MainWindowControls& window, WindowControls controls);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // On the window's thread: from now on the bar follows this parse, which
    // fills the list of generation; whatever was watched before is let go.
    // Without a parse (none could start) the bar goes empty.
    void WatchParse(std::shared_ptr<const ParseProgress> progress, std::int32_t generation);
    // On the window's thread: the bar and the rows follow this download job.
    void WatchDownload(std::shared_ptr<const DownloadPlan> plan);

  private:
    void Refresh();
    void RefreshParse();
    void RefreshDownload();
    void Show(const Text& text);
    void StartRefreshing();
    void StopWatching();
    // The window is still there to be touched: this runs on its thread, and
    // its destruction has not begun.
    bool WindowThere() const;

    platform::MainWindowControls& window_;
    WindowControls controls_;
    platform::WindowThreadCaller caller_;
    platform::WindowTimerId timer_ = 0;

    std::shared_ptr<const ParseProgress> parse_;
    std::int32_t parseGeneration_ = 0;

    std::shared_ptr<const DownloadPlan> download_;
    std::vector<Text> shownRows_;  // the progress text each row of download_ shows
    TransferRate rate_;
};

}  // namespace melvara::app
