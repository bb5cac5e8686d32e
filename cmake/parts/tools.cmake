# Command-line tools (tools/): programs for people working on the system, built into
# build/*/tools/ and gathered in the target vantor_tools (bench.sh builds it).
if(NOT VANTOR_TOOLS OR VANTOR_FUZZ OR VANTOR_TSAN)
    return()
endif()
add_custom_target(vantor_tools)

# The landmark dump programs share their command line, footage reading and JSON output.
add_library(vantor_landmarks_dump STATIC ${CMAKE_SOURCE_DIR}/tools/landmarks_dump/landmarks_dump.cpp)
target_include_directories(vantor_landmarks_dump PUBLIC ${CMAKE_SOURCE_DIR}/tools/landmarks_dump)
target_link_libraries(vantor_landmarks_dump PUBLIC vantor_lib)

foreach(tool hand_landmarks_dump pose_landmarks_dump ir_run preview_picture)
    if(tool MATCHES "_landmarks_dump$")
        add_executable(${tool} ${CMAKE_SOURCE_DIR}/tools/landmarks_dump/${tool}.cpp)
        target_link_libraries(${tool} PRIVATE vantor_landmarks_dump)
    else()
        add_executable(${tool} ${CMAKE_SOURCE_DIR}/tools/${tool}.cpp)
        target_link_libraries(${tool} PRIVATE vantor_lib)
    endif()
    set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    add_dependencies(vantor_tools ${tool})
endforeach()
if(TARGET make_pose_samples)
    add_dependencies(vantor_tools make_pose_samples)
endif()
