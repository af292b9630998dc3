// The mouse's removal on Windows: device interface notices for the HID class
// on a message-only window. The path a removal names is the interface path
// the mouse was opened by.
#include <windows.h>
// clang-format off
#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}
// clang-format on

#include "platform/device_monitor.h"
#include "platform/windows/message_window.h"
#include "platform/windows/win_text.h"

namespace pelorix {

namespace {

class NotificationRemovalWatch : public RemovalWatch {
  public:
    ~NotificationRemovalWatch() override { Stop(); }

    bool Start(RemovalCallback onRemove, std::string* problem) override {
        // Set before the window starts, since a removal can arrive as soon as the registration
        // below succeeds.
        onRemove_ = std::move(onRemove);
        const bool started = window_.Start(
            true,
            [this](HWND, UINT message, WPARAM w, LPARAM l, LRESULT* result) {
                if (message != WM_DEVICECHANGE)
                    return false;
                // Some device changes carry no data, so l may be null; and the type must be
                // checked before the header is read as the longer interface record, whose name
                // follows the fixed fields.
                const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(l);
                if (w == DBT_DEVICEREMOVECOMPLETE && header != nullptr &&
                    header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
                    const auto* item = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(l);
                    onRemove_(win::Narrow(item->dbcc_name));
                }
                *result = TRUE;
                // TRUE also grants a removal that Windows merely asks about
                // (DBT_DEVICEQUERYREMOVE).
                return true;
            },
            [this, problem](HWND window) {
                // The class GUID limits interface notices to HID devices, so a removed USB stick,
                // say, does not call onRemove_.
                DEV_BROADCAST_DEVICEINTERFACE_W filter{};
                filter.dbcc_size = sizeof filter;
                filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
                HidD_GetHidGuid(&filter.dbcc_classguid);
                notification_ =
                    RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
                if (notification_ == nullptr && problem != nullptr)
                    *problem = "device notifications refused: " + win::ErrorText(GetLastError());
                return notification_ != nullptr;
            },
            [this](HWND) {
                UnregisterDeviceNotification(notification_);
                notification_ = nullptr;
            });
        // A refused registration has already written its own reason; this general one fills in
        // only when problem is still empty, so pass in an empty string.
        if (!started && problem != nullptr && problem->empty())
            *problem = "cannot make the window for device notifications";
        return started;
    }

    void Stop() override { window_.Stop(); }

  private:
    RemovalCallback onRemove_;
    HDEVNOTIFY notification_ = nullptr;
    // Declared last, so destroyed first: its functions use the two members above.
    win::MessageWindow window_;
};

}  // namespace

std::unique_ptr<RemovalWatch> MakeRemovalWatch() {
    return std::make_unique<NotificationRemovalWatch>();
}

}  // namespace pelorix
