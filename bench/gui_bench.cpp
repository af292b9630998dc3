// The window as users get it against the smallest Qt program that shows the
// same page. Both are separate processes on the X server of $DISPLAY: the
// installed `pelorix` program (its own user folders, single instance check,
// icon, the virtual mouse) and minimal_window (Qt Widgets alone), which draws
// the same pictures and labels in a window of the same shape from a scene
// this program writes. Seen from outside through the X server:
//  - first frame: process start to the first drawing into its mapped window,
//  - hover: a real pointer move (XTest) to the first drawing it causes, once
//    drawing has stopped; the pointer goes round all six button slots and the
//    five profile buttons, so every move changes what is shown,
//  - CPU of all the program's threads per 100 such moves,
//  - resident memory after start and hover, and its anonymous part,
//  - idle wake-ups of every thread over a fixed time after that.
// Each round starts both programs as fresh processes, in alternating order,
// each alone for its first frame; the hover batches then alternate between
// the two windows, both alive, so load from elsewhere falls on both alike.
//
//   gui_bench [ROUNDS] [IDLE_SECONDS]
//
// Needs DISPLAY (`make bench` starts it under xvfb-run).
// PELORIX_BENCH_MOVES sets the moves per batch (default 55).

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actions/driver_state.h"
#include "app/driver/driver_runtime.h"
#include "app/window/window_shape.h"
#include "bench/bench_stats.h"
#include "bench/proc_stats.h"
#include "child_process.h"
#include "config/mouse_config.h"
#include "config/program_paths.h"
#include "macros/macro_file.h"
#include "skin/frame_composer.h"
#include "skin/skin_layout.h"
#include "skin/skin_regions.h"
#include "ui/frame_capture.h"

// Last: Xlib's macros (None, Bool, Status...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

using namespace pelorix;
namespace fs = std::filesystem;
using Tick = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kBatches = 6;
constexpr int kMovesPerBatch = 55;
// A repaint is over once its window has had no drawing for this long.
constexpr auto kQuiet = 15ms;

// The regions the pointer goes round: button slots 1 ... 6, then profiles 1 ... 5.
std::vector<int> HoverCycle() {
    std::vector<int> regions;
    for (int r = main_region::kButtons.first; r <= main_region::kButtons.last; ++r)
        regions.push_back(r);
    for (int r = main_region::kProfiles.first; r <= main_region::kProfiles.last; ++r)
        regions.push_back(r);
    return regions;
}

// The labels' fonts as the window chooses them for each language.
constexpr const char* kLatinFont = "14\tConsolas,DejaVu Sans Mono,Liberation Mono,monospace";
constexpr const char* kChineseFont =
    "12\tSimSun,宋体,WenQuanYi Zen Hei,Noto Sans CJK SC,sans-serif";

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Touches(const XRectangle& r) const {
        return r.x < x + width && x < r.x + r.width && r.y < y + height && y < r.y + r.height;
    }
};

// The X server as the bench sees it: top-level windows being mapped, drawing
// anywhere on the screen (damage of the root window, one event a rectangle),
// and the pointer moved through XTest.
class XWatch {
  public:
    XWatch() : d_(XOpenDisplay(nullptr)) {
        if (d_ == nullptr)
            return;
        int error = 0;
        if (!XDamageQueryExtension(d_, &damageEvent_, &error)) {
            XCloseDisplay(d_);
            d_ = nullptr;
            return;
        }
        root_ = DefaultRootWindow(d_);
        XSelectInput(d_, root_, SubstructureNotifyMask);
        XDamageCreate(d_, root_, XDamageReportRawRectangles);
        pidAtom_ = XInternAtom(d_, "_NET_WM_PID", False);
        XSync(d_, False);
    }
    ~XWatch() {
        if (d_ != nullptr)
            XCloseDisplay(d_);
    }
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;

    bool open() const { return d_ != nullptr; }

    // Forgets what has happened so far.
    void Drain() {
        XSync(d_, False);
        XEvent e;
        while (XPending(d_) > 0)
            XNextEvent(d_, &e);
    }

    // The top-level window of process pid once it is mapped.
    std::optional<Window> WaitMapped(pid_t pid, Tick::time_point deadline) {
        while (auto e = Next(deadline)) {
            if (e->type == MapNotify && !e->xmap.override_redirect && PidOf(e->xmap.window) == pid)
                return e->xmap.window;
        }
        return std::nullopt;
    }

