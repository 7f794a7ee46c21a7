# The main window and the application's start options.
if(NOT TARGET vizo_app)
  return()
endif()
vizo_qtest(test_start_options SOURCES test_start_options.cpp LIBS vizo_app)
vizo_qtest(test_korrivan_dlg SOURCES test_korrivan_dlg.cpp LIBS vizo_app)
# Against the virtual subwoofer on a pseudo-terminal.
if(TARGET vizo_sim)
  vizo_qtest(test_korrivan_dlg_device SOURCES test_korrivan_dlg_device.cpp LIBS vizo_app vizo_sim)
  vizo_qtest(test_korrivan_dlg_reconnect SOURCES test_korrivan_dlg_reconnect.cpp LIBS vizo_app vizo_sim)
endif()
