# -DPELSO_SANITIZE=ON: AddressSanitizer and UndefinedBehaviorSanitizer in
# every target, each report fatal, for the native unit suites in a build
# folder of their own (scripts/test uses build-asan/). The GUI sessions stay
# in the plain build: WebKit and GTK are not built with the sanitizers.
option(PELSO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (the native unit suites only)" OFF)
if(PELSO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # Built for its checks, not its speed: -O1 and line tables compile in about
  # half the time of -O2 with full debug info, and reports keep file and line.
  add_compile_options(-O1 -g1)
  # With the sanitizers' checks inlined g++ 12 sees uninitialized reads in
  # libstdc++'s own headers (std::regex) that are not there; the plain build
  # keeps the warning.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
  add_link_options(-fsanitize=address,undefined)
endif()
