// The reference the window is measured against: the smallest plain Qt
// Widgets program that shows the same main page. It links Qt Widgets alone
// and takes a scene written by gui_bench:
//
//   size W H                      the window's size
//   shape X Y W H                 one rectangle of the window's shape (repeated)
//   font PIXELS FAMILY,FAMILY...  the labels' font
//   folder PATH                   where the pictures are
//   state K                       the steps below draw the page in hover state K
//   copy PICTURE SX SY W H TX TY  a rectangle of a picture, unscaled
//   text R G B LEFT X Y W H TEXT  a label in its region (LEFT: 5 pixels in, else centred)
//   hover K X Y W H               the pointer in this rectangle makes state K
//   dirty K X Y W H               what state K draws differently from state 0
//
// Fields are separated by tabs. State 0 is the page without hover. A frameless
// window of that shape decodes each picture the first time a step needs it;
// a hover change repaints what the old and the new state draw differently.
//
//   minimal_window SCENE

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTextStream>
#include <QWidget>
#include <cstdio>
#include <vector>

namespace {

struct Step {
    bool text = false;
    QString picture;  // copy
    QRect source;     // copy
    QPoint target;    // copy
    QString label;    // text
    QRect region;     // text
    QColor colour;    // text
    bool left = false;
};

struct Scene {
    QSize size;
    QRegion shape;
    QFont font;
    QString folder;
    std::vector<std::vector<Step>> states;
    std::vector<std::pair<QRect, int>> hovers;
    std::vector<QRegion> dirty;
};

QRect RectAt(const QStringList& f, int i) {
    return {f[i].toInt(), f[i + 1].toInt(), f[i + 2].toInt(), f[i + 3].toInt()};
}

bool ReadScene(const QString& path, Scene& scene) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    std::vector<Step>* steps = nullptr;
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char('\t'));
        const QString& kind = f[0];
        auto grow = [&scene](int k) {
            if (static_cast<int>(scene.states.size()) <= k) {
                scene.states.resize(static_cast<std::size_t>(k) + 1);
                scene.dirty.resize(static_cast<std::size_t>(k) + 1);
            }
        };
        if (kind == QLatin1String("size") && f.size() == 3) {
            scene.size = QSize(f[1].toInt(), f[2].toInt());
        } else if (kind == QLatin1String("shape") && f.size() == 5) {
            scene.shape |= RectAt(f, 1);
        } else if (kind == QLatin1String("font") && f.size() == 3) {
            scene.font.setFamilies(f[2].split(QLatin1Char(',')));
            scene.font.setPixelSize(f[1].toInt());
        } else if (kind == QLatin1String("folder") && f.size() == 2) {
            scene.folder = f[1];
        } else if (kind == QLatin1String("state") && f.size() == 2) {
            grow(f[1].toInt());
            steps = &scene.states[static_cast<std::size_t>(f[1].toInt())];
        } else if (kind == QLatin1String("copy") && f.size() == 8 && steps != nullptr) {
            Step s;
            s.picture = f[1];
            s.source = RectAt(f, 2);
            s.target = QPoint(f[6].toInt(), f[7].toInt());
            steps->push_back(s);
        } else if (kind == QLatin1String("text") && f.size() == 10 && steps != nullptr) {
            Step s;
            s.text = true;
            s.colour = QColor(f[1].toInt(), f[2].toInt(), f[3].toInt());
            s.left = f[4] == QLatin1String("1");
            s.region = RectAt(f, 5);
            s.label = f[9];
            steps->push_back(s);
        } else if (kind == QLatin1String("hover") && f.size() == 6) {
            scene.hovers.emplace_back(RectAt(f, 2), f[1].toInt());
        } else if (kind == QLatin1String("dirty") && f.size() == 6) {
            grow(f[1].toInt());
            scene.dirty[static_cast<std::size_t>(f[1].toInt())] |= RectAt(f, 2);
        }
    }
    return scene.size.isValid() && !scene.states.empty();
}

class Window : public QWidget {
  public:
    explicit Window(Scene scene)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), scene_(std::move(scene)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFixedSize(scene_.size);
        if (!scene_.shape.isEmpty())
            setMask(scene_.shape);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.setFont(scene_.font);
        const QRect box = event->region().boundingRect();
        for (const Step& s : scene_.states[static_cast<std::size_t>(state_)]) {
            if (s.text) {
                if (!s.region.adjusted(-20, -4, 20, 4).intersects(box))
                    continue;
                painter.setPen(s.colour);
                const int flags = Qt::AlignVCenter | (s.left ? Qt::AlignLeft : Qt::AlignHCenter) |
                                  Qt::TextDontClip;
                painter.drawText(s.left ? s.region.adjusted(5, 0, 0, 0) : s.region, flags, s.label);
            } else if (QRect(s.target, s.source.size()).intersects(box)) {
                painter.drawImage(s.target, Picture(s.picture), s.source);
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        int state = 0;
        for (const auto& [rect, k] : scene_.hovers) {
            if (rect.contains(p)) {
                state = k;
                break;
            }
        }
        Show(state);
    }

    void leaveEvent(QEvent*) override { Show(0); }

  private:
    void Show(int state) {
        if (state == state_ || state >= static_cast<int>(scene_.states.size()))
            return;
        const QRegion changed = scene_.dirty[static_cast<std::size_t>(state_)] |
                                scene_.dirty[static_cast<std::size_t>(state)];
        state_ = state;
        repaint(changed);
    }

    const QImage& Picture(const QString& name) {
        auto it = pictures_.find(name);
        if (it == pictures_.end())
            it = pictures_.insert(name, QImage(scene_.folder + QLatin1Char('/') + name)
                                            .convertToFormat(QImage::Format_RGB32));
        return *it;
    }

    Scene scene_;
    int state_ = 0;
    QHash<QString, QImage> pictures_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Scene scene;
    if (argc != 2 || !ReadScene(QString::fromLocal8Bit(argv[1]), scene)) {
        std::fprintf(stderr, "usage: minimal_window SCENE (a scene gui_bench wrote)\n");
        return 2;
    }
    Window window(std::move(scene));
    window.show();
    return app.exec();
}
