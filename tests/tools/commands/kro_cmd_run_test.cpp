// The commands' check of their files: every output against every input and
// every output before it, by name and by the file itself (a link), the
// first one refused named with the file it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "commands/kro_cmd_run.h"
#include "kro_temp_dir.h"
#include "test_data.h"

namespace {

struct KroFilesCaseStruct {
    const char* name;
    std::vector<KroCliInputStruct> inputs;
    std::vector<KroCliInputStruct> outputs;
    std::string message;  // empty: the files are accepted
};

TEST(KroCmdRun, EveryOutputIsCheckedAgainstEveryOtherFile) {
    const KroTempDir tmp("kro_cmd_run");
    const std::string lut = tmp.File("lut.csv");
    const std::string chart = tmp.File("chart.ti3");
    const std::string page = tmp.File("page.html");
    KROTestWriteFile(lut, "0,0,0\n");
    KROTestWriteFile(chart, "CTI3\n");
    KROTestWriteFile(page, "<html>\n");
    const std::string toLut = tmp.File("to_lut.csv");
    const std::string toPage = tmp.File("to_page.html");
    ASSERT_EQ(symlink(lut.c_str(), toLut.c_str()), 0);
    ASSERT_EQ(symlink(page.c_str(), toPage.c_str()), 0);
    const std::string json = tmp.File("s.json");
    const std::string nothing = "; nothing written";
    const KroFilesCaseStruct cases[] = {
        {"distinct files", {{"lut", lut}, {"measured", chart}},
         {{"out", page}, {"json", json}, {"csv", tmp.File("s.csv")}}, ""},
        {"an input not given", {{"lut", lut}, {"refined-from", ""}}, {{"out", page}}, ""},
        {"an output over an input", {{"lut", lut}, {"measured", chart}}, {{"out", chart}},
         "--out " + chart + " is the same file as --measured " + chart + nothing},
        {"an output through a link to an input", {{"lut", lut}}, {{"out", toLut}},
         "--out " + toLut + " is the same file as --lut " + lut + nothing},
        {"two outputs of one name, neither there yet", {{"lut", lut}},
         {{"out", page}, {"json", json}, {"csv", json}},
         "--csv " + json + " is the same file as --json " + json + nothing},
        {"two outputs of one file by two names", {{"lut", lut}},
         {{"out", page}, {"json", toPage}},
         "--json " + toPage + " is the same file as --out " + page + nothing},
        {"standard output twice", {}, {{"json", "-"}, {"csv", "-"}},
         "--csv - is the same file as --json -" + nothing},
        {"one device twice is no clash with an input", {{"lut", "/dev/null"}},
         {{"out", "/dev/null"}}, ""},
        // The inputs first: the first output that clashes is named with
        // the input it is, before any earlier output.
        {"an input before an earlier output", {{"lut", lut}},
         {{"out", lut}, {"json", lut}},
         "--out " + lut + " is the same file as --lut " + lut + nothing},
    };
    for (const KroFilesCaseStruct& c : cases) {
        std::string message = "unchanged";
        const bool accepted = KROCheckCommandFiles(c.inputs, c.outputs, &message);
        EXPECT_EQ(accepted, c.message.empty()) << c.name;
        EXPECT_EQ(message, c.message.empty() ? "unchanged" : c.message) << c.name;
    }
}

}  // namespace
