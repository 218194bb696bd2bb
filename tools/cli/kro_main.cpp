// Entry of the kro command-line tool.
#include "cli/kro_cli.h"

int main(int argc, char** argv) {
    return KROCliMain(argc, argv);
}
