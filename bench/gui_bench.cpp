// The window's costs against a minimal Qt window built with the same flags
// that paints the same skin pictures:
//  - start (process spawn) to the first painted frame,
//  - one hover move onto a button slot and off it again (a synchronous repaint each),
//  - CPU time for 100 such moves,
//  - resident memory after start and hover, and its anonymous part,
//  - idle wake-ups of every thread over a fixed time after that.
// Each round starts both programs as fresh processes, in alternating order,
// so load from elsewhere on the machine falls on both alike.
//
//   gui_bench [ROUNDS] [IDLE_SECONDS]
//
// Runs under Qt's offscreen platform unless DISPLAY is set (xvfb-run works).

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/pelorix_dlg.h"
#include "bench/bench_stats.h"
#include "bench/proc_stats.h"
#include "child_process.h"
#include "config/mouse_config.h"
#include "config/program_paths.h"
#include "skin/skin_layout.h"

using namespace pelorix;
namespace fs = std::filesystem;

namespace {

constexpr int kMoves = 100;

double CpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void Move(QWidget* w, QPoint p) {
    QMouseEvent event(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// After the first paint: hover figures, memory, then idle until stdin closes.
void AfterFirstFrame(QWidget* w, QPoint on, QPoint off) {
    std::printf("frame\n");
    std::fflush(stdout);
    QTimer::singleShot(50, w, [w, on, off] {
        // A warm-up pair, then kMoves moves alternating on and off the slot.
        Move(w, off);
        Move(w, on);
        Move(w, off);
        const double cpu = CpuMs();
        const auto start = std::chrono::steady_clock::now();
        // PELORIX_BENCH_MOVES makes the loop long enough to profile.
        const char* moves = std::getenv("PELORIX_BENCH_MOVES");
        const int count = moves != nullptr ? std::max(1, std::atoi(moves)) : kMoves;
        for (int i = 0; i < count; ++i)
            Move(w, i % 2 == 0 ? on : off);
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count() /
            count;
        std::printf("hover_us %.1f\ncpu100_ms %.2f\nrss_kb %ld\nanon_kb %ld\nidle\n", us,
                    CpuMs() - cpu, bench::ResidentKb(::getpid()), bench::AnonymousKb(::getpid()));
        std::fflush(stdout);
    });
}

class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget* w, QPoint on, QPoint off) : w_(w), on_(on), off_(off) {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // Queued: runs once this paint has reached the screen.
            QTimer::singleShot(0, w_, [this] { AfterFirstFrame(w_, on_, off_); });
        }
        return false;
    }

  private:
    QWidget* w_;
    QPoint on_;
    QPoint off_;
    bool done_ = false;
};

// The reference: a frameless window that decodes the page pictures at its
// first paint and on a hover change repaints the slot's rectangle from them.
class Reference : public QWidget {
  public:
    Reference(QString skins, QRect slot)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
          skins_(std::move(skins)),
          slot_(slot) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFixedSize(QImage(skins_ + "/main_mask.jpg").size());
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (normal_.isNull()) {
            normal_ = QImage(skins_ + "/main_normal.jpg").convertToFormat(QImage::Format_RGB32);
            over_ = QImage(skins_ + "/main_over.jpg").convertToFormat(QImage::Format_RGB32);
        }
        QPainter painter(this);
        for (const QRect& r : event->region())
            painter.drawImage(r.topLeft(), normal_, r);
        if (hover_)
            painter.drawImage(slot_.topLeft(), over_, slot_);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const bool hover = slot_.contains(event->position().toPoint());
        if (hover != hover_) {
            hover_ = hover;
            repaint(slot_);
        }
    }

  private:
    QString skins_;
    QRect slot_;
    QImage normal_;
    QImage over_;
    bool hover_ = false;
};

int Child(int argc, char** argv) {
    const std::string mode = argv[1];
    const QPoint on(std::atoi(argv[3]), std::atoi(argv[4]));
    const QPoint off(std::atoi(argv[5]), std::atoi(argv[6]));
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (mode == "--pelorix") {
        StartOptions options;
        options.programFolder = argv[2];
        options.virtualSocket = argv[7];
        auto dlg = std::make_unique<CPelorixDlg>(options);
        if (!dlg->OnInitDialog())
            return 1;
        window = std::move(dlg);
    } else {
        window = std::make_unique<Reference>(
            QString::fromUtf8(argv[2]),
            QRect(std::atoi(argv[7]), std::atoi(argv[8]), std::atoi(argv[9]), std::atoi(argv[10])));
    }
    FirstPaint watch(window.get(), on, off);
    window->show();
    // The parent closes our input when it has counted the idle wake-ups.
    std::thread([] {
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
        std::_Exit(0);
    }).detach();
    return app.exec();
}

struct Run {
    double firstFrameMs = 0;
    double hoverUs = 0;
    double cpu100Ms = 0;
    double rssMb = 0;
    double anonMb = 0;
    double wakeups = 0;
};

