# The program against a misbehaving unit, end to end: the window (and the
# command-line tool, once it exists) driven through the virtual subwoofer's
# faults.
if(TARGET vizo_app AND TARGET vizo_sim)
  vizo_qtest(korrivan_dlg_faults_test SOURCES korrivan_dlg_faults_test.cpp LIBS vizo_app vizo_sim)
endif()
if(TARGET korrivan_dlg_faults_test)
  # The longest test program: started first, so it overlaps the others.
  set_tests_properties(korrivan_dlg_faults_test PROPERTIES COST 1000)
endif()
if(TARGET vizo)
  vizo_gtest(vizo_faults_test SOURCES cli/vizo_faults_test.cpp LIBS vizo_cli)
  target_compile_definitions(vizo_faults_test PRIVATE VIZO_PATH="$<TARGET_FILE:vizo>")
  add_dependencies(vizo_faults_test vizo)
endif()
