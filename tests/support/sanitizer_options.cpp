// The address sanitizer's defaults for the test programs of the sanitizer
// build: their own undefined behaviour traps (see cmake/HelpManual.cmake), and
// the sanitizer reports the trap with the faulty line's stack instead of
// leaving a bare "Illegal instruction".
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options() {
    return "handle_sigill=1";
}
