# Copies SOURCE to TARGET only when TARGET does not exist yet: the build tree's
# config.ini is the user's settings file once the program has run from there.
if(NOT EXISTS "${TARGET}")
    get_filename_component(folder "${TARGET}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()
