// Program entry of the game. The main window is not built yet: until it is,
// the program answers --help and --version and says honestly that there is
// nothing to play.
#include <cstdio>
#include <cstring>

#include "app/types.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velor-jigsaw %s (%s)\n", VELOR_VERSION, VELOR_RELEASE_DATE);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: velor-jigsaw [--help] [--version]\n\n%s, a jigsaw-puzzle game.\n",
                        PRODUCT_TITLE);
            return 0;
        }
    }
    std::printf("%s %s: the engines are built and tested, but the main window is not "
                "part of this version yet, so there is nothing to play.\n",
                PRODUCT_TITLE, VELOR_VERSION);
    return 0;
}