    // When the next drawing that touches box reached the server.
    std::optional<Tick::time_point> WaitDrawn(const Box& box, Tick::time_point deadline) {
        while (auto e = Next(deadline)) {
            if (IsDrawingIn(*e, box))
                return Tick::now();
        }
        return std::nullopt;
    }

    // Waits until box has had no drawing for quiet (bounded by deadline);
    // the time of the last drawing seen, or nullopt when there was none.
    std::optional<Tick::time_point> WaitStill(const Box& box, Tick::duration quiet,
                                              Tick::time_point deadline) {
        std::optional<Tick::time_point> last;
        while (true) {
            const auto until = std::min(deadline, (last ? *last : Tick::now()) + quiet);
            const auto e = Next(until);
            if (!e)
                return last;
            if (IsDrawingIn(*e, box))
                last = Tick::now();
        }
    }

    Box Geometry(Window w) const {
        XWindowAttributes a{};
        XGetWindowAttributes(d_, w, &a);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(d_, w, root_, 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }

    void Raise(Window w) {
        XRaiseWindow(d_, w);
        XFlush(d_);
    }
    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
        XFlush(d_);
    }

  private:
    bool IsDrawingIn(const XEvent& e, const Box& box) const {
        if (e.type != damageEvent_ + XDamageNotify)
            return false;
        return box.Touches(reinterpret_cast<const XDamageNotifyEvent&>(e).area);
    }

    pid_t PidOf(Window w) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(d_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr) {
            if (format == 32 && count == 1)
                pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(data));
            XFree(data);
        }
        return pid;
    }

    std::optional<XEvent> Next(Tick::time_point deadline) {
        while (XPending(d_) == 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Tick::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>((left.count() + 999) / 1000));
        }
        XEvent e;
        XNextEvent(d_, &e);
        return e;
    }

    Display* d_ = nullptr;
    Window root_ = 0;
    int damageEvent_ = 0;
    Atom pidAtom_ = 0;
};

// CPU time of all threads of pid, in milliseconds (the scheduler's nanoseconds).
double CpuMs(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream stat(dir + "/" + e->d_name + "/schedstat");
        double run = 0;
        if (stat >> run)
            ns += run;
    }
    ::closedir(d);
    return ns / 1e6;
}

// Where both programs find their files and what they are started with.
struct Setup {
    fs::path dir;
    fs::path dataFolder;  // the installed data: skins and the factory settings
    fs::path userFolder;  // made by the program's first start
    fs::path scene;
    std::vector<std::string> pelorix;  // program and arguments
    std::vector<std::string> reference;
    std::vector<std::string> env;
};

// A program under test, started and found on the screen.
struct Running {
    std::unique_ptr<test::ChildProcess> process;
    Window window = 0;
    Box box;
    double firstFrameMs = 0;
};

std::optional<Running> Start(XWatch& x, const std::vector<std::string>& command,
                             const std::vector<std::string>& env) {
    x.Drain();
    Running run;
    const auto start = Tick::now();
    run.process = std::make_unique<test::ChildProcess>(
        command[0], std::vector<std::string>(command.begin() + 1, command.end()), env);
    const auto deadline = start + 30s;
    const auto window = x.WaitMapped(run.process->pid(), deadline);
    if (!window) {
        run.process->ReadToEnd(1s);
        std::cerr << command[0] << " showed no window in 30 s (exit "
                  << run.process->WaitForExit(0s).value_or(-1)
                  << "): " << run.process->errorOutput() << "\n";
        return std::nullopt;
    }
    run.window = *window;
    run.box = x.Geometry(run.window);
    const auto drawn = x.WaitDrawn(run.box, deadline);
    if (!drawn) {
        std::cerr << command[0] << " drew nothing into its window\n";
        return std::nullopt;
    }
    run.firstFrameMs = std::chrono::duration<double, std::milli>(*drawn - start).count();
    return run;
}

// Ends the program as the session would, and waits for it.
void Stop(Running& run) {
    run.process->Signal(SIGTERM);
    run.process->WaitForExit(10s);
    run.process.reset();
}

// The factory profile's PC-served slot: until it is clicked the window blinks
// it on purpose, which is no idle state.
void ConfirmStart(test::ChildProcess& mouse) {
    mouse.WriteLine("click " + std::to_string(deviceButtonNumber[5]));
}

struct Point {
    int x;
    int y;
};

