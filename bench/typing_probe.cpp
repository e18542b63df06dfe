/*
 * Measures input latency on X11 by faking keystrokes and clicks through XTest into the main
 * window's two edit boxes, and timing each input from sending until the target box paints the
 * result. Start opens a display, installs itself as native event filter and as the WindowEvents
 * observer, and arms the single-shot pace_ timer, whose timeout calls SendNext to send one input
 * and set waiting_. nativeEventFilter stamps when that input's X event reaches the process.
 * Observe, on the target's paint that shows the result, records the times, clears waiting_ and
 * re-arms the timer, so only one input is outstanding at a time.
 */
#include "typing_probe.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <algorithm>
#include <cstdint>
#include <ostream>

#include "platform/gui/gui_main_window.h"

// Last: Xlib's macros (None, True, Bool...) would break the Qt headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace melvara::bench {
namespace {

// A typist's pace between one input's redraw and the next input.
constexpr int kPaceMs = 40;
// Inputs per run; every fourth moves the focus to the other edit box.
constexpr int kInputs = 80;
// X protocol event codes, from the first byte of an xcb event.
constexpr std::uint8_t kXKeyPress = 2;
constexpr std::uint8_t kXButtonPress = 4;
// Qt takes the pointer through the X input extension, whose events are generic.
constexpr std::uint8_t kXGenericEvent = 35;

// Nearest rank with rounding: for 80 values and share 0.95, at = 0.95*79 + 0.5 = 75.55, truncated
// to 75, the 76th smallest; share 1.0 picks the largest. An empty series reports 0.
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void PrintSeries(std::ostream& out, const char* name, const std::vector<double>& values) {
    out << name << "=" << values.size() << " p50_ms=" << Percentile(values, 0.5)
        << " p95_ms=" << Percentile(values, 0.95) << " max_ms=" << Percentile(values, 1.0);
}

}  // namespace

void TypingProbe::CloseDisplay::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

TypingProbe::TypingProbe(WindowEvents& events, platform::QtMainWindow& window)
    : events_(events), window_(window) {
    pace_.setSingleShot(true);
    // Single shot, so each timeout sends exactly one input; the next is scheduled only by Observe,
    // once the previous input has been painted.
    QObject::connect(&pace_, &QTimer::timeout, [this] { SendNext(); });
}

TypingProbe::~TypingProbe() {
    Stop();
}

bool TypingProbe::Start() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return false;
    }
    display_.reset(XOpenDisplay(nullptr));
    if (!display_) {
        return false;
    }
    events_.installNativeEventFilter(this);
    events_.SetObserver([this](QObject* receiver, QEvent::Type type) { Observe(receiver, type); });
    // Zero delay: the first input goes out as soon as the event loop runs.
    pace_.start(0);
    return true;
}

void TypingProbe::Stop() {
    pace_.stop();
    events_.SetObserver({});
    events_.removeNativeEventFilter(this);
    if (waiting_) {
        ++lost_;
        waiting_ = false;
    }
}

void TypingProbe::SendNext() {
    if (sent_ >= kInputs || !display_) {
        return;
    }
    _XDisplay* display = display_.get();
    // Sends 0, 4, 8 and so on are focus switches, so the first input picks a target before any key
    // is typed. target_ starts null, so that first switch makes it UrlBox.
    input_ = sent_ % 4 == 0 ? Input::Focus : Input::Key;
    if (input_ == Input::Focus) {
        // Alternate between two boxes whose text the download does not read.
        target_ = target_ == window_.UrlBox() ? window_.ThreadCountBox() : window_.UrlBox();
        const QPoint centre = target_->mapToGlobal(target_->rect().center());
        sentAt_ = Clock::now();
        XTestFakeMotionEvent(display, -1, centre.x(), centre.y(), 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
    } else {
        // One 'a' keystroke should lengthen the box's text by exactly one character.
        expectedLength_ = static_cast<int>(target_->text().size()) + 1;
        const KeyCode key = XKeysymToKeycode(display, XK_a);
        sentAt_ = Clock::now();
        XTestFakeKeyEvent(display, key, True, 0);
        XTestFakeKeyEvent(display, key, False, 0);
    }
    XFlush(display);
    // Cleared so that the filter stamps only the first matching X event of this input.
    arrivedAt_ = {};
    waiting_ = true;
    ++sent_;
}

void TypingProbe::Observe(QObject* receiver, QEvent::Type type) {
    if (!waiting_ || receiver != target_ || type != QEvent::Paint) {
        return;
    }
    const bool shown = input_ == Input::Focus
                           ? target_->hasFocus()
                           : static_cast<int>(target_->text().size()) == expectedLength_;
    if (!shown) {
        return;
    }
    const Clock::time_point now = Clock::now();
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    (input_ == Input::Focus ? focusMs_ : keyMs_).push_back(ms(now - sentAt_));
    // Left unset when the filter saw no matching event, so this series can hold fewer entries than
    // the other two.
    if (arrivedAt_ != Clock::time_point{}) {
        arrivalToPaintMs_.push_back(ms(now - arrivedAt_));
    }
    waiting_ = false;
    pace_.start(kPaceMs);
}

bool TypingProbe::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (waiting_ && arrivedAt_ == Clock::time_point{} && eventType == "xcb_generic_event_t") {
        // The mask drops the high bit that X sets on events delivered through SendEvent.
        const std::uint8_t code = *static_cast<const std::uint8_t*>(message) & 0x7f;
        if (code == kXKeyPress || code == kXButtonPress || code == kXGenericEvent) {
            arrivedAt_ = Clock::now();
        }
    }
    // Returning false lets Qt go on to handle every event as usual.
    return false;
}

void TypingProbe::Print(std::ostream& out) const {
    out << "typing: ";
    PrintSeries(out, "keys", keyMs_);
    out << "\nfocus:  ";
    PrintSeries(out, "switches", focusMs_);
    out << "\nX event arrival to paint: ";
    PrintSeries(out, "inputs", arrivalToPaintMs_);
    out << "\ninputs sent=" << sent_ << " unanswered=" << lost_ << std::endl;
}

}  // namespace melvara::bench
