# Empties the folder of ThreadSanitizer's reports before the first case
# (STEP clear), or prints every report in it after the last and fails when
# there is one (STEP check).
#   cmake -DSTEP=clear|check -DREPORTS=FOLDER -P thread_reports.cmake
if(STEP STREQUAL "clear")
  file(REMOVE_RECURSE ${REPORTS})
  file(MAKE_DIRECTORY ${REPORTS})
  return()
endif()
file(GLOB reports ${REPORTS}/*)
foreach(report IN LISTS reports)
  file(READ ${report} text)
  message("${report}:\n${text}")
endforeach()
list(LENGTH reports count)
if(count GREATER 0)
  message(FATAL_ERROR "ThreadSanitizer reported in ${count} processes (${REPORTS})")
endif()
