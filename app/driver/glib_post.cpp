#include "app/driver/glib_post.h"

#include <glib.h>

#include <utility>

namespace pelorix {

void PostToGLibLoop(std::function<void()> fn) {
    // An idle source, not g_main_context_invoke: that runs fn at once when
    // called on the loop's own thread.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

}  // namespace pelorix
