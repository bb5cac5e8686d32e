# Body: the figure library that poses a parametric 3-D figure and writes the default pose
# samples (used by make_pose_samples and by the body tests, never by the program itself).
if(VANTOR_FUZZ)
    return()
endif()
add_library(vantor_pose_figure STATIC
    ${CMAKE_SOURCE_DIR}/tools/pose_samples/figure.cpp
    ${CMAKE_SOURCE_DIR}/tools/pose_samples/samples.cpp)
target_include_directories(vantor_pose_figure PUBLIC ${CMAKE_SOURCE_DIR}/tools/pose_samples)
target_link_libraries(vantor_pose_figure PUBLIC vantor_lib)

add_executable(make_pose_samples ${CMAKE_SOURCE_DIR}/tools/pose_samples/make_pose_samples.cpp)
set_target_properties(make_pose_samples PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(make_pose_samples PRIVATE vantor_pose_figure)

list(APPEND VANTOR_TEST_EXTRA_LIBS_body_module vantor_pose_figure)
list(APPEND VANTOR_BENCH_EXTRA_LIBS_bench_body_position vantor_pose_figure)
