// Entry of the kro tool.
#include "cli/kro_cli.h"
#include "cli/kro_output.h"

int main(int argc, char** argv) {
    // Every command prints to standard output; here, once, it is finished,
    // and a write there that failed (a full disk, a closed pipe) fails the
    // run.
    return KROCliFinishStandardOutput(KROCliMain(argc, argv));
}
