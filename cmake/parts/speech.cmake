# Speech: PortAudio for the microphone; the recogniser library is loaded at run time (dlopen)
# from the package cache that scripts/setup.sh fills (found beside the data folder or above the
# program, see vosk_library.hpp), so a missing one is a clear error, not a link failure.
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
target_link_libraries(vantor_lib PUBLIC PkgConfig::PORTAUDIO ${CMAKE_DL_LIBS})
