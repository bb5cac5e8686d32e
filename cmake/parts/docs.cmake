# The program that takes the README's picture of the preview window (scripts/preview_picture.sh);
# built only when that script asks for it.
if(NOT VANTOR_FUZZ)
    add_executable(preview_picture EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/preview_picture.cpp)
    set_target_properties(preview_picture PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                          ${CMAKE_BINARY_DIR}/bench)
    target_link_libraries(preview_picture PRIVATE vantor_lib)
endif()
