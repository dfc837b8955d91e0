# cmake -DREADELF=... -DPROGRAM=... -P no_window_libraries.cmake
# Fails when the program's dynamic section needs a window library (Qt's
# widgets, GUI or printing, QCustomPlot). The program is linked without
# --as-needed, so every library its link brings in is named there.
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE section RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} -d ${PROGRAM} failed (${rc})")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${section}")
if(NOT needed MATCHES "Qt6Core")
  message(FATAL_ERROR "no NEEDED entry of Qt6Core in ${PROGRAM}: the check reads the wrong thing\n${section}")
endif()
foreach(entry IN LISTS needed)
  if(entry MATCHES "Qt6Widgets|Qt6Gui|Qt6PrintSupport|[Qq][Cc]ustom[Pp]lot")
    message(FATAL_ERROR "${PROGRAM} needs a window library: ${entry}")
  endif()
endforeach()
string(REPLACE ";" "\n" needed "${needed}")
message(STATUS "${PROGRAM} needs:\n${needed}")
