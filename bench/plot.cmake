vizo_bench(plot_bench SOURCES plot_bench.cpp LIBS vizo_plot_math)
if(VIZO_WITH_QT)
  vizo_bench(plot_repaint_bench SOURCES plot_repaint_bench.cpp LIBS vizo_plot)
endif()