// The middle of each region of the cycle, on the screen.
std::vector<Point> CyclePoints(const SkinLayout& layout, const Box& window) {
    std::vector<Point> points;
    for (int r : HoverCycle()) {
        const SkinRegion& s = layout.mainRegions[static_cast<std::size_t>(r)];
        points.push_back({window.x + s.x + s.width / 2, window.y + s.y + s.height / 2});
    }
    return points;
}

struct Batch {
    std::vector<double> moveUs;
    double cpu100Ms = 0;
};

// moves pointer moves round the cycle over the window, each waited for until
// its drawing has stopped.
std::optional<Batch> Hover(XWatch& x, const Running& run, const std::vector<Point>& points,
                           int moves) {
    x.Raise(run.window);
    x.MoveTo(points.back().x, points.back().y);
    x.WaitStill(run.box, 100ms, Tick::now() + 5s);
    Batch batch;
    const double cpu = CpuMs(run.process->pid());
    for (int i = 0; i < moves; ++i) {
        const Point& p = points[static_cast<std::size_t>(i) % points.size()];
        const auto start = Tick::now();
        x.MoveTo(p.x, p.y);
        const auto first = x.WaitDrawn(run.box, start + 5s);
        const auto last = first ? x.WaitStill(run.box, kQuiet, start + 5s) : std::nullopt;
        if (!first) {
            std::cerr << "gui_bench: no repaint after a move to " << p.x << "," << p.y << "\n";
            return std::nullopt;
        }
        batch.moveUs.push_back(
            std::chrono::duration<double, std::micro>(last.value_or(*first) - start).count());
    }
    batch.cpu100Ms = (CpuMs(run.process->pid()) - cpu) * 100.0 / moves;
    return batch;
}

struct Figures {
    double firstFrameMs = 0;
    double hoverP50Us = 0;
    double hoverP90Us = 0;
    double cpu100Ms = 0;
    double rssMb = 0;
    double anonMb = 0;
    double wakeups = 0;
};

// One round: each program started alone in the given order for its first
// frame, then both for the hover batches in turns, memory and idle wake-ups.
bool Round(XWatch& x, const Setup& setup, const SkinLayout& layout, bool pelorixFirst,
           double idleSeconds, test::ChildProcess& mouse, Figures& pelorix, Figures& reference) {
    for (const bool isPelorix : {pelorixFirst, !pelorixFirst}) {
        auto run = Start(x, isPelorix ? setup.pelorix : setup.reference, setup.env);
        if (!run)
            return false;
        (isPelorix ? pelorix : reference).firstFrameMs = run->firstFrameMs;
        Stop(*run);
    }
    auto p = Start(x, setup.pelorix, setup.env);
    if (!p)
        return false;
    ConfirmStart(mouse);
    auto r = Start(x, setup.reference, setup.env);
    if (!r)
        return false;
    // The confirmation's blink ends up to three seconds after the click.
    x.WaitStill(p->box, 1s, Tick::now() + 10s);
    const char* perBatch = std::getenv("PELORIX_BENCH_MOVES");
    const int moves = perBatch != nullptr ? std::max(1, std::atoi(perBatch)) : kMovesPerBatch;
    std::vector<double> pUs, pCpu, rUs, rCpu;
    for (int b = 0; b < kBatches; ++b) {
        for (const bool isPelorix : {b % 2 == 0, b % 2 != 0}) {
            const Running& run = isPelorix ? *p : *r;
            const auto batch = Hover(x, run, CyclePoints(layout, run.box), moves);
            if (!batch)
                return false;
            auto& us = isPelorix ? pUs : rUs;
            us.insert(us.end(), batch->moveUs.begin(), batch->moveUs.end());
            (isPelorix ? pCpu : rCpu).push_back(batch->cpu100Ms);
        }
    }
    pelorix.hoverP50Us = bench::Median(pUs);
    pelorix.hoverP90Us = bench::Quantile(pUs, 0.9);
    pelorix.cpu100Ms = bench::Median(pCpu);
    reference.hoverP50Us = bench::Median(rUs);
    reference.hoverP90Us = bench::Quantile(rUs, 0.9);
    reference.cpu100Ms = bench::Median(rCpu);
    for (auto [run, figures] : {std::pair{&*p, &pelorix}, std::pair{&*r, &reference}}) {
        figures->rssMb = bench::ResidentKb(run->process->pid()) / 1024.0;
        figures->anonMb = bench::AnonymousKb(run->process->pid()) / 1024.0;
    }
    // The pointer off both windows, then idle.
    x.MoveTo(0, 0);
    x.WaitStill(p->box, 500ms, Tick::now() + 5s);
    const auto idle = std::chrono::milliseconds(static_cast<long>(idleSeconds * 1000));
    pelorix.wakeups = bench::WakeupsPerSecond(p->process->pid(), idle);
    reference.wakeups = bench::WakeupsPerSecond(r->process->pid(), idle);
    Stop(*p);
    Stop(*r);
    return true;
}

