# Run by CPack before it packs: the programs without their .comment
# sections, and in /usr/games: Debian keeps the programs of the games
# section there. The viewer finds its files relative to its own
# folder, and /usr/games sits beside /usr/bin, so nothing else changes.
set(staged ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(MAKE_DIRECTORY ${staged}/games)
file(RENAME ${staged}/bin/kestravin ${staged}/games/kestravin)
file(GLOB leftInBin ${staged}/bin/*)
if(NOT leftInBin)
  file(REMOVE_RECURSE ${staged}/bin)
endif()

# The compilers' names and versions (.comment) say nothing a user needs.
foreach(program ${staged}/games/kestravin ${staged}/libexec/kestravin/kestravin-display-guardian)
  execute_process(COMMAND ${CPACK_KESTRAVIN_OBJCOPY} --remove-section=.comment ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
