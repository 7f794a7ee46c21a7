
# The window's start from the exec of the program, against a bare dialog
# built here with the same flags; the probe library is preloaded into both.
if(VIZO_WITH_QT AND TARGET vizo-setup AND NOT WIN32)
  add_library(vizo_paint_probe MODULE paint_probe.cpp)
  target_link_libraries(vizo_paint_probe PRIVATE Qt6::Widgets)
  add_executable(bare_dialog bare_dialog.cpp)
  target_link_libraries(bare_dialog PRIVATE Qt6::Widgets)
  vizo_bench(window_start_bench SOURCES window_start_bench.cpp LIBS Qt6::Widgets vizo_link PCH qt)
  target_compile_definitions(window_start_bench PRIVATE VIZO_SETUP_PATH="$<TARGET_FILE:vizo-setup>"
    BARE_DIALOG_PATH="$<TARGET_FILE:bare_dialog>" VIZO_PROBE_PATH="$<TARGET_FILE:vizo_paint_probe>")
  add_dependencies(window_start_bench vizo-setup bare_dialog vizo_paint_probe)
endif()
