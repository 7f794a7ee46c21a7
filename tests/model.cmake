vizo_gtest(device_settings_test SOURCES device_settings_test.cpp LIBS vizo_model)
vizo_gtest(value_tables_test SOURCES value_tables_test.cpp LIBS vizo_model)
vizo_gtest(preset_file_test SOURCES preset_file_test.cpp LIBS vizo_model)
target_compile_definitions(preset_file_test PRIVATE VIZO_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden")
