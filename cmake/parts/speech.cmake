# Speech: PortAudio for the microphone; the recogniser library is loaded at run time (dlopen)
# from the package cache that scripts/setup.sh fills, so a missing one is a clear error, not a
# link failure.
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
target_link_libraries(vantor_lib PUBLIC PkgConfig::PORTAUDIO ${CMAKE_DL_LIBS})
target_compile_definitions(vantor_lib PRIVATE
    VANTOR_VOSK_LIBRARY="${CMAKE_SOURCE_DIR}/.cache/npm/vosk/package/lib/linux-x86_64/libvosk.so")
