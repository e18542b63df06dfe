/*
 * Checks QtMainWindow, the Qt form of the main window. Every control must keep the template's
 * object name, class, geometry and text, and the song list must size and repaint its cells
 * efficiently. Fonts must cover the Chinese labels, and the toolkit-neutral MainWindowControls
 * interface, click handlers, timers, the notice box and the window-thread caller must all behave
 * as the program expects. Each test builds a fresh window and drives it through the Qt event loop
 * with QTest, so a QApplication must exist before any window is built.
 */
#include "platform/gui/gui_main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace melvara::platform {
namespace {

// The source literals are UTF-8, so they are converted with fromUtf8.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(QtMainWindow, EveryControlIsWhereTheTemplatePutsIt) {
    QtMainWindow window;
    EXPECT_EQ(window.windowTitle(), U("Melvara - Orvell"));
    // The template's 588 x 405, and the status bar below its controls.
    EXPECT_EQ(window.geometry(), QRect(50, 50, 588, 427));
    // The 22-pixel status bar starts at y 405, so the window is 405 + 22 = 427 high.
    EXPECT_EQ(window.StatusBar()->geometry(), QRect(0, 405, 588, 22));
    EXPECT_EQ(window.StatusBar()->currentMessage(), QString());

    const struct {
        const char* formName;
        QWidget* role;
        const char* kind;
        QRect geometry;
        const char* text;  // nullptr: not checked here
    } controls[] = {
        {"标签1", window.CreditLabel(), "QLabel", {145, 6, 296, 16}, nullptr},
        {"超级列表框1", window.SongList(), "QTreeWidget", {6, 24, 569, 257}, nullptr},
        {"透明标签1", window.UrlLabel(), "QLabel", {16, 290, 104, 20}, "歌曲目录地址："},
        {"编辑框1", window.UrlBox(), "QLineEdit", {110, 288, 466, 24}, nullptr},
        {"透明标签4", window.FolderLabel(), "QLabel", {3, 317, 88, 20}, "  歌曲下载目录："},
        {"编辑框4", window.FolderBox(), "QLineEdit", {110, 318, 466, 24}, ""},
        {"透明标签3", window.ThreadCountLabel(), "QLabel", {16, 347, 104, 20}, "下载歌单线程数："},
        {"编辑框2", window.ThreadCountBox(), "QLineEdit", {111, 350, 32, 21}, "5"},
        {"按钮1", window.ParseButton(), "QPushButton", {160, 348, 176, 25}, "歌单解析"},
        {"按钮3", window.DownloadButton(), "QPushButton", {385, 347, 184, 25}, "下载歌曲"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.formName);
        // Controls are found by the template's Chinese object names, so those names must be kept
        // as objectName.
        auto* found = window.findChild<QWidget*>(U(c.formName));
        ASSERT_NE(found, nullptr);
        // The widget found by name must be the very object that its role accessor returns.
        EXPECT_EQ(found, c.role);
        // This compares the class name of the most-derived meta-object, so a subclass with its own
        // meta-object would fail.
        EXPECT_STREQ(found->metaObject()->className(), c.kind);
        EXPECT_EQ(found->geometry(), c.geometry);
        if (c.text == nullptr) {
            // A nullptr text skips this check, while "" (as for FolderBox) demands empty text.
            continue;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(found)) {
            text = label->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(found)) {
            text = edit->text();
        } else if (auto* button = qobject_cast<QPushButton*>(found)) {
            text = button->text();
        }
        EXPECT_EQ(text, U(c.text));
    }
    // The credit is one line of our own.
    EXPECT_FALSE(window.CreditLabel()->text().isEmpty());
    EXPECT_FALSE(window.CreditLabel()->text().contains(QLatin1Char('\n')));
    // The transparent labels paint no background of their own.
    EXPECT_FALSE(window.UrlLabel()->autoFillBackground());
}

