// The macro page's recording: the keyboard taken from the desktop while it
// records, and each key event turned into a step of the macro.

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <mutex>

#include "actions/key_mapping.h"
#include "app/window/evdev_keyboard_grab.h"
#include "app/window/key_event_vk.h"
#include "app/window/macro_page.h"

namespace pelorix {

int MacroPage::grabbedKeyboards() const {
    return evdevGrab_->grabbed();
}

void MacroPage::TakeKeyboard() {
    if (keyboardTaken_)
        return;
    keyboardTaken_ = true;
    // Every key event of the program passes the filter first; the grab sends
    // the desktop's keys to this program while the window has any to give.
    qApp->installEventFilter(this);
    if (window_ != nullptr)
        window_->grabKeyboard();
    // Where the keyboards can be opened, not even the desktop sees the keys.
    evdevGrab_->Start(inputDeviceFolder_);
}

void MacroPage::ReleaseKeyboard() {
    if (!keyboardTaken_)
        return;
    keyboardTaken_ = false;
    qApp->removeEventFilter(this);
    if (window_ != nullptr)
        window_->releaseKeyboard();
    evdevGrab_->Stop();
}

bool MacroPage::eventFilter(QObject* watched, QEvent* event) {
    if (!controller_.recording())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // No shortcut may act on a keystroke being recorded.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            RecordKeyEvent(static_cast<const QKeyEvent&>(*event));
            return true;  // recorded keys reach nothing else
        default:
            return QObject::eventFilter(watched, event);
    }
}

bool MacroPage::RecordKeyEvent(const QKeyEvent& event) {
    const bool press = event.type() == QEvent::KeyPress;
    // X repeats a held key as release and press pairs; Windows repeats only
    // the press, which the recorder drops.
    if (!press && event.isAutoRepeat())
        return false;
    const int vk = VirtualKeyOf(event, QGuiApplication::platformName());
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return RecordMessage({press,
                          IsSystemKeyMessage(vk, modifiers.testFlag(Qt::AltModifier),
                                             modifiers.testFlag(Qt::ControlModifier)),
                          vk});
}

void MacroPage::RecordEvdevKey(int code, bool press, bool altHeld, bool controlHeld) {
    const int vk = VkOfEvdevKey(code).value_or(0);
    RecordMessage({press, IsSystemKeyMessage(vk, altHeld, controlHeld), vk});
}

bool MacroPage::RecordMessage(const KeyMessage& message) {
    return controller_.RecordMessage(message, timeOfDay_());
}

}  // namespace pelorix
