# Where each part of the installed pack goes in the runtime's installation folder, as
# pairs "<installed path>|<path in the runtime's folder>"; HELP_FOLDER must be set.
set(ARCHIVE_LAYOUT
    "plugins-user|Compiler/plugins-user"
    "keywords|Editor/Keywords"
    "help|Help/${HELP_FOLDER}"
    "examples|Projects/${HELP_FOLDER}"
    "README.txt|${HELP_FOLDER}/README.txt"
    "SarvikEntpacker.exe|${HELP_FOLDER}/SarvikEntpacker.exe")

# archive_path(<installed path relative to the prefix> <out var>): its place in the
# runtime's folder, or "" when the archive leaves it out.
function(archive_path installed out)
    foreach(pair ${ARCHIVE_LAYOUT})
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 from)
        list(GET pair 1 to)
        if(installed STREQUAL from)
            set(${out} "${to}" PARENT_SCOPE)
            return()
        endif()
        string(LENGTH "${from}/" n)
        string(SUBSTRING "${installed}" 0 ${n} head)
        if(head STREQUAL "${from}/")
            string(SUBSTRING "${installed}" ${n} -1 tail)
            set(${out} "${to}/${tail}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()