TEST(QtMainWindow, SongListStartsEmptyWithItsFiveColumns) {
    QtMainWindow window;
    QTreeWidget* list = window.SongList();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // No branch decorations are drawn, since the rows are flat.
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_FALSE(list->isHeaderHidden());

    const struct {
        const char* header;
        int width;
    } columns[] = {{"ID", 30}, {"歌名", 120}, {"歌曲ID", 50}, {"歌曲链接", 290}, {"下载状态", 60}};
    ASSERT_EQ(list->columnCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list->headerItem()->text(i), U(columns[i].header)) << i;
        EXPECT_EQ(list->columnWidth(i), columns[i].width) << i;
    }
}

TEST(QtMainWindow, SongListMeasuresItsCellsAsTheStandardDelegateAndFollowsTheirText) {
    QtMainWindow window;
    QTreeWidget* list = window.SongList();
    list->addTopLevelItem(
        std::make_unique<QTreeWidgetItem>(QStringList{U("1"), U("茉莉花")}).release());
    const QModelIndex cell = list->model()->index(0, 1);
    QStyleOptionViewItem option;
    option.initFrom(list);
    // A plain QStyledItemDelegate gives the reference size the list's delegate must match.
    const QStyledItemDelegate standard;

    const QSize first = list->itemDelegate()->sizeHint(option, cell);
    EXPECT_EQ(first, standard.sizeHint(option, cell));
    // Asking twice must give the same size.
    EXPECT_EQ(list->itemDelegate()->sizeHint(option, cell), first);  // asked again

    // After the text changes, the size must follow it, so a size kept from the first ask would
    // fail here.
    list->topLevelItem(0)->setText(1, U("在那遥远的地方 · 一首更长的歌名"));
    const QSize longer = list->itemDelegate()->sizeHint(option, cell);
    EXPECT_EQ(longer, standard.sizeHint(option, cell));
    EXPECT_GT(longer.width(), first.width());
}

// Counts the paints a widget receives; can run the event loop until the next.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

    // False when no paint came within the hang bound.
    bool WaitForPaint() {
        const int before = paints;
        QTimer hang;
        hang.setSingleShot(true);
        // The single-shot timer quits the loop after 30 s, so a missing paint fails the test
        // instead of hanging it.
        QObject::connect(&hang, &QTimer::timeout, &loop_, &QEventLoop::quit);
        hang.start(30000);
        // The nested loop runs until either a paint or the timer quits it.
        loop_.exec();
        return paints > before;
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            loop_.quit();
        }
        // Returning false lets each paint reach the widget.
        return false;
    }

  private:
    QEventLoop loop_;
};

TEST(QtMainWindow, ListChangesInQuickSuccessionArePaintedTogether) {
    QtMainWindow window;
    window.show();
    // Paint events only arrive once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* list = window.SongList();
    list->addTopLevelItem(std::make_unique<QTreeWidgetItem>(QStringList{U("1")}).release());
    PaintCounter counter(*list->viewport());
    // The first paint is consumed so the count starts from a painted list.
    ASSERT_TRUE(counter.WaitForPaint());

    constexpr int kChanges = 40;
    counter.paints = 0;
    for (int i = 0; i < kChanges; ++i) {
        list->topLevelItem(0)->setText(4, QString::number(i));
        // processEvents after each change gives the list a chance to paint every change on its
        // own; painting them separately would fail the bound below.
        QCoreApplication::processEvents();
    }
    // A change held back still reaches the screen, gathered with the others.
    list->topLevelItem(0)->setText(4, U("下载成功"));
    ASSERT_TRUE(counter.WaitForPaint());
    // kChanges / 4 = 10, so 40 changes must come to fewer than 10 paints.
    EXPECT_LT(counter.paints, kChanges / 4);
}

TEST(QtMainWindow, ChineseTextsHaveAFontThatHoldsThem) {
    QtMainWindow window;
    const QString sample = U("歌曲目录地址：下载状态温馨提示");
    for (const QWidget* w : {static_cast<const QWidget*>(window.UrlLabel()),
                             static_cast<const QWidget*>(window.ParseButton()),
                             static_cast<const QWidget*>(window.SongList())}) {
        const QFontMetrics metrics(w->font());
        // Every character of the sample must be in the widget's own font.
        for (const QChar ch : sample) {
            EXPECT_TRUE(metrics.inFont(ch)) << w->objectName().toStdString() << " lacks U+"
                                            << std::hex << static_cast<unsigned>(ch.unicode());
        }
    }
}

