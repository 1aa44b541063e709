# Run by cpack once the files are staged, before it packs them: each is
# dated by SOURCE_DATE_EPOCH (release_date.cmake), as the installer keeps
# the dates of the files it holds.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} -- ${staged} COMMAND_ERROR_IS_FATAL ANY)
