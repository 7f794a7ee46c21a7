# The dialog layer and the window's resources.
vizo_qtest(resources_test SOURCES resources_test.cpp LIBS vizo_platform)
vizo_qtest(up_down_test SOURCES up_down_test.cpp LIBS vizo_platform)
vizo_qtest(data_exchange_test SOURCES data_exchange_test.cpp LIBS vizo_platform)
vizo_qtest(qt_message_target_test SOURCES qt_message_target_test.cpp LIBS vizo_platform)
