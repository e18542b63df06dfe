/*
 * Checks the Qt message box wrapper with four style cases. Each box must show the expected icon
 * and buttons and the GBK texts decoded. It must be application-modal with no parent, and the
 * pressed button must come back as the matching id. A call from a thread other than the window
 * thread must show nothing and return 0. Before each blocking call, a 1 ms timer is started that
 * polls for the active modal widget, copies what it shows into a Seen and clicks the chosen
 * button.
 */
#include "platform/gui/gui_message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <future>
#include <string>

#include "platform/gui/gui_text.h"

namespace melvara::platform {
namespace {

// Snapshot of a shown box, filled by the timer lambda; hasParent starts true so a box that was
// never seen fails the parentless check.
struct Seen {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    bool hasParent = true;
};

// Answers the next message box by pressing `press`, recording what it showed.
void AnswerNextBox(QMessageBox::StandardButton press, Seen& seen) {
    // Parented to qApp so the timer outlives this call; the lambda schedules its deletion once it
    // has answered a box.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, press, &seen] {
        // Until MessageBox has entered its modal loop there is no active modal QMessageBox, so the
        // timer keeps firing every millisecond.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;  // not shown yet
        }
        timer->stop();
        timer->deleteLater();
        seen = {box->text(),           box->windowTitle(),      box->icon(), box->standardButtons(),
                box->windowModality(), box->parent() != nullptr};
        // Clicking ends the box's modal loop, which lets the MessageBox call under test return the
        // mapped answer.
        box->button(press)->click();
    });
    timer->start(1);
}

TEST(GuiMessageBox, ShowsTextTitleIconAndButtonsAndReturnsTheAnswer) {
    const std::string text = "\xC4\xFA\xBB\xB9\xC3\xBB\xD3\xD0";   // "您还没有" in GBK
    const std::string title = "\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE";  // "温馨提示"
    struct Case {
        unsigned style;
        QMessageBox::StandardButton press;
        int answer;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    const Case cases[] = {
        {48, QMessageBox::Ok, kIdOk, QMessageBox::Warning, QMessageBox::Ok},
        {kMbYesNo | kMbIconQuestion, QMessageBox::No, kIdNo, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No},
        {kMbOkCancel | kMbIconError, QMessageBox::Cancel, kIdCancel, QMessageBox::Critical,
         QMessageBox::Ok | QMessageBox::Cancel},
        {kMbRetryCancel, QMessageBox::Retry, kIdRetry, QMessageBox::NoIcon,
         QMessageBox::Retry | QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Seen seen;
        AnswerNextBox(c.press, seen);
        // The timer was armed first because MessageBox blocks in its modal loop until that timer's
        // click answers it.
        EXPECT_EQ(MessageBox(text, title, c.style), c.answer);
        EXPECT_EQ(seen.text, QString::fromUtf8("您还没有"));
        EXPECT_EQ(seen.title, QString::fromUtf8("温馨提示"));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        EXPECT_FALSE(seen.hasParent);
    }
}

TEST(GuiMessageBox, OffTheWindowThreadShowsNothing) {
    // launch::async runs MessageBox on a new thread, which is not the window thread.
    auto answer = std::async(std::launch::async, [] { return MessageBox("a", "b", 48); });
    EXPECT_EQ(answer.get(), 0);
}

}  // namespace
}  // namespace melvara::platform
