vizo_gtest(plot_math_test
  SOURCES eq_filter_bank_test.cpp response_grid_test.cpp plot_mapping_test.cpp
  LIBS vizo_plot_math)

vizo_qtest(plot_graph_test SOURCES graph_test.cpp LIBS vizo_plot)
vizo_qtest(plot_filter_test SOURCES plot_filter_test.cpp LIBS vizo_plot)

vizo_gtest(eq_fit_test SOURCES eq_fit_test.cpp LIBS vizo_eq_fit vizo_link)
