# The Windows program starts on each Windows its manifest names, 7 to 11: it
# imports from Windows' own DLLs alone, and none of the screen density calls
# Windows 10 brought, which it looks up when it runs.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=kestravin.exe -P check_imports.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump -p ${PROGRAM}: ${result} ${errors}")
endif()

set(systemDlls gdi32.dll glu32.dll kernel32.dll msvcrt.dll opengl32.dll user32.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(dlls)
set(others)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
  list(APPEND dlls ${dll})
  string(TOLOWER "${dll}" lowered)
  if(NOT lowered IN_LIST systemDlls)
    list(APPEND others ${dll})
  endif()
endforeach()
if(NOT dlls OR others)
  message(FATAL_ERROR "${PROGRAM} imports from DLLs that are not Windows' own: ${others} (of ${dlls})")
endif()

set(windows10Calls GetDpiForSystem GetDpiForWindow AdjustWindowRectExForDpi GetSystemMetricsForDpi
  SystemParametersInfoForDpi EnableNonClientDpiScaling SetThreadDpiAwarenessContext SetProcessDpiAwarenessContext)
set(imported)
foreach(call IN LISTS windows10Calls)
  if(dump MATCHES "[0-9] +${call}\n")
    list(APPEND imported ${call})
  endif()
endforeach()
if(imported)
  message(FATAL_ERROR "${PROGRAM} imports what Windows 7 and 8 lack: ${imported}")
endif()
message(STATUS "${PROGRAM} imports from ${dlls}")
