# The installation's configuration (a library of its own, so that the
# programs around the suite can read it too) and the verbs of the `orbix`
# command beyond the data tool: run, demo, menu, data demo.
add_library(orbix_config STATIC ${CMAKE_CURRENT_SOURCE_DIR}/config.cpp)
target_compile_options(orbix_config PRIVATE ${ORBIX_WARNINGS})
target_include_directories(orbix_config PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(orbix_config PUBLIC orbix_platform nlohmann_json::nlohmann_json)

add_library(orbix_command STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/run_command.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/demo_command.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/demo_data.cpp)
target_compile_options(orbix_command PRIVATE ${ORBIX_WARNINGS})
target_link_libraries(orbix_command PUBLIC orbix_config orbix_datatool CLI11::CLI11)

target_link_libraries(orbix PRIVATE orbix_command)
