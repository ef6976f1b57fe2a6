# The programs around the suite: the menu, the report options, the viewer,
# the calendar selection, the re-index program and the posting run. Each is
# its own executable in the program directory; their shared pieces (the entry
# form, the report forms, the viewer's page break line, the calendar work file)
# are one library that their tests link too.
add_library(orbix_hostprogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/entry_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_forms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calendar_work.cpp)
target_compile_options(orbix_hostprogs PRIVATE ${ORBIX_WARNINGS})
target_include_directories(orbix_hostprogs PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(orbix_hostprogs PUBLIC orbix_frame)

foreach(program orbmenu kelropts keldispl gridprt1 kelreidx postrun)
  set(source ${program})
  if(program STREQUAL "orbmenu")
    set(source menu)
  endif()
  orbix_add_program(${program} ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
  target_link_libraries(${program} PRIVATE orbix_hostprogs)
endforeach()
# The posting run reads the installation's configuration for the print set-up
# it hands POSTCOPY.
target_link_libraries(postrun PRIVATE orbix_config)

# The menu answers to the installation's menu_program name too: a link named
# so beside it (ORBMENU is the menu itself; ORBIX is the front command, which
# hands over to the menu, cli/menu_alias.h).
set(ORBIX_MENU_PROGRAM "ORBMENU" CACHE STRING "The installation's menu_program name")
string(TOLOWER "${ORBIX_MENU_PROGRAM}" menu_link)
if(NOT menu_link STREQUAL "orbmenu" AND NOT menu_link STREQUAL "orbix")
  add_custom_command(TARGET orbmenu POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink orbmenu ${menu_link}
    WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink orbmenu ${menu_link}
                WORKING_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORBIX_INSTALL_SUITEDIR})
                list(APPEND CMAKE_INSTALL_MANIFEST_FILES \${CMAKE_INSTALL_PREFIX}/${ORBIX_INSTALL_SUITEDIR}/${menu_link})")
endif()

# The tests of these programs run them, so they need them built.
foreach(test host_kelropts_test host_keldispl_test host_gridprt1_test host_kelreidx_test host_menu_road_test host_postrun_test host_kelreidx_names_test host_keldispl_jobs_test host_menu_keys_test host_menu_send_test host_menu_screen_test host_keldispl_view_test host_kelropts_help_test host_kelropts_route_test host_menu_colours_test
             host_menu_mail_test
             host_cups_test)
  if(TARGET ${test})
    target_link_libraries(${test} PRIVATE orbix_hostprogs orbix_testkit)
    add_dependencies(${test} orbmenu kelropts keldispl gridprt1 kelreidx postrun)
    foreach(program buyslips holdslip skedprep skedprnt gridprt2 duedates codebook spotaudt postcopy)
      if(TARGET ${program})
        add_dependencies(${test} ${program})
      endif()
    endforeach()
  endif()
endforeach()

# The real-terminal road runs the whole suite from the front command.
if(TARGET host_terminal_road_test)
  add_dependencies(host_terminal_road_test orbix orbmenu kelropts keldispl postrun)
  foreach(program postcopy codebook)
    if(TARGET ${program})
      add_dependencies(host_terminal_road_test ${program})
    endif()
  endforeach()
endif()