QString Q(std::u16string_view text) {
    // The length is passed explicitly, so a terminator is not needed.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// What the program does to the window, through the interface every toolkit
// implements, seen in the Qt widgets.
TEST(QtMainWindow, ControlsByRoleReachTheirWidgets) {
    QtMainWindow window;
    // Calls go through the base interface, as the program's own code makes them.
    MainWindowControls& controls = window;
    EXPECT_EQ(controls.EditText(EditRole::UrlBox), u"");
    EXPECT_EQ(controls.EditText(EditRole::FolderBox), u"");
    EXPECT_EQ(controls.EditText(EditRole::ThreadCountBox), u"5");

    const struct {
        EditRole role;
        QLineEdit* edit;
        std::u16string text;
    } edits[] = {
        {EditRole::UrlBox, window.UrlBox(), u"https://music.example/laoge/500shou.htm"},
        {EditRole::FolderBox, window.FolderBox(), u"/tmp/s\u00f8ren \U0001F3B5/mp3/"},
        {EditRole::ThreadCountBox, window.ThreadCountBox(), u"\uFF15"},
    };
    for (const auto& e : edits) {
        controls.SetEditText(e.role, e.text);
        EXPECT_EQ(e.edit->text(), Q(e.text));
        EXPECT_EQ(controls.EditText(e.role), e.text);
    }

    EXPECT_EQ(controls.RowCount(), 0);
    // AppendRow returns the index of the new row.
    EXPECT_EQ(controls.AppendRow(), 0);
    EXPECT_EQ(controls.AppendRow(), 1);
    EXPECT_EQ(window.SongList()->topLevelItemCount(), 2);
    controls.SetCellText(1, 4, u"\u4E0B\u8F7D\u6210\u529F");  // 下载成功
    EXPECT_EQ(window.SongList()->topLevelItem(1)->text(4), U("下载成功"));
    EXPECT_EQ(controls.CellText(1, 4), u"\u4E0B\u8F7D\u6210\u529F");
    EXPECT_EQ(controls.CellText(0, 4), u"");
    // Outside the list: reads give "", writes change nothing.
    const struct {
        int row;
        int column;
    } outside[] = {{2, 0}, {-1, 0}, {0, kSongListColumns}, {0, -1}};
    for (const auto& c : outside) {
        controls.SetCellText(c.row, c.column, u"x");
        EXPECT_EQ(controls.CellText(c.row, c.column), u"") << c.row << "," << c.column;
    }
    EXPECT_EQ(controls.RowCount(), 2);
    controls.ClearRows();
    EXPECT_EQ(controls.RowCount(), 0);
    // ClearRows removes the rows but keeps the columns.
    EXPECT_EQ(window.SongList()->columnCount(), kSongListColumns);

    EXPECT_EQ(controls.StatusText(), u"");
    controls.SetStatusText(u"\u89E3\u6790\u5B8C\u6210");  // 解析完成
    EXPECT_EQ(window.StatusBar()->currentMessage(), U("解析完成"));
    EXPECT_EQ(controls.StatusText(), u"\u89E3\u6790\u5B8C\u6210");
    controls.SetStatusText(u"");
    // Setting "" clears the message rather than showing an empty one.
    EXPECT_EQ(window.StatusBar()->currentMessage(), QString());
}

TEST(QtMainWindow, AClickRunsTheHandlerOfItsButtonsRole) {
    QtMainWindow window;
    int parses = 0;
    int downloads = 0;
    // A click on a button with no handler must do nothing.
    QTest::mouseClick(window.ParseButton(), Qt::LeftButton);  // no handler yet: nothing
    window.SetClickHandler(ButtonRole::ParseButton, [&] { ++parses; });
    window.SetClickHandler(ButtonRole::DownloadButton, [&] { ++downloads; });
    QTest::mouseClick(window.ParseButton(), Qt::LeftButton);
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(downloads, 0);
    QTest::mouseClick(window.DownloadButton(), Qt::LeftButton);
    EXPECT_EQ(downloads, 1);

    // A later handler replaces the earlier one; an empty one ends the clicks' effect.
    int replaced = 0;
    window.SetClickHandler(ButtonRole::ParseButton, [&] { ++replaced; });
    QTest::mouseClick(window.ParseButton(), Qt::LeftButton);
    // A null handler ends the effect of further clicks.
    window.SetClickHandler(ButtonRole::DownloadButton, nullptr);
    QTest::mouseClick(window.DownloadButton(), Qt::LeftButton);
    // parses stays 1, which shows the replaced handler no longer runs.
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(downloads, 1);
}

TEST(QtMainWindow, ATimerTicksOnTheWindowThreadUntilStopped) {
    QtMainWindow window;
    const std::thread::id windowThread = std::this_thread::get_id();
    int ticks = 0;
    bool elsewhere = false;
    WindowTimerId self = 0;
    // Stops itself from inside its third tick.
    self = window.StartTimer(std::chrono::milliseconds(1), [&] {
        // The flag stays set once any tick runs off the window thread.
        elsewhere = elsewhere || std::this_thread::get_id() != windowThread;
        if (++ticks == 3) {
            window.StopTimer(self);
        }
    });
    int clock = 0;
    const WindowTimerId clockId = window.StartTimer(std::chrono::milliseconds(1), [&] { ++clock; });
    EXPECT_NE(self, 0);
    EXPECT_NE(clockId, self);
    // qWaitFor runs the event loop until the condition holds, for at most 30 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 30000));
    // Many ticks of the other timer later the stopped one has not ticked again.
    const int stoppedAt = clock;
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock >= stoppedAt + 20; }, 30000));
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(elsewhere);

    window.StopTimer(clockId);
    window.StopTimer(clockId);  // twice, and ids that name no timer: ignored
    window.StopTimer(0);
    window.StopTimer(12345);
    const int clockStopped = clock;
    QCoreApplication::processEvents();
    // After the stop, processing events delivers no further tick.
    EXPECT_EQ(clock, clockStopped);
}

