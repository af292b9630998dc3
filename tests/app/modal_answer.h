#pragma once
// Answering the modal windows the code under test opens: they run their own
// event loop, so a timer inside that loop looks for them.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace pelorix::test {

inline constexpr int kTickMs = 10;
inline constexpr int kMaxTicks = 500;  // a dialog that never shows is given up after 5 s

// Polls for a window of the kind the test waits for while `action` runs (and
// blocks in that window's own loop); handle answers it. Bounded: after
// kMaxTicks the poll gives up and closes whatever modal window is open.
template <typename Find>
bool WhileRunning(const std::function<void()>& action, Find find) {
    bool seen = false;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(kTickMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (find()) {
            seen = true;
            timer.stop();
        } else if (++ticks > kMaxTicks) {
            timer.stop();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    timer.start();
    action();
    timer.stop();
    return seen;
}

// The text of the message box `action` shows, answered with OK; "" when none.
inline QString AnswerMessageBox(const std::function<void()>& action) {
    QString text;
    WhileRunning(action, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return false;
        text = box->text();
        box->accept();
        return true;
    });
    return text;
}

}  // namespace pelorix::test
