# libFuzzer targets for everything that reads outside input. Each target is
# two tests: every seed and every input that once failed, run once
# (<name>_inputs), and a bounded run that looks for new failures
# (<name>_run, VIZO_FUZZ_SECONDS long). A failing input is written to
# build-*/fuzz-artifacts/; keep it in tests/fuzz/regressions/<name>/.
if(NOT VIZO_FUZZ)
  return()
endif()

# vizo_fuzz(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
function(vizo_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})

  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  set(regressions ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${name})
  set(inputs ${seeds})
  if(EXISTS ${regressions})
    list(APPEND inputs ${regressions})
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus/${name})
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
  file(MAKE_DIRECTORY ${work} ${artifacts})

  add_test(NAME ${name}_inputs COMMAND ${name} -runs=0 ${inputs})
  # New inputs go to the build tree's corpus; the source tree stays as it is.
  add_test(NAME ${name}_run COMMAND ${name}
    -max_total_time=${VIZO_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix=${artifacts}/${name}- ${work} ${seeds})
  set_tests_properties(${name}_inputs ${name}_run PROPERTIES LABELS fuzz TIMEOUT 300 ENVIRONMENT "${ARG_ENV}")
endfunction()

vizo_fuzz(block_codec_fuzz SOURCES fuzz/block_codec_fuzz.cpp LIBS vizo_link)
vizo_fuzz(link_reply_fuzz SOURCES fuzz/link_reply_fuzz.cpp LIBS vizo_link)
vizo_fuzz(preset_file_fuzz SOURCES fuzz/preset_file_fuzz.cpp LIBS vizo_model)
if(TARGET vizo_sim)
  vizo_fuzz(sim_command_line_fuzz SOURCES fuzz/sim_command_line_fuzz.cpp LIBS vizo_sim)
endif()
if(TARGET vizo_app)
  vizo_fuzz(start_options_fuzz SOURCES fuzz/start_options_fuzz.cpp LIBS vizo_app)
endif()
if(TARGET vizo_cli)
  vizo_fuzz(filter_text_fuzz SOURCES fuzz/filter_text_fuzz.cpp LIBS vizo_cli)
  vizo_fuzz(vizo_command_line_fuzz SOURCES fuzz/vizo_command_line_fuzz.cpp LIBS vizo_cli)
endif()