TEST(QtMainWindow, TheNoticeIsAModalWarningWithOneOkButtonAndNoOwner) {
    QtMainWindow window;
    window.Show();
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality;
        bool owned;
    };
    std::optional<Seen> seen;
    QTimer answer;
    // ShowNotice blocks in the box's own loop, so a timer polls every 10 ms for the modal box and
    // answers it from inside that loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Only the first box is recorded; ticks after the click find no box or an answer already
        // seen.
        if (box == nullptr || seen) {
            return;
        }
        seen = Seen{box->windowTitle(),     box->text(),           box->icon(),
                    box->standardButtons(), box->windowModality(), box->parentWidget() != nullptr};
        // Clicking OK closes the box, which lets ShowNotice return.
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(10);
    window.ShowNotice(u"\u6E29\u99A8\u63D0\u793A",
                      u"\u60A8\u8FD8\u6CA1\u6709");  // 温馨提示 您还没有
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->title, U("温馨提示"));
    EXPECT_EQ(seen->text, U("您还没有"));
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    EXPECT_EQ(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen->modality, Qt::ApplicationModal);
    EXPECT_FALSE(seen->owned);
}

TEST(QtMainWindow, ShowingFollowsTheScreenAndTheCallerEndsWithTheWindow) {
    auto window = std::make_unique<QtMainWindow>();
    EXPECT_FALSE(window->IsShowing());
    window->Show();
    EXPECT_TRUE(window->IsShowing());
    // IsShowing follows the real visibility, so close() makes it false.
    window->close();
    EXPECT_FALSE(window->IsShowing());

    // The caller is a copy that outlives the window.
    const WindowThreadCaller caller = window->Caller();
    EXPECT_TRUE(caller.IsOpen());
    EXPECT_TRUE(caller.OnWindowThread());
    window.reset();
    // After the window is destroyed, the caller reports closed and Run gives false.
    EXPECT_FALSE(caller.IsOpen());
    EXPECT_FALSE(caller.Run([] {}));
}

}  // namespace
}  // namespace melvara::platform
