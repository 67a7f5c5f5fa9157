# Run by the install step: writes the desktop entry with the installed program's absolute path in Exec, so the
# menu starts it also where the bin folder is not (yet) in PATH, as ~/.local/bin is not until the next login.
# Given: template, work, bindir and datadir (each relative to the prefix, or absolute), application_id.
foreach(folder bindir datadir)
  if(NOT IS_ABSOLUTE "${${folder}}")
    set(${folder} "${CMAKE_INSTALL_PREFIX}/${${folder}}")
  endif()
  get_filename_component(${folder} "${${folder}}" ABSOLUTE)
endforeach()
set(program "${bindir}/mizutamaguruma")

# Exec's own quoting, then the escapes of every desktop entry string, then a '%' that is not a field code.
if(program MATCHES "[\r\n]")
  message(FATAL_ERROR "A desktop entry cannot start a program whose path holds a line break: ${program}")
endif()
if(program MATCHES "^[A-Za-z0-9_./+,:@-]+$")
  set(exec "${program}")
else()
  set(exec "${program}")
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  foreach(reserved "\"" "`" "$")
    string(REPLACE "${reserved}" "\\\\${reserved}" exec "${exec}")
  endforeach()
  string(REPLACE "%" "%%" exec "${exec}")
  set(exec "\"${exec}\"")
endif()

set(MIZU_APPLICATION_ID "${application_id}")
configure_file("${template}" "${work}/${application_id}.desktop" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${work}/${application_id}.desktop")
