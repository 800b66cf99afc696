/* A floor of bench/startup.sh: load the libraries a one-page print loads (the platform library and the driver
   libraries named on the command line, in the order a print loads them) and exit, running nothing of theirs but
   the loader's own work and their static initialisers. The print's start-up above this is its own work. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!dlopen(argv[i], RTLD_LAZY | RTLD_LOCAL)) {
      fprintf(stderr, "startup_floor_load: %s\n", dlerror());
      return 1;
    }
  }
  return 0;
}
