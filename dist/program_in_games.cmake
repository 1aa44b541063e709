# Run by CPack before it packs: Debian keeps the programs of the games
# section in /usr/games. The viewer finds its files relative to its own
# folder, and /usr/games sits beside /usr/bin, so nothing else changes.
set(staged ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(MAKE_DIRECTORY ${staged}/games)
file(RENAME ${staged}/bin/kestravin ${staged}/games/kestravin)
file(GLOB leftInBin ${staged}/bin/*)
if(NOT leftInBin)
  file(REMOVE_RECURSE ${staged}/bin)
endif()
