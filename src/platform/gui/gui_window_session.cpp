#include <QApplication>
#include <QIcon>

#include "platform/gui/gui_main_window.h"
#include "platform/gui/gui_termination_signals.h"
#include "platform/gui/gui_window_loss.h"
#include "platform/gui/window_session.h"

namespace melvara::platform {

int RunGuiApplication(int& argc, char** argv, const std::function<int()>& body) {
    QApplication app(argc, argv);
    // The installed menu entry and icon carry this name: Wayland desktops match
    // the window to the entry by it; run from the build folder no icon is found.
    QGuiApplication::setDesktopFileName(QStringLiteral(MELVARA_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(MELVARA_APP_ID)));
    return body();
}

std::unique_ptr<MainWindowControls> CreateMainWindow() {
    return std::make_unique<QtMainWindow>();
}

int RunMainWindowLoop(MainWindowControls& window) {
    // Asked to end, or the window destroyed by another client: as if every
    // window were closed, so the loop ends and the exit routines remove the
    // songs still being written.
    const TerminationSignals termination([](int signal) {
        QApplication::closeAllWindows();
        QApplication::exit(128 + signal);
    });
    std::unique_ptr<WindowLossWatch> windowLoss;
    if (auto* widget = dynamic_cast<QtMainWindow*>(&window)) {
        windowLoss = std::make_unique<WindowLossWatch>(*widget, [] {
            QApplication::closeAllWindows();
            QApplication::exit(0);
        });
    }
    return QApplication::exec();
}

}  // namespace melvara::platform
