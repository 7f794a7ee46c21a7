# The window and its graphs on screens scaled 1x, 1.5x and 2x.
if(NOT TARGET vizo_app)
  return()
endif()
vizo_qtest(graphs_scaling_test SOURCES graphs_scaling_test.cpp LIBS vizo_app)
foreach(scale 1.5 2)
  add_test(NAME graphs_scaling_test_${scale}x COMMAND graphs_scaling_test)
  set_tests_properties(graphs_scaling_test_${scale}x PROPERTIES
    TIMEOUT 300 LABELS gui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=*.debug=false;QT_SCALE_FACTOR=${scale};VIZO_EXPECT_SCALE=${scale}")
endforeach()
