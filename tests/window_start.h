#pragma once
// The main window as the window's test programs start it: on the test's own
// program folder and virtual mouse, shown, its first events handled.

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>

#include "app/window/pelorix_dlg.h"

namespace pelorix::test {

// dlg is set before the window's start runs, so a test's tear-down closes a
// window whose start failed as well. Fatal failures return from here only:
// callers that go on use ASSERT_NO_FATAL_FAILURE.
inline void OpenWindow(std::unique_ptr<CPelorixDlg>& dlg,
                       const std::filesystem::path& programFolder,
                       const std::filesystem::path& socket) {
    StartOptions options;
    options.programFolder = programFolder.string();
    options.virtualSocket = socket.string();
    dlg = std::make_unique<CPelorixDlg>(options);
    ASSERT_TRUE(dlg->OnInitDialog());
    dlg->show();
    QApplication::processEvents();
}

}  // namespace pelorix::test
