# The presets dialog, the record helpers it relies on, and "Next ..." in the
# main window.
vizo_gtest(typed_level_test SOURCES typed_level_test.cpp LIBS vizo_model)
vizo_gtest(grid_fields_test SOURCES grid_fields_test.cpp LIBS vizo_model)
if(NOT TARGET vizo_presets)
  return()
endif()
vizo_qtest(presets_dlg_test SOURCES presets_dlg_test.cpp LIBS vizo_presets)
# Against the virtual subwoofer on a pseudo-terminal as well.
if(TARGET vizo_sim)
  vizo_qtest(korrivan_dlg_presets_test SOURCES korrivan_dlg_presets_test.cpp LIBS vizo_app vizo_sim)
endif()
