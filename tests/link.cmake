add_library(vizo_pty_peer STATIC pty_peer.cpp)
target_include_directories(vizo_pty_peer PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vizo_pty_peer PUBLIC Threads::Threads)

vizo_gtest(port_names_test SOURCES port_names_test.cpp LIBS vizo_link)
vizo_gtest(serial_port_test SOURCES serial_port_test.cpp LIBS vizo_link vizo_pty_peer)
vizo_gtest(device_protocol_test SOURCES device_protocol_test.cpp LIBS vizo_link vizo_pty_peer)
vizo_gtest(proc_thread_test SOURCES proc_thread_test.cpp LIBS vizo_link vizo_pty_peer)
