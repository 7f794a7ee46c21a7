# What `cmake --install` puts on a machine: programs, menu entry, icons, MIME type.
if(NOT VIZO_WITH_QT OR NOT TARGET vizo-setup)
  return()
endif()
vizo_qtest(desktop_install_test SOURCES desktop_install_test.cpp LIBS Qt6::Gui)
# The test installs this very build tree into a scratch prefix, so everything
# installed must be built first.
foreach(target vizo-setup vizo vizo-sim vizo_icons_png)
  if(TARGET ${target})
    add_dependencies(desktop_install_test ${target})
  endif()
endforeach()
set(vizo_installed_programs vizo-setup vizo-sim)
if(TARGET vizo)
  list(APPEND vizo_installed_programs vizo)
endif()
list(JOIN vizo_installed_programs "," vizo_installed_programs)
target_compile_definitions(desktop_install_test PRIVATE
  VIZO_BUILD_DIR="${CMAKE_BINARY_DIR}"
  VIZO_CMAKE="${CMAKE_COMMAND}"
  VIZO_INSTALLED_PROGRAMS="${vizo_installed_programs}"
  VIZO_VERSION="${PROJECT_VERSION}")
