// Writes the built-in icon library that the map engine embeds as a resource.
// Usage: make-icon-library OUTPUT
#include "townbuilder/pict_lib.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icon-library OUTPUT\n");
        return 2;
    }
    try {
        townbuilder::writePictLib(QString::fromLocal8Bit(argv[1]), townbuilder::defaultIconLibrary());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-icon-library: %s\n", e.what());
        return 1;
    }
    return 0;
}
