# make_icon built for the machine that builds, for a build whose programs
# run elsewhere (Windows, the web): KESTRAVIN_MAKE_ICON is the program, an
# output of this folder's custom commands.
find_program(KESTRAVIN_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(KESTRAVIN_MAKE_ICON ${CMAKE_CURRENT_BINARY_DIR}/make_icon_host)
add_custom_command(OUTPUT ${KESTRAVIN_MAKE_ICON}
  COMMAND ${KESTRAVIN_HOST_CXX} -std=c++17 -O2 -ffp-contract=off -o ${KESTRAVIN_MAKE_ICON}
    ${PROJECT_SOURCE_DIR}/tools/make_icon.cpp -lz
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icon.cpp VERBATIM)
