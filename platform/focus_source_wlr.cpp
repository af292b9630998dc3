// The wlroots focus source: the compositor announces every toplevel with its
// app id and state; the one whose committed state ("done") holds "activated"
// is in front. A thread of its own sleeps in poll() on the display and an
// eventfd, so nothing runs while the focus stays and Stop() wakes it at once.

#include "platform/focus_source_connect.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace pelorix {

namespace {

// The highest version whose events are handled here (3 added "parent").
constexpr std::uint32_t kManagerVersion = 3;

// Events are dispatched on one thread at a time: the constructor's caller during its round trip,
// then thread_ between Start() and Stop(). RunningApplications() may come from another thread
// meanwhile, which is why the toplevels are kept under lock_.
class WlrFocusSource : public FocusSource {
  public:
    // Takes the connection; binds the manager of the given global and reads
    // the toplevels that exist now, so the first report needs no wait.
    WlrFocusSource(wl_display* display, wl_registry* registry, std::uint32_t name,
                   std::uint32_t version)
        : display_(display), registry_(registry) {
        // The lower version wins: binding above what the compositor offers is a protocol error,
        // and binding above kManagerVersion could bring events the listener tables have no slot
        // for. An offer of 2 binds 2, an offer of 5 binds 3.
        manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(registry_, name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min(version, kManagerVersion)));
        // Must come before the round trip, since libwayland drops events of an object that has no
        // listener yet.
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
        // The handlers run on the calling thread here. listener_ is still empty, so OnDone commits
        // the states and ReportActivated() returns at once.
        wl_display_roundtrip(display_);
    }

    ~WlrFocusSource() override {
        // The thread has to be gone first, as it uses the display and the entries released below.
        // The proxies then go before the connection they belong to.
        Stop();
        for (Toplevel& t : toplevels_)
            zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
        // Null once OnFinished has destroyed it.
        if (manager_ != nullptr)
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }

    void Start(Listener listener) override {
        // Joins an earlier thread, so listener_ and reported_ can be written below without the
        // lock.
        Stop();
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            return;
        listener_ = std::move(listener);
        // Forgetting the last report lets a new listener hear the application in front even if the
        // previous listener was told the same one.
        reported_ = nullptr;
        thread_ = std::thread([this] { Run(); });
    }

