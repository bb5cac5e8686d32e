# Head module: dlib's face detector and 68-point shape predictor, from Debian's libdlib-dev.
# No DLIB_* macro is defined here: the headers must match the configuration Debian built the
# library with, or the link fails.
#
# Debian's dlib-1.pc names the libraries dlib's headers call into (BLAS, LAPACK, the image codecs,
# sqlite) by their full paths in "Libs", which pkg-config hands on as other linker flags; CMake
# puts flags before the objects on the link line, where a linker with --as-needed (Debian's GCC
# default) drops each library before anything needs it. Those paths are libraries, and are
# linked as libraries: after the objects that use them.
pkg_check_modules(DLIB REQUIRED dlib-1)
set(VANTOR_DLIB_LIBRARIES ${DLIB_LINK_LIBRARIES})
foreach(flag IN LISTS DLIB_LDFLAGS_OTHER)
    if(IS_ABSOLUTE "${flag}" AND EXISTS "${flag}")
        list(APPEND VANTOR_DLIB_LIBRARIES "${flag}")
    else()
        target_link_options(vantor_lib PUBLIC "${flag}")
    endif()
endforeach()
target_include_directories(vantor_lib SYSTEM PUBLIC ${DLIB_INCLUDE_DIRS})
target_compile_options(vantor_lib PUBLIC ${DLIB_CFLAGS_OTHER})
target_link_libraries(vantor_lib PUBLIC ${VANTOR_DLIB_LIBRARIES})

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
