// For the ThreadSanitizer build of the tests that draw text: Pango initialises
// fontconfig on a thread of its own while GTK already uses it on the main
// thread. fontconfig is not instrumented, so its own synchronisation (atomics)
// is invisible and every first menu or tooltip reports a race inside it.
extern "C" const char* __tsan_default_suppressions() { return "race:libfontconfig.so\n"; }