// The factory profile's PC-served slot: until it is clicked the window blinks
// it on purpose, which is no idle state.
void ConfirmStart(test::ChildProcess& mouse) {
    mouse.WriteLine("click " + std::to_string(deviceButtonNumber[5]));
}

std::optional<Run> RunChild(const std::vector<std::string>& args, double idleSeconds,
                            test::ChildProcess* mouse) {
    const auto start = std::chrono::steady_clock::now();
    test::ChildProcess child(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    if (!child.started() || !child.WaitForLine("frame", std::chrono::seconds(30)))
        return std::nullopt;
    Run run;
    run.firstFrameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!child.WaitForLine("idle", std::chrono::seconds(60)))
        return std::nullopt;
    for (const std::string& line : child.lines()) {
        const auto space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const double value = std::atof(line.c_str() + space + 1);
        const std::string name = line.substr(0, space);
        if (name == "hover_us")
            run.hoverUs = value;
        else if (name == "cpu100_ms")
            run.cpu100Ms = value;
        else if (name == "rss_kb")
            run.rssMb = value / 1024.0;
        else if (name == "anon_kb")
            run.anonMb = value / 1024.0;
    }
    if (mouse != nullptr)
        ConfirmStart(*mouse);
    // Let the start settle (the first paint's follow-ups, the blink's end) before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    run.wakeups = bench::WakeupsPerSecond(
        child.pid(), std::chrono::milliseconds(static_cast<long>(idleSeconds * 1000)));
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 8 && (std::string(argv[1]) == "--pelorix" || std::string(argv[1]) == "--reference"))
        return Child(argc, argv);
    if (std::getenv("DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const fs::path self = fs::canonical("/proc/self/exe");

    // A program folder of its own, as an installed copy keeps one per user.
    char templ[] = "/tmp/pelorix-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(templ);
    fs::create_directory_symlink(build / "skins", dir / "skins");
    fs::copy_file(PELORIX_SHIPPED_SETTINGS, dir / "config.ini");
    fs::copy_file(build / "skins/INI_EN/defMacro.dat", dir / "Macro_EN.dat");
    fs::copy_file(build / "skins/INI_CN/defMacro.dat", dir / "Macro_CN.dat");
    ::setenv("PELORIX_INJECTOR", ("log:" + (dir / "inject.log").string()).c_str(), 1);
    const fs::path socket = dir / "m";
    test::ChildProcess mouse((build / "pelorix-virtual-mouse").string(), {socket.string()});
    mouse.WriteLine("state");
    if (!mouse.WaitForLine("buttons=")) {
        std::cerr << "gui_bench: the virtual mouse did not start\n";
        return 1;
    }

    SkinLayout layout;
    LoadSkinLayout(SkinFolder(dir.string()), Language::Chinese, layout, {});
    const SkinRegion slot = layout.mainRegions[25];
    const std::string onX = std::to_string(slot.x + slot.width - 8);
    const std::string onY = std::to_string(slot.y + slot.height / 2);
    const std::vector<std::string> points{onX, onY, "2", "200"};

    std::vector<Run> pelorix;
    std::vector<Run> reference;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> p{self.string(), "--pelorix", dir.string()};
        p.insert(p.end(), points.begin(), points.end());
        p.push_back(socket.string());
        std::vector<std::string> r{self.string(), "--reference", (dir / "skins").string()};
        r.insert(r.end(), points.begin(), points.end());
        for (int v : {slot.x, slot.y, slot.width, slot.height})
            r.push_back(std::to_string(v));
        for (int k = 0; k < 2; ++k) {
            const bool pelorixFirst = round % 2 == 0;
            const bool isPelorix = (k == 0) == pelorixFirst;
            const auto run = RunChild(isPelorix ? p : r, idleSeconds, isPelorix ? &mouse : nullptr);
            if (!run) {
                std::cerr << "gui_bench: a run failed\n";
                return 1;
            }
            (isPelorix ? pelorix : reference).push_back(*run);
        }
    }
    fs::remove_all(dir);

    std::printf("GUI, %d rounds, Pelorix against a minimal Qt window with the same pictures\n",
                rounds);
    auto figure = [&](const char* name, auto field, const char* unit) {
        std::vector<double> a;
        std::vector<double> b;
        for (const Run& x : pelorix)
            a.push_back(x.*field);
        for (const Run& x : reference)
            b.push_back(x.*field);
        bench::PrintRatio(name, a, b, unit);
    };
    figure("start to first frame", &Run::firstFrameMs, "ms");
    figure("hover move (one repaint)", &Run::hoverUs, "us");
    figure("CPU for 100 hover moves", &Run::cpu100Ms, "ms");
    figure("resident memory", &Run::rssMb, "MB");
    figure("  of it anonymous", &Run::anonMb, "MB");
    figure("idle wake-ups", &Run::wakeups, "/s");
    return 0;
}
