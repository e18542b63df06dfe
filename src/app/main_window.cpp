#include "app/main_window.h"

#include <QEvent>
#include <QHeaderView>
#include <QStatusBar>
#include <QTimerEvent>
#include <algorithm>

#include "app/site_config.h"
#include "app/song_list_delegate.h"
#include "platform/gui/gui_text.h"
#include "platform/gui/gui_qt_thread_queue.h"
#include "ui_main_window.h"

namespace melvara::app {

namespace {

constexpr int kColumnWidths[kColumnCount] = {30, 120, 50, 290, 60};
// The template's window; the status bar adds its height below it.
constexpr QRect kTemplateGeometry(50, 50, 588, 405);
constexpr int kStatusBarHeight = 22;

// At most one repaint per frame of a 60 Hz screen; when a repaint is slow,
// painting may take a quarter of the window's thread, but typing must still
// show within a frame of a 30 Hz screen.
constexpr auto kMinFrame = std::chrono::milliseconds(16);
constexpr auto kMaxFrame = std::chrono::milliseconds(33);
constexpr int kFramePerPaintCost = 4;

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
    // The template's controls keep their places; the bar goes below them.
    auto statusBar = std::make_unique<QStatusBar>(this);
    statusBar->setSizeGripEnabled(false);
    statusBar->setGeometry(0, kTemplateGeometry.height(), kTemplateGeometry.width(),
                           kStatusBarHeight);
    statusBar_ = statusBar.release();  // the window owns its children
    // The controls sit at fixed positions; a larger window would only show a gap.
    setGeometry(kTemplateGeometry.adjusted(0, 0, 0, kStatusBarHeight));
    setFixedSize(size());

    QFont cjk = font();
    cjk.setFamilies(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"), cjk.family()});
    setFont(cjk);

    auto delegate = std::make_unique<SongListDelegate>(SongList());
    SongList()->setItemDelegate(delegate.release());  // its parent, the list, owns it
    // The style's minimum section size would widen the narrow "ID" column.
    SongList()->header()->setMinimumSectionSize(20);
    for (int column = 0; column < kColumnCount; ++column) {
        SongList()->setColumnWidth(column, kColumnWidths[column]);
    }
    UrlBox()->setText(platform::GbkToQString(PlaylistPageAddress()));

    gate_ = std::make_unique<platform::QtWindowThreadGate>(this);
    controls_ =
        WindowControls(gate_->Caller(), {UrlBox(), FolderBox(), ThreadCountBox(), SongList()});
    WindowControls::SetCurrent(controls_);
}

MainWindow::~MainWindow() {
    // Before any widget goes: no request may be served after this point.
    gate_->Close();
    WindowControls::Withdraw(controls_);
}

bool MainWindow::event(QEvent* event) {
    if (event->type() != QEvent::UpdateRequest) {
        return QWidget::event(event);
    }
    const Clock::time_point start = Clock::now();
    if (start < nextPaint_) {
        // Held back: the changes gather until the next frame paints them all.
        if (!paintTimer_.isActive()) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextPaint_ - start);
            paintTimer_.start(static_cast<int>(wait.count()), Qt::PreciseTimer, this);
        }
        return true;
    }
    paintTimer_.stop();
    const bool handled = QWidget::event(event);
    const Clock::time_point end = Clock::now();
    nextPaint_ =
        end + std::clamp<Clock::duration>(kFramePerPaintCost * (end - start), kMinFrame, kMaxFrame);
    return handled;
}

void MainWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() != paintTimer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    paintTimer_.stop();
    QEvent paint(QEvent::UpdateRequest);
    MainWindow::event(&paint);
}

platform::WindowThreadCaller MainWindow::ThreadCaller() const {
    return gate_->Caller();
}

QLabel* MainWindow::CreditLabel() const {
    return ui_->标签1;
}
QTreeWidget* MainWindow::SongList() const {
    return ui_->超级列表框1;
}
QLabel* MainWindow::UrlLabel() const {
    return ui_->透明标签1;
}
QLineEdit* MainWindow::UrlBox() const {
    return ui_->编辑框1;
}
QLabel* MainWindow::FolderLabel() const {
    return ui_->透明标签4;
}
QLineEdit* MainWindow::FolderBox() const {
    return ui_->编辑框4;
}
QLabel* MainWindow::ThreadCountLabel() const {
    return ui_->透明标签3;
}
QLineEdit* MainWindow::ThreadCountBox() const {
    return ui_->编辑框2;
}
QPushButton* MainWindow::ParseButton() const {
    return ui_->按钮1;
}
QPushButton* MainWindow::DownloadButton() const {
    return ui_->按钮3;
}

}  // namespace melvara::app
