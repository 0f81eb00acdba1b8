# Writes OUTPUT, the DLL's resource script, from TEMPLATE and the version data
# in VERSION_HEADER (src/component/resources/version_info.h), so the numbers
# and texts live in one place. Also takes DEVICE_ICON, MANUFACTURER_ICON, TYPE_LIBRARY.
file(READ ${VERSION_HEADER} header)

function(version_numbers name out)
  if(NOT header MATCHES "${name}{([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)}")
    message(FATAL_ERROR "${name} not found in ${VERSION_HEADER}")
  endif()
  set(${out} "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}" PARENT_SCOPE)
endfunction()

# The rows {"text", "text"} or {number, "text"} of one constexpr table.
function(table_rows name out)
  if(NOT header MATCHES "${name}{{([^;]*)}};")
    message(FATAL_ERROR "${name} not found in ${VERSION_HEADER}")
  endif()
  string(REGEX MATCHALL "{[^}]*}" rows "${CMAKE_MATCH_1}")
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

function(hex_constant name out)
  if(NOT header MATCHES "${name} = (0x[0-9A-Fa-f]+);")
    message(FATAL_ERROR "${name} not found in ${VERSION_HEADER}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

version_numbers(kFileVersion FILE_VERSION)
version_numbers(kProductVersion PRODUCT_VERSION)
hex_constant(kLanguage language)
hex_constant(kCodePage code_page)
set(TRANSLATION "${language}, ${code_page}")
if(NOT header MATCHES "kStringBlock = \"([0-9A-Fa-f]+)\";")
  message(FATAL_ERROR "kStringBlock not found in ${VERSION_HEADER}")
endif()
set(STRING_BLOCK "${CMAKE_MATCH_1}")

# Every value carries its terminating NUL, so an empty one is present and empty.
table_rows(kVersionStrings rows)
set(VERSION_STRINGS "")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "{\"([A-Za-z]+)\", \"([^\"]*)\"}")
    message(FATAL_ERROR "unexpected version string row ${row}")
  endif()
  string(APPEND VERSION_STRINGS "            VALUE \"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\\0\"\n")
endforeach()

table_rows(kStringTable rows)
set(STRING_TABLE "")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "{([0-9]+), \"([^\"]*)\"}")
    message(FATAL_ERROR "unexpected string table row ${row}")
  endif()
  string(APPEND STRING_TABLE "    ${CMAKE_MATCH_1}, \"${CMAKE_MATCH_2}\"\n")
endforeach()

configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
