/*
 * Shows a Qt message box for a style word laid out as the system's: the low four bits pick the
 * buttons, the next four the icon, and the clicked standard button is mapped back to the system's
 * answer numbers. The GBK entry converts its texts and calls the UTF-16 one.
 */
#include "platform/gui/gui_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/text/codepage.h"

namespace melvara::platform {

namespace {

// Unknown values, kMbOk included, fall back to a lone Ok. Example: style 0x34 masks to 0x4, which
// gives Yes and No.
QMessageBox::StandardButtons ButtonsOf(unsigned style) {
    switch (style & 0xFu) {
        case kMbOkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case kMbAbortRetryIgnore:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case kMbYesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case kMbYesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case kMbRetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

// The same 0x34 masks to 0x30 here, a Warning icon; unknown values show no icon.
QMessageBox::Icon IconOf(unsigned style) {
    switch (style & 0xF0u) {
        case kMbIconError:
            return QMessageBox::Critical;
        case kMbIconQuestion:
            return QMessageBox::Question;
        case kMbIconWarning:
            return QMessageBox::Warning;
        case kMbIconInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// A button outside the mapped ones answers 0.
int AnswerOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return kIdOk;
        case QMessageBox::Cancel:
            return kIdCancel;
        case QMessageBox::Abort:
            return kIdAbort;
        case QMessageBox::Retry:
            return kIdRetry;
        case QMessageBox::Ignore:
            return kIdIgnore;
        case QMessageBox::Yes:
            return kIdYes;
        case QMessageBox::No:
            return kIdNo;
        default:
            return 0;
    }
}

}  // namespace

int MessageBox(std::string_view text, std::string_view title, unsigned style) {
    return MessageBoxUtf16(GbkToUtf16(text), GbkToUtf16(title), style);
}

int MessageBoxUtf16(std::u16string_view text, std::u16string_view title, unsigned style) {
    // A console-only application fails the cast, so like another thread it gets 0 with nothing
    // shown.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || app->thread() != QThread::currentThread()) {
        return 0;
    }
    const auto toQt = [](std::u16string_view view) {
        // The explicit length means the view needs no terminator.
        return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
    };
    QMessageBox box(IconOf(style), toQt(title), toQt(text), ButtonsOf(style));
    box.setWindowModality(Qt::ApplicationModal);
    // exec runs its own event loop until the box closes.
    box.exec();
    // With no button clicked this gives NoButton, which leads to the fallback below.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    if (clicked != QMessageBox::NoButton) {
        return AnswerOf(clicked);
    }
    // Closed without a button (window manager, Escape without an escape button).
    return (style & 0xFu) == kMbOk ? kIdOk : kIdCancel;
}

}  // namespace melvara::platform
