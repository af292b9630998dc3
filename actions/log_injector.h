#pragma once
// A backend that injects nothing and writes one text line per event instead,
// for debugging and for tests that run the real program:
//   key VK down | key VK up          (VK: the virtual-key code in decimal)
//   button left|right|middle down|up
//   open TARGET | lock | start calculator | start terminal

#include <filesystem>
#include <memory>
#include <string>

#include "actions/injector.h"

namespace pelorix {

// The lines, shared by every backend that writes them.
std::string KeyEventLine(int vk, bool down);
std::string ButtonEventLine(MouseButton button, bool down);
std::string OpenLine(const std::string& target);
std::string LockLine();
std::string StartCalculatorLine();
std::string StartTerminalLine();

class LogInjector : public InputInjector, public ShellLauncher {
  public:
    // Opens file for appending, creating it if needed.
    explicit LogInjector(const std::filesystem::path& file);
    // A copy writes to the same open file; lines of the two never interleave.
    LogInjector(const LogInjector&) = default;
    LogInjector& operator=(const LogInjector&) = delete;

    // Whether the file could be opened; if not, every line is dropped.
    bool IsOpen() const;

    void Key(int vk, bool down) override;
    void Button(MouseButton button, bool down) override;
    void Open(const std::string& target) override;
    void Lock() override;
    void StartCalculator() override;
    void StartTerminal() override;

  private:
    struct Sink;
    void Write(const std::string& line);
    std::shared_ptr<Sink> sink_;
};

}  // namespace pelorix
