# Neural-network runtime: the TensorFlow Lite schema subset compiled with flatc, and XNNPACK.

find_program(FLATC_EXECUTABLE flatc REQUIRED)
find_path(FLATBUFFERS_INCLUDE_DIR flatbuffers/flatbuffers.h REQUIRED)
find_path(XNNPACK_INCLUDE_DIR xnnpack.h REQUIRED)
find_library(XNNPACK_LIBRARY XNNPACK REQUIRED)
find_library(PTHREADPOOL_LIBRARY pthreadpool REQUIRED)

set(VANTOR_TFLITE_SCHEMA ${CMAKE_SOURCE_DIR}/src/inference/tflite_schema.fbs)
set(VANTOR_TFLITE_HEADER ${VANTOR_GENERATED_DIR}/tflite_schema_generated.h)
add_custom_command(
    OUTPUT ${VANTOR_TFLITE_HEADER}
    COMMAND ${FLATC_EXECUTABLE} --cpp -o ${VANTOR_GENERATED_DIR}
            ${VANTOR_TFLITE_SCHEMA}
    DEPENDS ${VANTOR_TFLITE_SCHEMA}
    COMMENT "Generating the TensorFlow Lite schema reader"
    VERBATIM)
add_custom_target(vantor_tflite_schema DEPENDS ${VANTOR_TFLITE_HEADER})
add_dependencies(vantor_lib vantor_tflite_schema)

target_include_directories(vantor_lib SYSTEM PRIVATE ${FLATBUFFERS_INCLUDE_DIR} ${XNNPACK_INCLUDE_DIR})
target_link_libraries(vantor_lib PUBLIC ${XNNPACK_LIBRARY} ${PTHREADPOOL_LIBRARY})

# OpenVINO IR networks: the XML graph is read with pugixml.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
target_link_libraries(vantor_lib PUBLIC PkgConfig::PUGIXML)
