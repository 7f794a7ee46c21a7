# The main window and the application's start options.
if(NOT TARGET vizo_app)
  return()
endif()
vizo_qtest(start_options_test SOURCES start_options_test.cpp LIBS vizo_app)
if(TARGET start_options_test)
  # Runs the program itself for the options that must work without a screen.
  add_dependencies(start_options_test vizo-setup)
  target_compile_definitions(start_options_test PRIVATE VIZO_SETUP_PATH="$<TARGET_FILE:vizo-setup>")
endif()
vizo_qtest(korrivan_app_test SOURCES korrivan_app_test.cpp LIBS vizo_app)
vizo_qtest(korrivan_dlg_test SOURCES korrivan_dlg_test.cpp LIBS vizo_app)
# Against the virtual subwoofer on a pseudo-terminal.
if(TARGET vizo_sim)
  vizo_qtest(korrivan_dlg_device_test SOURCES korrivan_dlg_device_test.cpp LIBS vizo_app vizo_sim)
  vizo_qtest(korrivan_dlg_reconnect_test SOURCES korrivan_dlg_reconnect_test.cpp LIBS vizo_app vizo_sim)
  vizo_qtest(korrivan_dlg_files_test SOURCES korrivan_dlg_files_test.cpp LIBS vizo_app vizo_sim)
endif()
vizo_qtest(korrivan_dlg_port_access_test SOURCES korrivan_dlg_port_access_test.cpp LIBS vizo_app vizo_pty_peer)
