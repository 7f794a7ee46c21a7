# The preset file reader and writer on a whole file.
vizo_bench(preset_file_bench SOURCES preset_file_bench.cpp LIBS vizo_model)
