// The window's costs against a minimal Qt window built with the same flags
// that paints the same skin pictures:
//  - start (process spawn) to the first painted frame,
//  - one hover move onto a button slot and off it again (a synchronous repaint each),
//  - CPU time for 100 such moves,
//  - resident memory after start and hover, and its anonymous part,
//  - idle wake-ups of every thread over a fixed time after that.
// Each round starts both programs as fresh processes, in alternating order.
// The hover is measured in batches of moves taken by the two windows in
// turn, both alive, so load from elsewhere on the machine falls on both
// alike; a round's figure is the median of its batches.
//
//   gui_bench [ROUNDS] [IDLE_SECONDS]
//
// Runs under Qt's offscreen platform unless DISPLAY is set (xvfb-run works).
// PELORIX_BENCH_MOVES sets the moves per batch (default 200), long enough
// batches to profile.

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

#include "app/window/pelorix_dlg.h"
#include "bench/bench_stats.h"
#include "bench/proc_stats.h"
#include "child_process.h"
#include "config/mouse_config.h"
#include "config/program_paths.h"
#include "skin/skin_layout.h"

using namespace pelorix;
namespace fs = std::filesystem;

namespace {

constexpr int kBatches = 10;
constexpr int kMovesPerBatch = 200;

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

// One batch of moves alternating on and off the slot, as the parent asks.
void Hover(QWidget* w, QPoint on, QPoint off, int count) {
    // A warm-up pair first: the first moves set up the hover's pictures.
    Move(w, off);
    Move(w, on);
    Move(w, off);
    const double cpu = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        Move(w, i % 2 == 0 ? on : off);
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count() /
        count;
    std::printf("hover_us %.2f cpu100_ms %.3f\n", us, (CpuMs() - cpu) * 100.0 / count);
    std::fflush(stdout);
}

// The parent's commands, one a line: "hover N", "memory"; the end of input
// ends the program.
void Serve(QWidget* w, QPoint on, QPoint off) {
    std::thread([w, on, off] {
        std::string line;
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
            if (c != '\n') {
                line += c;
                continue;
            }
            const std::string command = line;
            line.clear();
            QMetaObject::invokeMethod(
                w,
                [w, on, off, command] {
                    if (command.starts_with("hover ")) {
                        Hover(w, on, off, std::max(1, std::atoi(command.c_str() + 6)));
                    } else if (command == "memory") {
                        std::printf("rss_kb %ld anon_kb %ld\n", bench::ResidentKb(::getpid()),
                                    bench::AnonymousKb(::getpid()));
                        std::fflush(stdout);
                    }
                },
                Qt::QueuedConnection);
        }
        std::_Exit(0);
    }).detach();
}

class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QWidget* w) : w_(w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // Queued: runs once this paint has reached the screen.
            QTimer::singleShot(0, w_, [] {
                std::printf("frame\n");
                std::fflush(stdout);
            });
        }
        return false;
    }

  private:
    QWidget* w_;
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
    FirstPaint watch(window.get());
    window->show();
    Serve(window.get(), on, off);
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

// The number after name in a child's line "name value name value ...".
double Field(const std::string& line, const std::string& name) {
    const auto at = line.find(name + " ");
    return at == std::string::npos ? 0 : std::atof(line.c_str() + at + name.size() + 1);
}

