// Entry of the kro tool.
#include "cli/kro_cli.h"

int main(int argc, char** argv) {
    // Every command prints to standard output; a write there that failed
    // (a full disk, a closed pipe) fails the run.
    return KROCliFinishStandardOutput(KROCliMain(argc, argv));
}