    // Must not be called from the listener: that runs on thread_, and the join would wait for
    // itself. Calling it twice, or before any Start(), does no harm.
    void Stop() override {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
            thread_.join();
        }
        if (wake_ >= 0)
            ::close(wake_);
        wake_ = -1;
        listener_ = nullptr;
    }

    std::vector<FocusedApp> RunningApplications() override {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<FocusedApp> apps;
        for (const Toplevel& t : toplevels_) {
            FocusedApp app{t.appId, ""};
            // Two windows with the same app id give one entry, and a toplevel with no committed
            // app id is left out. The executable stays empty because the protocol's events carry
            // none.
            if (!app.appId.empty() && std::find(apps.begin(), apps.end(), app) == apps.end())
                apps.push_back(std::move(app));
        }
        return apps;
    }

  private:
    // Events fill the pending fields and OnDone copies both at once, so a half-announced change is
    // not seen. The pending fields are not reset afterwards: a batch that brings only a new state
    // keeps the earlier app id.
    struct Toplevel {
        WlrFocusSource* source = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        // What "done" committed, and what arrived since.
        std::string appId;
        bool activated = false;
        std::string pendingAppId;
        bool pendingActivated = false;
    };

    // The activated toplevel, if any; under lock_.
    Toplevel* Activated() {
        for (Toplevel& t : toplevels_)
            if (t.activated)
                return &t;
        return nullptr;
    }

    // Tells the listener when another toplevel (or the same one under a new
    // app id) is in front; a moment with none in front changes nothing.
    void ReportActivated() {
        if (!listener_)
            return;
        FocusedApp app;
        {
            std::lock_guard<std::mutex> guard(lock_);
            Toplevel* t = Activated();
            // Say focus goes from A (reported, first in the list) to B. If B's "done" comes first,
            // both are activated, A is found and nothing is said; A's "done" then leaves B, which
            // is reported. In the other order, A's "done" finds none in front and B's reports B.
            if (t == nullptr || (t == reported_ && t->appId == reportedAppId_))
                return;
            reported_ = t;
            reportedAppId_ = t->appId;
            app.appId = t->appId;
        }
        // Called with lock_ released, so the listener may ask for RunningApplications() without a
        // deadlock.
        listener_(app);
    }

    void Run() {
        // Tells what was already read; no event would come for it while the focus stays.
        ReportActivated();
        pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
        for (;;) {
            // Preparing a read fails while events are still queued, so they are dispatched first;
            // otherwise poll() could sleep on events already taken off the socket. Once it
            // succeeds, each path below must either read or cancel.
            while (wl_display_prepare_read(display_) != 0)
                if (wl_display_dispatch_pending(display_) < 0)
                    return;
            // Sends requests the handlers queued, such as destroyed handles, before the thread
            // sleeps.
            wl_display_flush(display_);
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                wl_display_cancel_read(display_);
                return;
            }
            if (fds[1].revents != 0) {
                wl_display_cancel_read(display_);
                return;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                if (wl_display_read_events(display_) < 0)
                    return;
            } else {
                wl_display_cancel_read(display_);
                // A hung-up compositor leaves nothing to follow.
                if ((fds[0].revents & (POLLERR | POLLHUP)) != 0)
                    return;
            }
            if (wl_display_dispatch_pending(display_) < 0)
                return;
        }
    }

    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                           zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<WlrFocusSource*>(data);
        std::lock_guard<std::mutex> guard(self->lock_);
        Toplevel& t = self->toplevels_.emplace_back();
        t.source = self;
        t.handle = handle;
        // Attached inside the announcing event, so the app id, state and "done" that follow find
        // their entry.
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, &t);
    }
    static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto* self = static_cast<WlrFocusSource*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        self->manager_ = nullptr;
    }

    static void OnTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        auto* t = static_cast<Toplevel*>(data);
        std::lock_guard<std::mutex> guard(t->source->lock_);
        t->pendingAppId = appId != nullptr ? appId : "";
    }
    static void OnOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        auto* t = static_cast<Toplevel*>(data);
        bool activated = false;
        const auto* entries = static_cast<const std::uint32_t*>(states->data);
        // The size is in bytes: 8 means two states. Each event carries the full set, so an array
        // without "activated", or an empty one, means not in front.
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            activated |= entries[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        std::lock_guard<std::mutex> guard(t->source->lock_);
        t->pendingActivated = activated;
    }
    static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* t = static_cast<Toplevel*>(data);
        WlrFocusSource* self = t->source;
        {
            std::lock_guard<std::mutex> guard(self->lock_);
            t->appId = t->pendingAppId;
            t->activated = t->pendingActivated;
        }
        // Outside the block above because ReportActivated() takes lock_ itself, and the mutex is
        // not recursive.
        self->ReportActivated();
    }
    static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* t = static_cast<Toplevel*>(data);
        WlrFocusSource* self = t->source;
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        std::lock_guard<std::mutex> guard(self->lock_);
        // A later toplevel could be allocated at the same address and be taken for the one already
        // reported.
        if (self->reported_ == t)
            self->reported_ = nullptr;
        self->toplevels_.remove_if([t](const Toplevel& other) { return &other == t; });
    }
    static void OnParent(void*, zwlr_foreign_toplevel_handle_v1*,
                         zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
        .toplevel = OnToplevel,
        .finished = OnFinished,
    };
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
        .title = OnTitle,
        .app_id = OnAppId,
        .output_enter = OnOutput,
        .output_leave = OnOutput,
        .state = OnState,
        .done = OnDone,
        .closed = OnClosed,
        .parent = OnParent,
    };

    wl_display* display_;
    wl_registry* registry_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    // A list: the handles' listeners keep pointers to their entries.
    std::list<Toplevel> toplevels_;
    std::mutex lock_;
    int wake_ = -1;
    std::thread thread_;
    Listener listener_;
    // Only compared, never dereferenced.
    const Toplevel* reported_ = nullptr;
    std::string reportedAppId_;
};

// The manager's global, found in the registry's first round.
struct Globals {
    // 0 stands for "not announced"; ConnectWlrFocusSource tests for it.
    std::uint32_t name = 0;
    std::uint32_t version = 0;
};

void OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        auto* globals = static_cast<Globals*>(data);
        globals->name = name;
        globals->version = version;
    }
}
// Does nothing, but the slot must be filled: libwayland aborts on an event whose handler is null.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {.global = OnGlobal,
                                                    .global_remove = OnGlobalRemove};

}  // namespace

std::unique_ptr<FocusSource> ConnectWlrFocusSource(std::string* problem) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        if (problem != nullptr)
            *problem = "no Wayland display";
        return nullptr;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    // The registry's globals arrive before the round trip's reply, so a name still 0 here means
    // the manager is not offered.
    if (wl_display_roundtrip(display) < 0 || globals.name == 0) {
        if (problem != nullptr)
            *problem = "the compositor offers no foreign-toplevel list";
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return nullptr;
    }
    // From here the source owns the display and the registry, and its destructor releases both.
    return std::make_unique<WlrFocusSource>(display, registry, globals.name, globals.version);
}

}  // namespace pelorix
