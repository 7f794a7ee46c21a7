# The dialog layer and the window's resources.
vizo_qtest(test_resources SOURCES test_resources.cpp LIBS vizo_platform)
vizo_qtest(test_up_down SOURCES test_up_down.cpp LIBS vizo_platform)
vizo_qtest(test_data_exchange SOURCES test_data_exchange.cpp LIBS vizo_platform)
vizo_qtest(test_message_target SOURCES test_message_target.cpp LIBS vizo_platform)
