// Built into every test program: leaks that outside libraries keep on purpose
// until the process ends are not ours to report. Leaks in our code still are.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfbclient.so\n"
         "leak:libEngine12.so\n"
         "leak:libtommath.so\n"
         "leak:libicuuc.so\n"
         "leak:libicui18n.so\n"
         "leak:libQt6\n"
         "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libxml2.so\n"
         "leak:libcrypto.so\n"
         "leak:libssl.so\n"
         "leak:libcurl.so\n"
         "leak:libcups.so\n"
         "leak:libpq.so\n";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
