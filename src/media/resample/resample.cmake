# The image resampler: plans, the reference and the blocked apply.
add_library(vexa_resample STATIC
  ${CMAKE_CURRENT_LIST_DIR}/resample_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resample_plain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resample_fast.cpp)
target_link_libraries(vexa_resample PUBLIC vexa_platform)
vexa_deliver(qelutil LIBS vexa_resample)
