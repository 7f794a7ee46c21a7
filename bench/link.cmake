# The device link against the line: each measured time as a ratio to its
# floor (the bytes on the line at 960 per second plus the program's waits).
if(TARGET vizo_sim)
  vizo_bench(link_bench SOURCES link_bench.cpp LIBS vizo_link vizo_sim)
  # Resident memory and descriptors over a long Manual run (not a Google
  # benchmark: it runs for the minutes it is given).
  add_executable(manual_soak manual_soak.cpp ${CMAKE_SOURCE_DIR}/tests/support/private_data_home.cpp)
  target_link_libraries(manual_soak PRIVATE vizo_link vizo_sim)
  target_include_directories(manual_soak PRIVATE ${CMAKE_SOURCE_DIR})
  vizo_use_pch(manual_soak std)
endif()

# The window's share: its own main, since it needs a QApplication.
if(VIZO_WITH_QT AND TARGET vizo_app AND TARGET vizo_sim)
  add_executable(window_bench window_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/private_data_home.cpp)
  target_link_libraries(window_bench PRIVATE vizo_app vizo_sim Qt6::Test Qt6::Widgets benchmark::benchmark)
  target_include_directories(window_bench PRIVATE ${CMAKE_SOURCE_DIR})
  vizo_use_pch(window_bench qt)
endif()
