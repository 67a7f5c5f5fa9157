# The version is stated once, in project(). Files whose history must stay as it was written name their newest
# release literally, and the README names the downloads by their file names: each must name that version.
# Run as: cmake -DVERSION=<project version> -DSOURCE=<source folder> -P versions.cmake
set(wrong "")
macro(expect what found)
  if(NOT "${found}" STREQUAL "${VERSION}")
    string(APPEND wrong "\n  ${what}: \"${found}\"")
  endif()
endmacro()

# The Debian changelog's newest entry, its first line: "mizutamaguruma (VERSION-REVISION) ...".
file(STRINGS "${SOURCE}/packaging/debian/changelog" lines LIMIT_COUNT 1)
string(REGEX REPLACE "^mizutamaguruma \\(([^)-]*)-[^)]*\\).*" "\\1" found "${lines}")
expect("packaging/debian/changelog, newest entry" "${found}")

# The metainfo's newest release comes first in <releases>.
file(READ "${SOURCE}/packaging/mizutamaguruma.metainfo.xml.in" text)
string(REGEX MATCH "<release version=\"([^\"]*)\"" found "${text}")
expect("packaging/mizutamaguruma.metainfo.xml.in, newest release" "${CMAKE_MATCH_1}")

# The players' readmes list their changes newest first, each under a line "Ver.X".
foreach(readme packaging/linux/はじめにお読みください.txt packaging/windows/はじめにお読みください.txt)
  file(STRINGS "${SOURCE}/${readme}" lines REGEX "^Ver\\.")
  list(GET lines 0 found)
  string(REGEX REPLACE "^Ver\\.([^ ]*).*" "\\1" found "${found}")
  expect("${readme}, newest change" "${found}")
endforeach()

# Every download the README names: the zip, the Debian package and the portable bundle.
file(READ "${SOURCE}/README.md" text)
string(REGEX MATCHALL "mizutamaguruma(-[0-9][^-]*-(windows|linux)|_[0-9][^-]*-[0-9]+_)" names "${text}")
if(NOT names)
  string(APPEND wrong "\n  README.md: names no download")
endif()
foreach(name IN LISTS names)
  string(REGEX REPLACE "^mizutamaguruma[-_]([^-]*)-.*" "\\1" found "${name}")
  expect("README.md, ${name}" "${found}")
endforeach()

# What the scripts read it from.
if(CMAKE_HOST_UNIX)
  execute_process(COMMAND "${SOURCE}/scripts/version" OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  expect("scripts/version (exit ${status})" "${found}")
endif()

if(wrong)
  message(FATAL_ERROR "These name another version than the project's ${VERSION}:${wrong}")
endif()
message(STATUS "every file names version ${VERSION}")
