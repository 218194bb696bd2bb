// Entry of the kro command-line tool.
#include "kro_cli.h"

int main(int argc, char** argv) {
    return KROCliMain(argc, argv);
}
