cmake_policy(VERSION 3.16)
# Install step: packs the installed pack into brenvik-utilities-<version>.zip beside it,
# laid out as the runtime's folders, so that unzipping it into the runtime's installation
# installs everything.
include(${CMAKE_CURRENT_LIST_DIR}/archive_layout.cmake)
# Absolute: the archive is written from inside the staging folder.
get_filename_component(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(stage "${prefix}/.archive-stage")
file(REMOVE_RECURSE "${stage}")
file(REMOVE "${prefix}/${ARCHIVE_NAME}")
file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
set(count 0)
foreach(f ${installed})
    archive_path("${f}" to)
    if(to)
        get_filename_component(dir "${stage}/${to}" DIRECTORY)
        file(MAKE_DIRECTORY "${dir}")
        file(COPY "${prefix}/${f}" DESTINATION "${dir}")  # the layout keeps file names
        math(EXPR count "${count} + 1")
    endif()
endforeach()
file(GLOB top RELATIVE "${stage}" "${stage}/*")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${prefix}/${ARCHIVE_NAME}" --format=zip ${top}
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${stage}")
if(failed)
    message(FATAL_ERROR "cannot write ${prefix}/${ARCHIVE_NAME}")
endif()
message(STATUS "Archived ${count} files: ${prefix}/${ARCHIVE_NAME}")
