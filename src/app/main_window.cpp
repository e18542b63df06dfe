/*
 * Builds the main window, puts the playlist page address into its address box after converting it
 * with GbkToUtf16, and makes its controls the current ones until destruction withdraws them.
 */
#include "app/main_window.h"

#include <utility>

#include "app/site_config.h"
#include "platform/gui/window_session.h"
#include "platform/text/codepage.h"

namespace melvara::app {

MainWindow::MainWindow() : MainWindow(platform::CreateMainWindow()) {}

MainWindow::MainWindow(std::unique_ptr<platform::MainWindowControls> window)
    : window_(std::move(window)), controls_(window_->Caller(), *window_) {
    window_->SetEditText(platform::EditRole::UrlBox, platform::GbkToUtf16(PlaylistPageAddress()));
    WindowControls::SetCurrent(controls_);
}

MainWindow::~MainWindow() {
    WindowControls::Withdraw(controls_);
}

}  // namespace melvara::app
