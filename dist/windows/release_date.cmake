# Read by cpack before each package: SOURCE_DATE_EPOCH, unless the caller
# gives one, is NEWS's newest release, for cpack's archives (every time of
# each ZIP entry), strip (the program's header) and makensis.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KESTRAVIN_RELEASE_TIME})
endif()
