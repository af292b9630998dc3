#pragma once
// Hands work to the thread that iterates GLib's default main context: the
// driver host's post function for a front end whose loop is GLib's
// (`pelorixctl run`, and tests of the host).

#include <functional>

namespace pelorix {

// Runs fn later on that thread, never within the call: the caller may hold a
// lock fn takes. Callable from any thread.
void PostToGLibLoop(std::function<void()> fn);

}  // namespace pelorix
