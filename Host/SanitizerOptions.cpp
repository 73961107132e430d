// Leak-checker defaults for the executables that load and unload the module
// library (activity-host and the tests); compiled in only under
// AddressSanitizer. The library keeps its random generator's state per
// thread; once the library has been unloaded, LeakSanitizer's walk over the
// thread's dynamic TLS blocks reads the unloaded block's stale entry and
// crashes at exit. Leak checking itself stays on; only the scan of
// thread-local storage is left out.
#if defined(__SANITIZE_ADDRESS__)

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "use_tls=0:print_suppressions=0";
}

// Debian's cpp-httplib (the console's server) is built with OpenSSL, whose
// one-time initialisation at load keeps an allocation for the life of the
// process; it is not ours and not a leak that grows.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libcrypto.so\n";
}

#endif
