// Built into orvane only in the sanitizer build: the leaks that LeakSanitizer
// is to pass over because they belong to system libraries, not to us. libdbus
// keeps a connection buffer for the life of the process; Qt reaches it on a
// real X display (the smoke tests under Xvfb).
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
