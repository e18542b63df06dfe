#include "platform/gui/gui_main_window.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>
#include <algorithm>

#include "platform/gui/gui_message_box.h"
#include "platform/gui/gui_qt_thread_queue.h"
#include "platform/gui/gui_song_list_delegate.h"
#include "ui_gui_main_window.h"

namespace melvara::platform {

namespace {

constexpr int kColumnWidths[kSongListColumns] = {30, 120, 50, 290, 60};
// The template's window; the status bar adds its height below it.
constexpr QRect kTemplateGeometry(50, 50, 588, 405);
constexpr int kStatusBarHeight = 22;

// At most one repaint per frame of a 60 Hz screen; when a repaint is slow,
// painting may take a quarter of the window's thread, but typing must still
// show within a frame of a 30 Hz screen.
constexpr auto kMinFrame = std::chrono::milliseconds(16);
constexpr auto kMaxFrame = std::chrono::milliseconds(33);
constexpr int kFramePerPaintCost = 4;

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToUtf16(const QString& text) {
    const QStringView view(text);
    return std::u16string(view.utf16(), static_cast<std::size_t>(view.size()));
}

}  // namespace

QtMainWindow::QtMainWindow(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MainWindow>()) {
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
    for (int column = 0; column < kSongListColumns; ++column) {
        SongList()->setColumnWidth(column, kColumnWidths[column]);
    }
    // A copy runs: a handler may replace itself (a click handler may even run
    // the window's messages, and with them another click).
    connect(ParseButton(), &QPushButton::clicked, this, [this] {
        if (const std::function<void()> handler = parseClicked_) {
            handler();
        }
    });
    connect(DownloadButton(), &QPushButton::clicked, this, [this] {
        if (const std::function<void()> handler = downloadClicked_) {
            handler();
        }
    });

    gate_ = std::make_unique<QtWindowThreadGate>(this);
}

QtMainWindow::~QtMainWindow() {
    // Before any widget goes: no request may be served after this point.
    gate_->Close();
}

bool QtMainWindow::event(QEvent* event) {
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

void QtMainWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() != paintTimer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    paintTimer_.stop();
    QEvent paint(QEvent::UpdateRequest);
    QtMainWindow::event(&paint);
}

WindowThreadCaller QtMainWindow::Caller() const {
    return gate_->Caller();
}

QLineEdit* QtMainWindow::Edit(EditRole role) const {
    switch (role) {
        case EditRole::UrlBox:
            return UrlBox();
        case EditRole::FolderBox:
            return FolderBox();
        case EditRole::ThreadCountBox:
            return ThreadCountBox();
    }
    return nullptr;
}

std::u16string QtMainWindow::EditText(EditRole role) const {
    const QLineEdit* edit = Edit(role);
    return edit != nullptr ? ToUtf16(edit->text()) : std::u16string();
}

void QtMainWindow::SetEditText(EditRole role, std::u16string_view text) {
    if (QLineEdit* edit = Edit(role)) {
        edit->setText(ToQString(text));
    }
}

void QtMainWindow::ClearRows() {
    SongList()->clear();
}

int QtMainWindow::AppendRow() {
    QTreeWidget* list = SongList();
    auto item = std::make_unique<QTreeWidgetItem>(QStringList(list->columnCount(), QString()));
    list->addTopLevelItem(item.release());  // the list owns its rows
    return list->topLevelItemCount() - 1;
}

int QtMainWindow::RowCount() const {
    return SongList()->topLevelItemCount();
}

std::u16string QtMainWindow::CellText(int row, int column) const {
    const QTreeWidget* list = SongList();
    const QTreeWidgetItem* item = list->topLevelItem(row);
    if (item == nullptr || column < 0 || column >= list->columnCount()) {
        return {};
    }
    return ToUtf16(item->text(column));
}

void QtMainWindow::SetCellText(int row, int column, std::u16string_view text) {
    QTreeWidget* list = SongList();
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (item != nullptr && column >= 0 && column < list->columnCount()) {
        item->setText(column, ToQString(text));
    }
}

std::u16string QtMainWindow::StatusText() const {
    return ToUtf16(statusBar_->currentMessage());
}

void QtMainWindow::SetStatusText(std::u16string_view text) {
    if (text.empty()) {
        statusBar_->clearMessage();
    } else {
        statusBar_->showMessage(ToQString(text));
    }
}

void QtMainWindow::SetClickHandler(ButtonRole role, std::function<void()> handler) {
    (role == ButtonRole::ParseButton ? parseClicked_ : downloadClicked_) = std::move(handler);
}

void QtMainWindow::ShowNotice(std::u16string_view title, std::u16string_view text) {
    // The system's message box, with no owner; modal to the whole program, so
    // no click reaches the window while it is open.
    MessageBoxUtf16(text, title, kMbOk | kMbIconWarning);
}

void QtMainWindow::Show() {
    show();
}

bool QtMainWindow::IsShowing() const {
    return isVisible();
}

WindowTimerId QtMainWindow::StartTimer(std::chrono::milliseconds interval,
                                       std::function<void()> tick) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(interval);
    connect(timer.get(), &QTimer::timeout, this, std::move(tick));
    timer->start();
    const WindowTimerId id = ++lastTimer_;
    timers_.emplace(id, std::move(timer));
    return id;
}

void QtMainWindow::StopTimer(WindowTimerId id) {
    // Erased later: a tick may stop its own timer while Qt is still in it.
    const auto found = timers_.find(id);
    if (found == timers_.end()) {
        return;
    }
    found->second->stop();
    found->second.release()->deleteLater();
    timers_.erase(found);
}

QLabel* QtMainWindow::CreditLabel() const {
    return ui_->标签1;
}
QTreeWidget* QtMainWindow::SongList() const {
    return ui_->超级列表框1;
}
QLabel* QtMainWindow::UrlLabel() const {
    return ui_->透明标签1;
}
QLineEdit* QtMainWindow::UrlBox() const {
    return ui_->编辑框1;
}
QLabel* QtMainWindow::FolderLabel() const {
    return ui_->透明标签4;
}
QLineEdit* QtMainWindow::FolderBox() const {
    return ui_->编辑框4;
}
QLabel* QtMainWindow::ThreadCountLabel() const {
    return ui_->透明标签3;
}
QLineEdit* QtMainWindow::ThreadCountBox() const {
    return ui_->编辑框2;
}
QPushButton* QtMainWindow::ParseButton() const {
    return ui_->按钮1;
}
QPushButton* QtMainWindow::DownloadButton() const {
    return ui_->按钮3;
}

}  // namespace melvara::platform
