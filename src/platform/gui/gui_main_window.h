#pragma once

// The main window on Qt, built from gui_main_window.ui. The template names the
// controls by their form names (编辑框1, 超级列表框1, ...); code reaches them
// through the role-named accessors below, the program through
// MainWindowControls.

#include <QBasicTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "platform/gui/main_window_controls.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeWidget;

namespace Ui {
class MainWindow;
}

namespace melvara::platform {

class WindowThreadGate;

class QtMainWindow : public QWidget, public MainWindowControls {
    Q_OBJECT

  public:
    // Builds every control in its initial state.
    explicit QtMainWindow(QWidget* parent = nullptr);
    // From here on every request through Caller(), waiting or new, returns at once.
    ~QtMainWindow() override;

    QLabel* CreditLabel() const;
    QTreeWidget* SongList() const;
    QLabel* UrlLabel() const;
    QLineEdit* UrlBox() const;
    QLabel* FolderLabel() const;
    QLineEdit* FolderBox() const;
    QLabel* ThreadCountLabel() const;
    QLineEdit* ThreadCountBox() const;
    QPushButton* ParseButton() const;
    QPushButton* DownloadButton() const;
    // Below the template's controls: how far the jobs have got.
    QStatusBar* StatusBar() const { return statusBar_; }

    WindowThreadCaller Caller() const override;
    std::u16string EditText(EditRole role) const override;
    void SetEditText(EditRole role, std::u16string_view text) override;
    void ClearRows() override;
    int AppendRow() override;
    int RowCount() const override;
    std::u16string CellText(int row, int column) const override;
    void SetCellText(int row, int column, std::u16string_view text) override;
    std::u16string StatusText() const override;
    void SetStatusText(std::u16string_view text) override;
    void SetClickHandler(ButtonRole role, std::function<void()> handler) override;
    void ShowNotice(std::u16string_view title, std::u16string_view text) override;
    void Show() override;
    bool IsShowing() const override;
    WindowTimerId StartTimer(std::chrono::milliseconds interval,
                             std::function<void()> tick) override;
    void StopTimer(WindowTimerId id) override;

  protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    using Clock = std::chrono::steady_clock;

    QLineEdit* Edit(EditRole role) const;

    std::unique_ptr<Ui::MainWindow> ui_;
    // Repaints are paced: the jobs change the list far more often than the
    // screen can show, and painting every change would take the window's
    // thread from the requests the jobs wait for.
    QBasicTimer paintTimer_;
    Clock::time_point nextPaint_{};
    std::unique_ptr<WindowThreadGate> gate_;
    QStatusBar* statusBar_ = nullptr;  // a child of the window
    std::function<void()> parseClicked_;
    std::function<void()> downloadClicked_;
    std::map<WindowTimerId, std::unique_ptr<QTimer>> timers_;
    WindowTimerId lastTimer_ = 0;
};

}  // namespace melvara::platform
