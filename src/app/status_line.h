#pragma once

// The window's status bar and the song list's progress while jobs run. A
// timer on the window's thread reads the progress of the job being watched a
// few times a second and writes what changed, so progress costs the jobs no
// call to the window and the window no work per byte. The list's rows are
// touched only while the job's list is the current one and only while a row
// has no final status: both are settled on the window's thread, where this
// runs too.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/transfer_rate.h"
#include "app/window_controls.h"
#include "text/text_types.h"

class QStatusBar;

namespace melvara::app {

struct DownloadPlan;
class ParseProgress;

class StatusLine : public QObject {
  public:
    // bar and the controls belong to the window whose thread this lives on.
    StatusLine(QStatusBar* bar, WindowControls controls, QObject* parent);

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
    void StopWatching();

    QStatusBar* bar_;
    WindowControls controls_;
    QTimer timer_;

    std::shared_ptr<const ParseProgress> parse_;
    std::int32_t parseGeneration_ = 0;

    std::shared_ptr<const DownloadPlan> download_;
    std::vector<Text> shownRows_;  // the progress text each row of download_ shows
    TransferRate rate_;
};

}  // namespace melvara::app