void WriteShape(std::ofstream& out, const fs::path& mask) {
    const WindowShape shape = LoadWindowShape(QString::fromStdString(mask.string()), QString());
    out << "size\t" << shape.size.width() << '\t' << shape.size.height() << '\n';
    for (const QRect& r : shape.region)
        out << "shape\t" << r.x() << '\t' << r.y() << '\t' << r.width() << '\t' << r.height()
            << '\n';
}

void WriteRect(std::ofstream& out, const char* kind, int state, const SkinRegion& r) {
    out << kind << '\t' << state << '\t' << r.x << '\t' << r.y << '\t' << r.width << '\t'
        << r.height << '\n';
}

// Where a step draws: a copy's target, a text's region.
SkinRegion AreaOf(const DrawStep& s) {
    if (s.kind == DrawStepKind::Text)
        return s.region;
    return {s.target.x, s.target.y, s.source.width, s.source.height};
}

// The scene of the page as the window shows it after its start: the user's
// settings and macros, the mouse confirmed, each hover state of the cycle.
bool WriteScene(const Setup& setup, SkinLayout& layout) {
    DriverState state;
    LoadDriverSettings(state, SettingsPath(setup.userFolder.string()));
    const Language language = state.language.load();
    LoadMacroFile(MacroFilePath(setup.userFolder.string(), language), state.macros);
    const std::string skins = SkinFolder(setup.dataFolder.string());
    if (!LoadSkinLayout(skins, language, layout, {}))
        return false;
    std::ofstream out(setup.scene);
    WriteShape(out, fs::path(skins) / "main_mask.jpg");
    const QImage mask(QString::fromStdString(skins + "/main_mask.jpg"));
    out << "font\t" << (language == Language::English ? kLatinFont : kChineseFont) << '\n';
    out << "folder\t" << skins << '\n';
    const UiState ui;
    FrameInputs inputs = CaptureFrameInputs(layout, ui, state);
    inputs.frameWidth = mask.width();
    inputs.frameHeight = mask.height();
    const std::vector<DrawStep> plain = ComposeMainFrame(inputs);
    const std::vector<int> cycle = HoverCycle();
    for (std::size_t k = 0; k <= cycle.size(); ++k) {
        const int stateNumber = static_cast<int>(k);
        inputs.hoverMain = k == 0 ? kNoRegion : cycle[k - 1];
        const std::vector<DrawStep> steps = ComposeMainFrame(inputs);
        out << "state\t" << k << '\n';
        for (const DrawStep& s : steps) {
            if (s.kind == DrawStepKind::Copy) {
                out << "copy\t" << s.picture << '\t' << s.source.x << '\t' << s.source.y << '\t'
                    << s.source.width << '\t' << s.source.height << '\t' << s.target.x << '\t'
                    << s.target.y << '\n';
            } else {
                out << "text\t" << int{s.colour.red} << '\t' << int{s.colour.green} << '\t'
                    << int{s.colour.blue} << '\t' << (s.leftAligned ? 1 : 0) << '\t' << s.region.x
                    << '\t' << s.region.y << '\t' << s.region.width << '\t' << s.region.height
                    << '\t' << s.text << '\n';
            }
        }
        if (k == 0)
            continue;
        WriteRect(out, "hover", stateNumber,
                  layout.mainRegions[static_cast<std::size_t>(cycle[k - 1])]);
        // What this state draws that the plain page does not, and the other way round.
        for (const auto& [from, other] : {std::pair{&steps, &plain}, std::pair{&plain, &steps}}) {
            for (const DrawStep& s : *from) {
                if (std::find(other->begin(), other->end(), s) == other->end())
                    WriteRect(out, "dirty", stateNumber, AreaOf(s));
            }
        }
    }
    return static_cast<bool>(out);
}

