# Pose tracking: the landmark dump program, built beside the benchmarks.
if(VANTOR_BENCH AND NOT VANTOR_FUZZ AND NOT VANTOR_TSAN)
    add_executable(pose_landmarks_dump ${CMAKE_SOURCE_DIR}/bench/pose_landmarks_dump.cpp)
    set_target_properties(pose_landmarks_dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                          ${CMAKE_BINARY_DIR}/bench)
    target_link_libraries(pose_landmarks_dump PRIVATE vantor_lib)
endif()
