vizo_gtest(device_settings_test SOURCES device_settings_test.cpp LIBS vizo_model)
vizo_gtest(value_tables_test SOURCES value_tables_test.cpp LIBS vizo_model)
