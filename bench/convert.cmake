vexa_bench(convert SOURCES convert_bench.cpp LIBS vexa_convert vexa_alloc)
