# The Windows build (PELORIX_LINUX_DESKTOP off, cross-built with
# cmake/mingw-w64.cmake): the core, the Windows backends, pelorixctl.exe with
# every command, its tests run under wine, and the zip of the program.

# Windows 10's API (WaitOnAddress, SetupAPI's device interfaces); UTF-16 calls only.
target_compile_definitions(core PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE
                                       WIN32_LEAN_AND_MEAN NOMINMAX)

# CLI11 and nlohmann-json are header-only: Debian's headers, taken alone (the
# rest of /usr/include is the build machine's, not Windows').
set(PELORIX_HEADER_ONLY ${CMAKE_BINARY_DIR}/header-only)
foreach(dir CLI nlohmann)
    if(NOT EXISTS ${PELORIX_HEADER_ONLY}/${dir})
        file(COPY /usr/include/${dir} DESTINATION ${PELORIX_HEADER_ONLY})
    endif()
endforeach()
add_library(header_only INTERFACE)
target_include_directories(header_only SYSTEM INTERFACE ${PELORIX_HEADER_ONLY})

# The application: the driver host, the bus's Windows side (no D-Bus there),
# pelorixctl's commands with `run` on a loop of its own.
set(app ${PROJECT_SOURCE_DIR}/app)
add_library(bus STATIC ${app}/bus/bus_service_win.cpp ${app}/bus/ctl_bus_client_win.cpp)
target_link_libraries(bus PUBLIC core)
add_library(driver_host STATIC ${app}/driver/driver_runtime.cpp ${app}/driver/driver_host.cpp)
target_link_libraries(driver_host PUBLIC core platform_windows bus)
add_library(ctl STATIC
    ${app}/ctl/ctl_commands.cpp
    ${app}/ctl/command_options.cpp
    ${app}/ctl/command_support.cpp
    ${app}/ctl/file_commands.cpp
    ${app}/ctl/mouse_commands.cpp
    ${app}/ctl/driver_commands.cpp
    ${app}/ctl/driver_session.cpp
    ${app}/ctl/driver_session_win.cpp
    ${app}/ctl/function_names.cpp
    ${app}/ctl/set_command.cpp
)
target_link_libraries(ctl PUBLIC core platform_windows driver_host bus PRIVATE header_only)
add_executable(pelorixctl ${app}/ctl/pelorixctl_main_win.cpp)
target_link_libraries(pelorixctl PRIVATE ctl)
set_target_properties(pelorixctl PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# What the Windows stage watches pelorixctl with: a low-level keyboard hook.
add_executable(key-hook-probe ${PROJECT_SOURCE_DIR}/tools/windows/key_hook_probe.cpp)
set_target_properties(key-hook-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The build folder is a program folder, as on Linux: the settings file (seeded
# only when missing, so a run's settings stay), the layouts and default macros.
# The skin's pictures belong to the window, which comes later.
add_custom_target(program_data ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/program/skins
            ${CMAKE_BINARY_DIR}/skins
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/skin/layout
            ${CMAKE_BINARY_DIR}/skins
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/resources/program/config.ini
            -DTARGET=${CMAKE_BINARY_DIR}/config.ini -P ${PROJECT_SOURCE_DIR}/cmake/seed_file.cmake
    VERBATIM)

# The portable zip (both programs, their data and the READMEs in one folder)
# is made by scripts/build-windows-package.sh (make windows-package): its skin
# pictures come from the Linux build, as the installer's do.

# The core's tests, built for Windows from Debian's googletest sources and run
# under wine (tests/windows/run-wine-tests.sh). They find the source tree
# through wine's Z: drive. Cases that test POSIX behaviour are left out by name
# there; the groups and files that need Linux parts (X11's key names, Qt,
# D-Bus, descriptors) are not built.
if(PELORIX_BUILD_TESTS)
    enable_testing()
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(t gtest gtest_main gmock gmock_main)
        target_compile_options(${t} PRIVATE -w -O0 -g0)
    endforeach()
    set(tests ${PROJECT_SOURCE_DIR}/tests)
    set(PELORIX_WINDOWS_TESTS)
    function(pelorix_add_windows_test name)
        add_executable(${name} ${ARGN})
        target_link_libraries(${name} PRIVATE core gtest gtest_main ${PELORIX_TEST_LIBS})
        target_compile_definitions(${name} PRIVATE PELORIX_SOURCE_DIR="Z:${PROJECT_SOURCE_DIR}"
                                                   PELORIX_BUILD_DIR="Z:${PROJECT_BINARY_DIR}")
        target_include_directories(${name} PRIVATE ${tests})
        # Unoptimised and without debugging information: googletest's templates
        # compile several times faster so, and the code under test is the core's
        # optimised build.
        target_compile_options(${name} PRIVATE -include ${tests}/windows/posix_env.h -O0 -g0)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                 ${PROJECT_BINARY_DIR}/tests)
        add_dependencies(${name} program_data)
        add_test(NAME ${name} COMMAND ${name})
        set(PELORIX_WINDOWS_TESTS ${PELORIX_WINDOWS_TESTS} ${name} PARENT_SCOPE)
    endfunction()
    pelorix_add_windows_test(config_tests
        ${tests}/config/private_profile_test.cpp ${tests}/config/function_codes_test.cpp
        ${tests}/config/settings_file_test.cpp ${tests}/config/factory_reset_test.cpp
        ${tests}/config/program_paths_test.cpp ${tests}/config/app_profiles_test.cpp)
    pelorix_add_windows_test(macros_tests
        ${tests}/macros/default_macros_test.cpp ${tests}/macros/event_text_test.cpp
        ${tests}/macros/macro_file_test.cpp ${tests}/macros/macro_table_test.cpp
        ${tests}/macros/event_list_edit_test.cpp ${tests}/macros/macro_commands_test.cpp
        ${tests}/macros/recording_test.cpp)
    pelorix_add_windows_test(skin_tests ${tests}/skin/skin_region_test.cpp
        ${tests}/skin/layout_value_test.cpp ${tests}/skin/layout_loading_test.cpp
        ${tests}/skin/step_list_text_test.cpp)
    pelorix_add_windows_test(ui_tests
        ${tests}/ui/pointer_input_test.cpp ${tests}/ui/frame_composer_test.cpp
        ${tests}/ui/led_preview_test.cpp ${tests}/ui/status_blink_test.cpp
        ${tests}/ui/mask_region_test.cpp ${tests}/ui/window_placement_test.cpp
        ${tests}/ui/change_notices_test.cpp ${tests}/ui/function_menu_test.cpp
        ${tests}/ui/app_profile_switcher_test.cpp ${tests}/ui/app_rules_editor_test.cpp
        ${tests}/ui/file_kinds_test.cpp)
    pelorix_add_windows_test(actions_tests
        ${tests}/actions/executor_test.cpp ${tests}/actions/rule_upload_test.cpp
        ${tests}/actions/log_injector_test.cpp)
    # The fake HID devices of the other device tests wait with poll().
    pelorix_add_windows_test(device_tests
        ${tests}/device/upload_test.cpp ${tests}/device/socket_frames_test.cpp)
    set(PELORIX_TEST_LIBS platform_windows)
    pelorix_add_windows_test(windows_platform_tests ${tests}/windows/windows_platform_test.cpp
        ${tests}/device/socket_stream_test.cpp)
    target_link_libraries(windows_platform_tests PRIVATE ws2_32 shell32)
    unset(PELORIX_TEST_LIBS)
    add_custom_target(windows_tests DEPENDS ${PELORIX_WINDOWS_TESTS})
endif()

# The window (app/win32). Its skin pictures are drawn by the Linux build's
# generator (Qt); its test takes them from there.
add_subdirectory(${PROJECT_SOURCE_DIR}/app/win32 ${CMAKE_BINARY_DIR}/app/win32)