// The installed layout in a folder of its own: bin/pelorix, its data in
// share/pelorix, and a home with the user's folders that its first start fills.
Setup MakeSetup(const fs::path& build, const fs::path& socket, const fs::path& dir) {
    Setup s;
    s.dir = dir;
    fs::create_directories(dir / "bin");
    fs::copy_file(build / "pelorix", dir / "bin/pelorix");
    s.dataFolder = dir / "share/pelorix";
    fs::create_directories(s.dataFolder);
    fs::create_directory_symlink(build / "skins", s.dataFolder / "skins");
    fs::copy_file(PELORIX_SHIPPED_SETTINGS, s.dataFolder / "config.ini");
    for (const char* sub : {"home", "home/.config", "home/.cache", "runtime"})
        fs::create_directories(dir / sub);
    ::chmod((dir / "runtime").c_str(), 0700);
    s.userFolder = dir / "home/.config/pelorix";
    s.scene = dir / "scene.txt";
    s.pelorix = {(dir / "bin/pelorix").string(), "--virtual-mouse", socket.string()};
    s.reference = {(build / "bench/minimal_window").string(), s.scene.string()};
    s.env = {"HOME=" + (dir / "home").string(),
             "XDG_CONFIG_HOME=" + (dir / "home/.config").string(),
             "XDG_CACHE_HOME=" + (dir / "home/.cache").string(),
             "XDG_RUNTIME_DIR=" + (dir / "runtime").string(), "LANG=C.UTF-8", "QT_QPA_PLATFORM=xcb",
             // Keys the driver would press go to a log, not to this desktop.
             "PELORIX_INJECTOR=log:" + (dir / "inject.log").string(), "PELORIX_ALLOW_ROOT=1"};
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::cerr << "gui_bench: needs an X display (run it under xvfb-run)\n";
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    // For the shape and the pictures' sizes; no window of its own.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    XWatch x;
    if (!x.open()) {
        std::cerr << "gui_bench: cannot open the display or it has no DAMAGE extension\n";
        return 1;
    }
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    char templ[] = "/tmp/pelorix-gui-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(templ);
    const fs::path socket = dir / "m";
    const Setup setup = MakeSetup(build, socket, dir);
    test::ChildProcess mouse((build / "pelorix-virtual-mouse").string(), {socket.string()});
    mouse.WriteLine("state");
    if (!mouse.WaitForLine("buttons=")) {
        std::cerr << "gui_bench: the virtual mouse did not start\n";
        return 1;
    }

    // A first start of each, not counted: it makes the user's files (a
    // user's every later start finds them) and brings both programs' files
    // into the page cache alike.
    SkinLayout layout;
    {
        auto first = Start(x, setup.pelorix, setup.env);
        if (!first || !WriteScene(setup, layout)) {
            std::cerr << "gui_bench: the first start of pelorix failed\n";
            return 1;
        }
        Stop(*first);
        auto reference = Start(x, setup.reference, setup.env);
        if (!reference) {
            std::cerr << "gui_bench: minimal_window did not show\n";
            return 1;
        }
        Stop(*reference);
    }

    std::vector<Figures> pelorix(static_cast<std::size_t>(rounds));
    std::vector<Figures> reference(static_cast<std::size_t>(rounds));
    for (int round = 0; round < rounds; ++round) {
        const auto i = static_cast<std::size_t>(round);
        if (!Round(x, setup, layout, round % 2 == 0, idleSeconds, mouse, pelorix[i],
                   reference[i])) {
            std::cerr << "gui_bench: a run failed\n";
            return 1;
        }
    }
    fs::remove_all(dir);

    std::printf(
        "GUI, %d rounds: the pelorix program against a minimal Qt Widgets program showing the "
        "same page\n(hover: %d batches of moves round 11 regions a round, in turns; medians and "
        "ranges of the rounds)\n",
        rounds, kBatches);
    auto figure = [&](const char* name, auto field, const char* unit) {
        std::vector<double> a;
        std::vector<double> b;
        for (const Figures& f : pelorix)
            a.push_back(f.*field);
        for (const Figures& f : reference)
            b.push_back(f.*field);
        bench::PrintRatio(name, a, b, unit);
    };
    figure("start to first frame", &Figures::firstFrameMs, "ms");
    figure("hover move to repaint, p50", &Figures::hoverP50Us, "us");
    figure("hover move to repaint, p90", &Figures::hoverP90Us, "us");
    figure("CPU for 100 hover moves", &Figures::cpu100Ms, "ms");
    figure("resident memory", &Figures::rssMb, "MB");
    figure("  of it anonymous", &Figures::anonMb, "MB");
    figure("idle wake-ups", &Figures::wakeups, "/s");
    return 0;
}
