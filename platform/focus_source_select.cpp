// The programs' side of the focus module (platform/focus_module.h): it is
// opened at the first source connected, which for the session's source is its
// first start (or the first list of running applications), so a driver
// without application rules maps neither xcb nor wayland-client.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/focus_module.h"
#include "platform/focus_source.h"
#include "platform/focus_source_wlr.h"

#ifndef PELORIX_FOCUS_MODULE_DIR
#define PELORIX_FOCUS_MODULE_DIR "/usr/lib/pelorix"
#endif

namespace pelorix {

namespace {

// The folders the module is looked for in, in order: beside the program file
// (a build tree, an unpacked folder), the installed one, and in builds with
// tests the build tree, for the test programs in its subfolders.
std::vector<std::string> ModuleFolders() {
    std::vector<std::string> folders;
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, static_cast<std::size_t>(n));
        if (const auto slash = path.rfind('/'); slash != std::string::npos)
            folders.push_back(path.substr(0, slash));
    }
    folders.emplace_back(PELORIX_FOCUS_MODULE_DIR);
#ifdef PELORIX_FOCUS_MODULE_BUILD_DIR
    folders.emplace_back(PELORIX_FOCUS_MODULE_BUILD_DIR);
#endif
    return folders;
}

struct LoadedModule {
    const PelorixFocusModule* table = nullptr;
    std::string problem;
};

// Opened once and kept for the process (as the XTest injector's libraries).
const LoadedModule& Module() {
    static const LoadedModule loaded = [] {
        LoadedModule result;
        std::string tried;
        for (const std::string& folder : ModuleFolders()) {
            const std::string file = folder + "/" PELORIX_FOCUS_MODULE_FILE;
            if (::access(file.c_str(), F_OK) != 0) {
                tried += (tried.empty() ? "" : ", ") + folder;
                continue;
            }
            void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* error = ::dlerror();
                result.problem = "cannot load " + file + ": " + (error != nullptr ? error : "?");
                return result;
            }
            const auto entry = reinterpret_cast<PelorixFocusModuleEntry>(
                ::dlsym(handle, PELORIX_FOCUS_MODULE_ENTRY));
            const PelorixFocusModule* table = entry != nullptr ? entry() : nullptr;
            if (table == nullptr || table->abi != PELORIX_FOCUS_MODULE_ABI) {
                result.problem = file + " is not this version's focus module";
                return result;
            }
            result.table = table;
            return result;
        }
        result.problem = "no focus module " PELORIX_FOCUS_MODULE_FILE " in " + tried;
        return result;
    }();
    return loaded;
}

// A source of the module, seen as any other.
class ModuleFocusSource : public FocusSource {
  public:
    ModuleFocusSource(const PelorixFocusModule& module, void* source)
        : module_(module), source_(source) {}
    ~ModuleFocusSource() override {
        module_.stop(source_);
        module_.destroy(source_);
    }
    ModuleFocusSource(const ModuleFocusSource&) = delete;
    ModuleFocusSource& operator=(const ModuleFocusSource&) = delete;

    void Start(Listener listener) override {
        // The source's thread is gone before the listener changes.
        module_.stop(source_);
        listener_ = std::move(listener);
        module_.start(source_, &ModuleFocusSource::Heard, this);
    }
    void Stop() override {
        module_.stop(source_);
        listener_ = nullptr;
    }
    std::vector<FocusedApp> RunningApplications() override {
        std::vector<FocusedApp> apps;
        module_.running(
            source_,
            [](void* context, const char* appId, const char* executable) {
                static_cast<std::vector<FocusedApp>*>(context)->push_back({appId, executable});
            },
            &apps);
        return apps;
    }

  private:
    static void Heard(void* context, const char* appId, const char* executable) {
        auto* self = static_cast<ModuleFocusSource*>(context);
        if (self->listener_)
            self->listener_(FocusedApp{appId, executable});
    }

    const PelorixFocusModule& module_;
    void* source_;
    Listener listener_;
};

std::unique_ptr<FocusSource> Connect(int kind, std::string* problem) {
    const LoadedModule& module = Module();
    if (module.table == nullptr) {
        if (problem != nullptr)
            *problem = module.problem;
        return nullptr;
    }
    char why[512] = "";
    void* source = module.table->connect(kind, why, sizeof why);
    if (source == nullptr) {
        if (problem != nullptr)
            *problem = why;
        return nullptr;
    }
    return std::make_unique<ModuleFocusSource>(*module.table, source);
}

// The session's source, connected when first wanted: at its first start
// (the driver has rules to follow) or its first list of applications.
class LazyFocusSource : public FocusSource {
  public:
    explicit LazyFocusSource(int kind) : kind_(kind) {}

    void Start(Listener listener) override {
        if (FocusSource* source = Connected())
            source->Start(std::move(listener));
    }
    void Stop() override {
        if (source_)
            source_->Stop();
    }
    std::vector<FocusedApp> RunningApplications() override {
        FocusSource* source = Connected();
        return source != nullptr ? source->RunningApplications() : std::vector<FocusedApp>{};
    }

  private:
    FocusSource* Connected() {
        if (!tried_) {
            tried_ = true;
            std::string why;
            source_ = Connect(kind_, &why);
            if (!source_)
                SayWhy(why);
        }
        return source_.get();
    }

    // Said once: the window makes the source again each time the mouse returns.
    void SayWhy(const std::string& why) const {
        static bool said[2] = {false, false};
        bool& once = said[kind_ == PELORIX_FOCUS_WLR ? 1 : 0];
        if (once)
            return;
        once = true;
        if (kind_ == PELORIX_FOCUS_WLR) {
            std::fprintf(stderr,
                         "pelorix: %s: the application in front comes from Pelorix's GNOME Shell "
                         "extension or KWin script, or another script of the compositor's "
                         "(README: Application profiles)\n",
                         why.c_str());
        } else {
            std::fprintf(stderr,
                         "pelorix: note: application rules follow only what scripts report (%s)\n",
                         why.c_str());
        }
    }

    const int kind_;
    bool tried_ = false;
    std::unique_ptr<FocusSource> source_;
};

}  // namespace

std::unique_ptr<FocusSource> MakeX11FocusSource(std::string* problem) {
    return Connect(PELORIX_FOCUS_X11, problem);
}

std::unique_ptr<FocusSource> MakeWlrFocusSource(std::string* problem) {
    return Connect(PELORIX_FOCUS_WLR, problem);
}

std::unique_ptr<FocusSource> MakeSessionFocusSource(std::string* problem) {
    // An X server under Wayland sees only its own clients: with a Wayland
    // display named, the compositor's list or nothing.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0')
        return std::make_unique<LazyFocusSource>(PELORIX_FOCUS_WLR);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        if (problem != nullptr)
            *problem = "no X display";
        return nullptr;
    }
    return std::make_unique<LazyFocusSource>(PELORIX_FOCUS_X11);
}

}  // namespace pelorix
