// kro example-data: the virtual panel's measurement set and the ideal
// target display's golden set, as the files a generation reads.
#include <cstdio>
#include <string>

#include "cli/kro_command.h"
#include "cli/kro_commands.h"
#include "cli/kro_output.h"
#include "inputs/kro_input_error.h"
#include "io/kro_csv.h"
#include "ops/kro_op_example_data.h"

// Builds two xyY data sets in memory and writes them as copydata.csv and goldendata.csv into the
// directory named by --out-dir. The spec describes the command line and KROCmdExampleData does the
// work: it computes both sets first, then compares the two paths, then writes. The measurement set
// goes out before the golden set, and the first failure ends the command with its message.
const KroCommandSpecStruct kKroExampleDataSpec = {
    "example-data",
    "Writes DIR/copydata.csv, the 104 patches measured off the virtual panel\n"
    "(a wide-gamut panel with non-power-law tone curves, a black level and\n"
    "slight channel interaction), and DIR/goldendata.csv, the 4913 nodes shown\n"
    "on an ideal target display (sRGB primaries, gamma 2.2, white at\n"
    "0.299, 0.315). Values have 17 significant digits and read back exactly.",
    {
        {"out-dir", "DIR", "directory the two files are written to", true},
    }};

int KROCmdExampleData(const KroArgsStruct& args) {
    KroExampleDataResultStruct example;
    KROOpExampleData(&example);
    const std::string dir = args.Get("out-dir");
    const std::string measurePath = dir + "/copydata.csv";
    const std::string goldenPath = dir + "/goldendata.csv";
    // Two names for one file (a link) would leave only the second set.
    if (KROCliSameFile(measurePath, goldenPath)) {
        return KROCliFail("example-data", measurePath + " is the same file as " + goldenPath +
                                              "; nothing written");
    }
    KroFileErrorStruct error;
    // The row counts are the fixed layout sizes, 104 patches and 4913 nodes. A failure here
    // returns before the golden file is opened.
    if (!KROWriteXyyFile(measurePath.c_str(), example.measure->patch, kKroPatchCount, &error)) {
        return KROCliFail("example-data", KROFileErrorText(measurePath, error));
    }
    // By now copydata.csv is complete, and it stays in place if this second write fails.
    if (!KROWriteXyyFile(goldenPath.c_str(), example.golden->node, kKroNodeCount, &error)) {
        return KROCliFail("example-data", KROFileErrorText(goldenPath, error));
    }
    std::printf("measurement set written to %s\ngolden set written to %s\n",
                KROEscapedText(measurePath).c_str(), KROEscapedText(goldenPath).c_str());
    return kKroExitOk;
}
