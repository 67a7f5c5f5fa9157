# What the scripts write into a save file and check in it and beside it, for the shell: BUILD/values-for-scripts.bash.
# Each value is read from the header that states it (the build configures again when one of them changes). A
# source built into the backup library, which sees every one of those headers, holds each value read against the
# header's own constant, so a reading that went wrong fails the build. Included once the libraries are defined.
set(values_bash "# shellcheck shell=bash\n# What the scripts take from the code: where DK4_save.dat keeps what they write and check, and the names the\n# program gives the files it makes beside it. Written by the build (cmake/values-for-scripts.cmake).\n")
set(values_includes "")
set(values_checks "")

# mizu_values_for_scripts(HEADER NAMESPACE SHELL_NAME=kConstant...): numbers, lists of numbers ({1, 2}) and plain strings.
function(mizu_values_for_scripts header namespace)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
  file(READ ${PROJECT_SOURCE_DIR}/${header} text)
  string(APPEND values_includes "#include \"${header}\"\n")
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 shell_name)
    list(GET pair 1 name)
    set(constant "${namespace}::${name}")
    # A string goes to the shell in single quotes, so it may hold none, nor a quote or backslash of C++.
    if(text MATCHES "inline constexpr char ${name}\\[\\] = \"([^\"'\\\\\n]*)\";")
      string(APPEND values_bash "${shell_name}='${CMAKE_MATCH_1}'  # ${constant}\n")
      string(APPEND values_checks "static_assert(std::string_view(${constant}) == \"${CMAKE_MATCH_1}\");\n")
      continue()
    endif()
    if(NOT text MATCHES "inline constexpr [^=;\n]* ${name} = ([0-9]+|{[0-9, ]+});")
      message(FATAL_ERROR "${header} states no ${name} as a number, a list of numbers or a plain string")
    endif()
    set(stated "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "[0-9]+" values "${stated}")
    list(LENGTH values count)
    if(stated MATCHES "^{")
      list(JOIN values " " words)
      string(APPEND values_bash "${shell_name}=(${words})  # ${constant}\n")
      string(APPEND values_checks "static_assert(${constant}.size() == ${count});\n")
      set(index 0)
      foreach(value IN LISTS values)
        string(APPEND values_checks "static_assert(${constant}[${index}] == ${value});\n")
        math(EXPR index "${index} + 1")
      endforeach()
    else()
      string(APPEND values_bash "${shell_name}=${values}  # ${constant}\n")
      string(APPEND values_checks "static_assert(${constant} == ${values});\n")
    endif()
  endforeach()
  foreach(variable IN ITEMS values_bash values_includes values_checks)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()

mizu_values_for_scripts(save/layout.h save SAVE_RECORD_AREA=kRecordAreaOffset SAVE_RECORD_SIZE=kRecordSize SAVE_YEAR=kYearOffset
                        SAVE_CAR_BYTES=kCarByteOffsets SAVE_SUPER_SS=kSuperSsOffsets SAVE_MINIMUM_SIZE=kMinimumFileSize)
mizu_values_for_scripts(backup/backup.h backup BACKUP_SUFFIX=kBackupSuffix)
mizu_values_for_scripts(files/files.h files TEMPORARY_PREFIX=kTemporaryPrefix)

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/values-for-scripts.bash CONTENT "${values_bash}" @ONLY)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/save/values_for_scripts.cpp
     CONTENT "// The values the build wrote for the scripts (cmake/values-for-scripts.cmake), each against its constant.\n#include <string_view>\n\n${values_includes}\n${values_checks}"
     @ONLY)
target_sources(backup PRIVATE ${PROJECT_BINARY_DIR}/save/values_for_scripts.cpp)
