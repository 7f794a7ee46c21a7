# vizo as a whole program against the line: its settings write from start
# to exit, against the floor of what the line and the write sequence take.
if(TARGET vizo AND TARGET vizo_sim)
  vizo_bench(vizo_write_bench SOURCES vizo_write_bench.cpp LIBS vizo_sim)
  target_include_directories(vizo_write_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(vizo_write_bench PRIVATE VIZO_PATH="$<TARGET_FILE:vizo>")
  add_dependencies(vizo_write_bench vizo)
endif()
