# Head module: dlib's face detector and 68-point shape predictor, from Debian's libdlib-dev.
# No DLIB_* macro is defined here: the headers must match the configuration Debian built the
# library with, or the link fails.
pkg_check_modules(DLIB REQUIRED IMPORTED_TARGET dlib-1)
target_link_libraries(vantor_lib PUBLIC PkgConfig::DLIB)

# The one file that includes dlib: its templates are slow to compile and very slow to run
# unoptimised or instrumented (about 2 s per face at -O0). It is optimised in every tree and
# left out of the sanitizers, which also keeps it away from the instrumented precompiled header
# and from any unity build; the system's own logic stays in the other, instrumented files.
set(VANTOR_DLIB_SOURCE ${CMAKE_SOURCE_DIR}/src/head_module/dlib_face_landmarker.cpp)
set_source_files_properties(${VANTOR_DLIB_SOURCE} PROPERTIES
    SKIP_PRECOMPILE_HEADERS ON
    SKIP_UNITY_BUILD_INCLUSION ON
    COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Release>>:-O2>")
if(VANTOR_SANITIZE OR VANTOR_TSAN)
    set_property(SOURCE ${VANTOR_DLIB_SOURCE} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=all)
endif()
