# Included after qtbase's project() by scripts/build-qt-windows: Qt's own sources compiled a few at a time as one
# unit, which halves the processor time of the build (every file no longer parses Qt's headers and instantiates
# its templates on its own). Qt 6.4 was not written for it: the sources below clash with a neighbour (file-local
# functions or macros of the same name, macros undefined on purpose) and are compiled on their own.
#
# The files of a target are put in groups by a hash of their names, not in the order they are listed, so that a
# file taken out of the groups changes its own group only (unless the number of groups changes with it).

set(mizu_unity_alone
  # Core
  global/qglobal.cpp global/qlogging.cpp global/qrandom.cpp io/qbuffer.cpp io/qurlquery.cpp io/qurlrecode.cpp
  kernel/qmetaobjectbuilder.cpp text/qstring.cpp time/qjalalicalendar.cpp
  serialization/qcborstreamwriter.cpp serialization/qcborstreamreader.cpp serialization/qcborvalue.cpp
  serialization/qxmlstream.cpp serialization/qxmlstreamgrammar.cpp
  # Gui and Widgets: a plugin loader named `loader` in each; paper sizes named as windows.h's macros; a CSS
  # enumerator and a file dialog's macro that other files name otherwise
  accessible/qaccessible.cpp image/qicon.cpp image/qimagereaderwriterhelpers.cpp kernel/qgenericpluginfactory.cpp
  kernel/qplatforminputcontextfactory.cpp kernel/qplatformintegrationfactory.cpp kernel/qplatformthemefactory.cpp
  styles/qstylefactory.cpp painting/qpagesize.cpp text/qcssparser.cpp dialogs/qsidebar.cpp
  # The Windows platform: a declaration repeated with a default argument; the Vista style: the XP style's
  # constants and helpers again
  windows/qwindowsmenu.cpp windowsvista/qwindowsxpstyle.cpp
  # Test: the loggers' helpers of the same names
  qteamcitylogger.cpp qxmltestlogger.cpp qjunittestlogger.cpp
)
# Third-party C libraries, written to be compiled a file at a time.
set(mizu_unity_never BundledZLIB BundledPcre2)

set(mizu_unity_group_size 8)

function(mizu_unity_directory dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$"
       OR target IN_LIST mizu_unity_never)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    set(grouped "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(cpp|cc|cxx|c)$" AND NOT source MATCHES "\\$<")
        # A relative name is the target's folder's; set from here it would name another file.
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${target_dir}")
        set(alone FALSE)
        foreach(pattern IN LISTS mizu_unity_alone)
          string(FIND "${source}" "${pattern}" at REVERSE)
          if(NOT at EQUAL -1)
            set(alone TRUE)
          endif()
        endforeach()
        if(NOT alone)
          list(APPEND grouped "${source}")
        endif()
      endif()
    endforeach()
    list(LENGTH grouped count)
    if(count LESS 2)
      continue()
    endif()
    math(EXPR groups "(${count} + ${mizu_unity_group_size} - 1) / ${mizu_unity_group_size}")
    foreach(source IN LISTS grouped)
      get_filename_component(name "${source}" NAME)
      string(SHA1 hash "${name}")
      string(SUBSTRING "${hash}" 0 6 hash)
      math(EXPR group "0x${hash} % ${groups}")
      set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "g${group}")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endforeach()
  get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    mizu_unity_directory("${subdirectory}")
  endforeach()
endfunction()

function(mizu_unity_all)
  mizu_unity_directory("${CMAKE_SOURCE_DIR}")
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL mizu_unity_all)
