#pragma once
// What `pelorixctl run` does its own way on each system: how it is asked to
// end (signals on Linux; Ctrl+C, the console's close, logoff and shutdown on
// Windows) and the D-Bus service, which only Linux has. The rest of the run
// is one copy for both (driver_session.cpp).

#include <functional>
#include <memory>
#include <string>

namespace pelorix {

class DriverHost;
class EventLoop;

using RunSay = std::function<void(const std::string&)>;

class RunEndWatch {
  public:
    virtual ~RunEndWatch() = default;
    // Taken before the driver starts a thread; null (and why in *problem)
    // when the run cannot go on.
    static std::unique_ptr<RunEndWatch> Take(std::string* problem);
    // From now on an end request runs onEnd on loop's thread, with what asked
    // ("" for a signal). False when nothing can be watched.
    virtual bool Watch(EventLoop& loop, std::function<void(const std::string& why)> onEnd) = 0;
    // Before the loop goes: a later request is held by Done's caller alone.
    virtual void Unwatch() = 0;
    // The closing sequence is done: the system may end the process now.
    virtual void Done() {}
};

// The driver's D-Bus service, or a note on warn why scripts cannot reach it.
void ServeRunBus(DriverHost& host, const RunSay& warn);

}  // namespace pelorix
