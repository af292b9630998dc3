#include "actions/log_injector.h"

#include <fstream>
#include <mutex>

namespace pelorix {

std::string KeyEventLine(int vk, bool down) {
    return "key " + std::to_string(vk) + (down ? " down" : " up");
}

std::string ButtonEventLine(MouseButton button, bool down) {
    const char* name = "left";
    switch (button) {
        case MouseButton::Left:
            name = "left";
            break;
        case MouseButton::Right:
            name = "right";
            break;
        case MouseButton::Middle:
            name = "middle";
            break;
    }
    return std::string("button ") + name + (down ? " down" : " up");
}

std::string OpenLine(const std::string& target) {
    return "open " + target;
}
std::string LockLine() {
    return "lock";
}
std::string StartCalculatorLine() {
    return "start calculator";
}
std::string StartTerminalLine() {
    return "start terminal";
}

struct LogInjector::Sink {
    std::mutex mutex;
    std::ofstream out;
};

LogInjector::LogInjector(const std::filesystem::path& file) : sink_(std::make_shared<Sink>()) {
    sink_->out.open(file, std::ios::out | std::ios::app | std::ios::binary);
}

bool LogInjector::IsOpen() const {
    return sink_->out.is_open();
}

void LogInjector::Write(const std::string& line) {
    std::lock_guard lock(sink_->mutex);
    if (!sink_->out.is_open()) {
        return;
    }
    // Flushed per line so a reader (a test, a person with tail -f) sees each
    // event as it happens, not when the program ends.
    sink_->out << line << '\n';
    sink_->out.flush();
}

void LogInjector::Key(int vk, bool down) {
    Write(KeyEventLine(vk, down));
}
void LogInjector::Button(MouseButton button, bool down) {
    Write(ButtonEventLine(button, down));
}
void LogInjector::Open(const std::string& target) {
    Write(OpenLine(target));
}
void LogInjector::Lock() {
    Write(LockLine());
}
void LogInjector::StartCalculator() {
    Write(StartCalculatorLine());
}
void LogInjector::StartTerminal() {
    Write(StartTerminalLine());
}

}  // namespace pelorix
