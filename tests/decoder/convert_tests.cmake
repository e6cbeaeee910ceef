vexa_test(convert_test SOURCES convert_model.cpp copy_pixels_test.cpp convert_rows_test.cpp
          changed_rects_test.cpp LIBS vexa_convert vexa_alloc)
vexa_test(convert_util_test SOURCES convert_model.cpp convert_util_test.cpp
          LIBS vexa_convert_util vexa_alloc)
