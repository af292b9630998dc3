#pragma once
// The program's D-Bus service on the session bus: the state of the mouse as
// properties, methods to choose a profile and the DPI level, and the focused
// application as compositor scripts report it. Only the session bus: the bus
// itself lets no other user's process call it.
// Qt generates the introspection data from the properties and slots below.

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "app/bus_control.h"
#include "app/bus_names.h"
#include "ui/focused_app.h"

namespace pelorix {

// The longest string argument any method takes, in UTF-8 bytes (as it came
// over the bus). Application ids and executable names are far shorter; a
// longer argument is refused with InvalidArgs before it is copied or matched.
inline constexpr qsizetype kMaxBusStringBytes = 1024;

class BusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.pelorix.Pelorix1")
    Q_PROPERTY(int Profile READ profile)
    Q_PROPERTY(int ChosenProfile READ chosenProfile)
    Q_PROPERTY(bool ChosenByRule READ chosenByRule)
    Q_PROPERTY(int DpiLevel READ dpiLevel)
    Q_PROPERTY(QList<int> DpiSteps READ dpiSteps)
    Q_PROPERTY(QList<bool> DpiEnabled READ dpiEnabled)
    Q_PROPERTY(int Lighting READ lighting)
    Q_PROPERTY(bool LightingOff READ lightingOff)
    Q_PROPERTY(QString DriverState READ driverState)

  public:
    explicit BusService(BusControl& control, QObject* parent = nullptr);
    ~BusService() override;

    // Exports the object and takes the name; false (with the reason in
    // *problem) when there is no bus or the name is taken.
    bool Register(QDBusConnection bus, QString* problem = nullptr);
    // Gives the name and the object up (nothing when not registered).
    void Unregister();

    // Reads the state again and sends PropertiesChanged with what changed.
    void Refresh();
    // A rule chose the profile in use (true), or the hand choice is back.
    void SetChosenByRule(bool byRule);

    // Receives ReportFocusedApplication; empty until something uses it.
    std::function<void(const FocusedApp&)> focusedAppHook;

    int profile() const { return status_.profile; }
    int chosenProfile() const { return byRule_ ? handProfile_ : status_.profile; }
    bool chosenByRule() const { return byRule_; }
    int dpiLevel() const { return status_.dpiLevel; }
    QList<int> dpiSteps() const;
    QList<bool> dpiEnabled() const;
    int lighting() const { return status_.lighting; }
    bool lightingOff() const { return status_.lightingOff; }
    QString driverState() const { return QString::fromStdString(status_.driverState); }

  public Q_SLOTS:
    // The D-Bus methods. A bad argument (also a string longer than
    // kMaxBusStringBytes) is answered with org.freedesktop.DBus.Error.InvalidArgs
    // and a message saying why.
    void ChooseProfile(int profile);
    void SetDpiLevel(int level);
    void StepDpi(int direction);
    void ReportFocusedApplication(const QString& appId, const QString& executable);

  private:
    bool Refuse(const QString& why);
    // Refuses text when it is longer than kMaxBusStringBytes; name is the argument's.
    bool RefuseTooLong(const QString& text, const char* name);
    QVariantMap PropertyValues() const;

    BusControl& control_;
    QDBusConnection bus_;
    BusStatus status_;
    int handProfile_ = 0;
    bool byRule_ = false;
};

}  // namespace pelorix