std::unique_ptr<test::ChildProcess> Start(const std::vector<std::string>& args, Run& run) {
    const auto start = std::chrono::steady_clock::now();
    auto child = std::make_unique<test::ChildProcess>(
        args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    if (!child->started() || !child->WaitForLine("frame", std::chrono::seconds(30)))
        return nullptr;
    run.firstFrameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return child;
}

bool Batch(test::ChildProcess& child, int moves, std::vector<double>& us,
           std::vector<double>& cpu) {
    child.WriteLine("hover " + std::to_string(moves));
    const auto line = child.WaitForLine("hover_us", std::chrono::seconds(60));
    if (!line)
        return false;
    us.push_back(Field(*line, "hover_us"));
    cpu.push_back(Field(*line, "cpu100_ms"));
    return true;
}

bool Memory(test::ChildProcess& child, Run& run) {
    child.WriteLine("memory");
    const auto line = child.WaitForLine("rss_kb", std::chrono::seconds(30));
    if (!line)
        return false;
    run.rssMb = Field(*line, "rss_kb") / 1024.0;
    run.anonMb = Field(*line, "anon_kb") / 1024.0;
    return true;
}

// One round: each window started alone in the given order for its first
// frame, then both for the hover batches in turns, memory and idle wake-ups.
bool Round(const std::vector<std::string>& pelorixArgs, const std::vector<std::string>& refArgs,
           bool pelorixFirst, double idleSeconds, test::ChildProcess& mouse, Run& pelorix,
           Run& reference) {
    // The first frame of each alone: a window already shown slows the
    // other's start (more so the other way round).
    for (const bool startPelorix : {pelorixFirst, !pelorixFirst}) {
        if (!(startPelorix ? Start(pelorixArgs, pelorix) : Start(refArgs, reference)))
            return false;
    }
    // Then both again, for the hover in turns.
    Run unused;
    std::unique_ptr<test::ChildProcess> p = Start(pelorixArgs, unused);
    if (!p)
        return false;
    ConfirmStart(mouse);
    std::unique_ptr<test::ChildProcess> r = Start(refArgs, unused);
    if (!r)
        return false;
    // Let the starts settle (the first paint's follow-ups, the blink's end).
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const char* perBatch = std::getenv("PELORIX_BENCH_MOVES");
    const int moves = perBatch != nullptr ? std::max(1, std::atoi(perBatch)) : kMovesPerBatch;
    std::vector<double> pUs, pCpu, rUs, rCpu;
    for (int b = 0; b < kBatches; ++b) {
        const bool pFirst = b % 2 == 0;
        for (const bool isPelorix : {pFirst, !pFirst}) {
            if (!(isPelorix ? Batch(*p, moves, pUs, pCpu) : Batch(*r, moves, rUs, rCpu)))
                return false;
        }
    }
    pelorix.hoverUs = bench::Median(pUs);
    pelorix.cpu100Ms = bench::Median(pCpu);
    reference.hoverUs = bench::Median(rUs);
    reference.cpu100Ms = bench::Median(rCpu);
    if (!Memory(*p, pelorix) || !Memory(*r, reference))
        return false;
    // The confirmation's blink ends up to three seconds after the click.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const auto idle = std::chrono::milliseconds(static_cast<long>(idleSeconds * 1000));
    pelorix.wakeups = bench::WakeupsPerSecond(p->pid(), idle);
    reference.wakeups = bench::WakeupsPerSecond(r->pid(), idle);
    return true;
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

    std::vector<Run> pelorix(static_cast<std::size_t>(rounds));
    std::vector<Run> reference(static_cast<std::size_t>(rounds));
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> p{self.string(), "--pelorix", dir.string()};
        p.insert(p.end(), points.begin(), points.end());
        p.push_back(socket.string());
        std::vector<std::string> r{self.string(), "--reference", (dir / "skins").string()};
        r.insert(r.end(), points.begin(), points.end());
        for (int v : {slot.x, slot.y, slot.width, slot.height})
            r.push_back(std::to_string(v));
        const auto i = static_cast<std::size_t>(round);
        if (!Round(p, r, round % 2 == 0, idleSeconds, mouse, pelorix[i], reference[i])) {
            std::cerr << "gui_bench: a run failed\n";
            return 1;
        }
    }
    fs::remove_all(dir);

    std::printf(
        "GUI, %d rounds, Pelorix against a minimal Qt window with the same pictures\n"
        "(hover: median of %d batches a round, taken in turns)\n",
        rounds, kBatches);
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
