// .cube and .3dl files of correction tables: exact text, channel order, the
// round trip, the import's rejections, the kro export/import commands, and
// real readers (OpenColorIO, ffmpeg) applying the exported files of every
// size against kro apply.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "interchange/kro_grid.h"
#include "interchange/kro_interchange.h"
#include "engine/kro_layout.h"
#include "engine/kro_lookup.h"
#include "kro_temp_dir.h"
#include "kro_tool_run.h"
#include "test_data.h"

namespace {

// A table whose every node holds codes of its own, spread over 0..4095.
std::unique_ptr<KroLutStruct> DistinctTable() {
    // The three channels advance by 1, 7 and 13 codes per node, so an exchange of channels or a
    // shift by one node changes the values: node 0 holds 0, 3, 4095 and node 1 holds 1, 10, 12.
    auto lut = std::make_unique<KroLutStruct>();
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        lut->node[i] = {i % 4096, (i * 7 + 3) % 4096, (i * 13 + 4095) % 4096};
    }
    return lut;
}

// A newline at the end adds no empty line, so the size is the number of lines written. Carriage
// returns are kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The code shown for an axis node: 256 per step, so node 15 is 3840, but node 16 would be 4096,
// one above the largest 12-bit code, and is shown as 4095.
int32_t AxisCode(int32_t k) {
    return k == 16 ? 4095 : 256 * k;
}

// With an empty title and comment the size line comes first, which the line numbers expected by
// the import tests count on.
std::string CubeTextOf(const KroLutStruct* lut) {
    return KROFormatCube(lut, "", "");
}

// The same as another tool writes it, in the default domain 0..1: no
// DOMAIN lines (line 1 LUT_3D_SIZE, data line j file line j + 2).
std::string PlainCubeTextOf(const KroLutStruct* lut) {
    // Cuts from DOMAIN_MIN through the newline of the DOMAIN_MAX line. This relies on the two
    // lines standing together, directly before the data; anything between them would go as well.
    std::string text = CubeTextOf(lut);
    const size_t domain = text.find("DOMAIN_MIN");
    const size_t data = text.find('\n', text.find("DOMAIN_MAX", domain)) + 1;
    return text.erase(domain, data - domain);
}

// One code is 1 / 4095 = 0.000244200, written 0.000244; the largest code must give exactly
// 1.000000, since the import rejects values above one.
TEST(KroInterchange, CodeTextIsSixDecimalsOfCodeOver4095) {
    static const struct {
        int32_t code;
        const char* text;
    } kCases[] = {{0, "0.000000"},    {1, "0.000244"},    {2, "0.000488"},
                  {255, "0.062271"},  {256, "0.062515"},  {2048, "0.500122"},
                  {4094, "0.999756"}, {4095, "1.000000"}};
    for (const auto& c : kCases) {
        EXPECT_EQ(KROCubeCodeText(c.code), c.text) << c.code;
    }
}

TEST(KroInterchange, EveryCodeSurvivesTheSixDecimals) {
    // Six decimals are off by at most 0.0000005, which is about 0.002 codes, far below the half
    // code at which rounding would reach a neighbour.
    for (int32_t code = 0; code <= 4095; ++code) {
        const double value = std::strtod(KROCubeCodeText(code).c_str(), nullptr);
        ASSERT_EQ(KROCubeValueToCode(value), code);
    }
    // Rounding to the nearest code: 0.000122 is 0.4996 codes, 0.000123 is 0.5037.
    EXPECT_EQ(KROCubeValueToCode(0.000122), 0);
    EXPECT_EQ(KROCubeValueToCode(0.000123), 1);
}

TEST(KroInterchange, CubeHeaderAndRedFastestOrder) {
    auto lut = DistinctTable();
    // The title holds quotes and the comment a newline, which would break the header if copied as
    // they are: the quotes must be dropped and each comment line must get its own "# ".
    const std::vector<std::string> lines =
        Lines(KROFormatCube(lut.get(), "panel \"7\"", "first\nsecond"));
    // Six header lines come first: two of comment, the title, the size and the two domain lines.
    ASSERT_EQ(lines.size(), 6u + 4913u);
    EXPECT_EQ(lines[0], "# first");
    EXPECT_EQ(lines[1], "# second");
    EXPECT_EQ(lines[2], "TITLE \"panel 7\"");
    EXPECT_EQ(lines[3], "LUT_3D_SIZE 17");
    // The domain of the device's lookup: node 16 at code 4096, read as 4096 / 4095.
    EXPECT_EQ(lines[4], "DOMAIN_MIN 0 0 0");
    EXPECT_EQ(lines[5], "DOMAIN_MAX 1.0002442002442002 1.0002442002442002 1.0002442002442002");
    // Compared exactly: the decimal text has to read back as the very double 4096 / 4095, or a
    // reader would place node 16 slightly off.
    EXPECT_EQ(std::strtod(kKroCubeDomainMaxText, nullptr), 4096.0 / 4095.0);
    // Data line j holds red index j % 17, green (j / 17) % 17, blue j / 289.
    static const struct {
        int32_t line;  // among the data lines
        int32_t node;
    } kOrder[] = {{0, 0}, {1, 289}, {16, 16 * 289}, {17, 17}, {289, 1}, {290, 290}, {4912, 4912}};
    for (const auto& o : kOrder) {
        const KroCodeStruct& e = lut->node[o.node];
        EXPECT_EQ(lines[6 + o.line], KROCubeCodeText(e.c0) + " " + KROCubeCodeText(e.c1) + " " +
                                         KROCubeCodeText(e.c2))
            << "data line " << o.line;
    }
}

TEST(KroInterchange, ThreeDlMeshAndTableOrder) {
    auto lut = DistinctTable();
    const std::vector<std::string> lines = Lines(KROFormat3dl(lut.get()));
    // One mesh line and 4913 entries.
    ASSERT_EQ(lines.size(), 4914u);
    EXPECT_EQ(lines[0], "0 256 512 768 1024 1280 1536 1792 2048 2304 2560 2816 3072 3328 3584 "
                        "3840 4095");
    // The entries follow in node order, blue fastest, unlike the .cube file; node n is at lines[1
    // + n] with no reordering. Nodes 1, 17 and 289 are one step along each axis.
    for (int32_t node : {0, 1, 17, 289, 4912}) {
        const KroCodeStruct& e = lut->node[node];
        EXPECT_EQ(lines[1 + node], std::to_string(e.c0) + " " + std::to_string(e.c1) + " " +
                                       std::to_string(e.c2));
    }
}

TEST(KroInterchange, RoundTripIsExact) {
    auto lut = DistinctTable();
    auto back = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    // The text carries the export's own domain, up to 4096 / 4095, so this also shows that the
    // import accepts that domain and leaves the codes unscaled.
    ASSERT_TRUE(KROParseCube(CubeTextOf(lut.get()), back.get(), &error)) << error.text;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        // ASSERT stops at the first node that differs; an error in the order would otherwise
        // report thousands.
        ASSERT_EQ(back->node[i].c0, lut->node[i].c0) << i;
        ASSERT_EQ(back->node[i].c1, lut->node[i].c1) << i;
        ASSERT_EQ(back->node[i].c2, lut->node[i].c2) << i;
    }
}

// The .3dl text of a grid of 17 whose entries are `entry(i)`, under the
// mesh line `mesh`.
template <typename Entry>
std::string ThreeDl(const std::string& mesh, Entry entry) {
    std::string text = mesh + "\n";
    // Entries are written in node order, so entry i is line i + 1 counted from 0, after the mesh.
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        const KroCodeStruct c = entry(i);
        text += std::to_string(c.c0) + " " + std::to_string(c.c1) + " " + std::to_string(c.c2) +
                "\n";
    }
    return text;
}

// The 17 input points of a mesh that ends at `top`, which is a power of two less one. For 1023 the
// step is 1024 / 16 = 64, giving 0, 64 and so on to 960, then 1023 in place of 1024.
std::string Mesh(int32_t top) {
    std::string mesh;
    for (int32_t k = 0; k < kKroAxisNodes; ++k) {
        const int32_t point = k == 16 ? top : k * ((top + 1) / 16);
        mesh += (k > 0 ? " " : "") + std::to_string(point);
    }
    return mesh;
}

// The output depth as the file states it: its mesh's when every entry
// fits in it (kro's own export of a table of codes all <= 1023 is 12 bits,
// not 10), else the fewest of 10..16 bits that holds the entries; a note
// where the entries leave room for doubt.
TEST(KroInterchange, ThreeDlOutputDepthIsWhatTheFileStates) {
    // Each generator reaches the top of its range, since the depth is judged by the largest entry:
    // 1023 here at i = 1023, 4095 in `full` and 255 in `byte` through a constant channel.
    const auto small = [](int32_t i) { return KroCodeStruct{i % 1024, (i * 7) % 1024, 1000}; };
    const auto full = [](int32_t i) { return KroCodeStruct{i % 4096, (i * 7) % 4096, 4095}; };
    const auto byte = [](int32_t i) { return KroCodeStruct{i % 256, 255, 0}; };
    struct Case {
        const char* name;
        std::string text;
        double scale;      // entry i's channel 0 read as its value x scale
        const char* note;  // the depth note's start; empty for none
    };
    // The cases pair the mesh's depth with the depth the entries need. A note is expected when the
    // entries would fit fewer bits than the mesh states, or need more; where the two agree the
    // note stays empty.
    const std::vector<Case> cases = {
        {"12-bit mesh, entries <= 1023", ThreeDl(Mesh(4095), small), 1.0,
         "output depth 12 bits taken from the input mesh (0 to 4095); the entries, up to 1023, "
         "would fit 10 bits too"},
        {"12-bit mesh, 12-bit entries", ThreeDl(Mesh(4095), full), 1.0, ""},
        {"10-bit mesh, entries <= 1023", ThreeDl(Mesh(1023), small), 4095.0 / 1023.0, ""},
        {"10-bit mesh, 12-bit entries", ThreeDl(Mesh(1023), full), 1.0,
         "output depth 12 bits taken: the file states none and its entries go up to 4095, above "
         "its input mesh's 10 bits (the fewest of 10, 12, 14 and 16 bits that holds them)"},
        {"8-bit mesh, 8-bit entries", ThreeDl(Mesh(255), byte), 4095.0 / 255.0, ""},
        {"16-bit mesh, entries <= 4095", ThreeDl(Mesh(65535), full), 4095.0 / 65535.0,
         "output depth 16 bits taken from the input mesh (0 to 65535); the entries, up to 4095, "
         "would fit 12 bits too"},
    };
    for (const Case& c : cases) {
        KroGridStruct grid;
        KroInputErrorStruct error;
        // Starts with text so that an empty note afterwards proves the parser cleared it and did
        // not merely leave it alone.
        std::string note = "unset";
        ASSERT_TRUE(KROParse3dlGrid(c.text, &grid, &error, &note)) << c.name << ": " << error.text;
        // This compares a prefix and would pass for any note when c.note is empty; the next check
        // closes that gap.
        EXPECT_EQ(note.rfind(c.note, 0), 0u) << c.name << ": " << note;
        EXPECT_EQ(note.empty(), *c.note == '\0') << c.name << ": " << note;
        const std::vector<std::string> lines = Lines(c.text);
        for (int32_t i : {0, 290, 1023, 4912}) {
            // atof stops at the first space, so this is channel 0 of entry i; the added 1 passes
            // over the mesh line.
            const double value = std::atof(lines[static_cast<size_t>(i) + 1].c_str());
            // The comparison is exact, so the expectation multiplies by 4095 first and then
            // divides by the depth's largest value, 4095 / scale, which is 1023 for 10 bits.
            // Multiplying by the scale directly could round the last bit differently.
            EXPECT_EQ(grid.entry[static_cast<size_t>(i)].c0, value * 4095.0 / (4095.0 / c.scale))
                << c.name << " entry " << i;
        }
        // Read again without a note to fill: the argument can be left out and does not change the
        // entries.
        KroGridStruct plain;
        ASSERT_TRUE(KROParse3dlGrid(c.text, &plain, &error));
        EXPECT_EQ(plain.entry[290].c0, grid.entry[290].c0) << c.name;
    }
}

// kro's own .3dl of any table comes back byte for byte: every code.
TEST(KroInterchange, ThreeDlOfAnyTableRoundTrips) {
    // The largest entries are 4095, 1023, 255 and 0. Judged by the entries alone the last three
    // would fit fewer than 12 bits and be scaled up; the mesh ending at 4095 has to keep them as
    // they are.
    const std::vector<std::pair<const char*, KroCodeStruct (*)(int32_t)>> tables = {
        {"distinct", [](int32_t i) { return KroCodeStruct{i % 4096, (i * 7 + 3) % 4096, (i * 13 + 4095) % 4096}; }},
        {"at most 1023", [](int32_t i) { return KroCodeStruct{i % 1024, (i * 7) % 1024, (i * 3) % 1000}; }},
        {"at most 255", [](int32_t i) { return KroCodeStruct{i % 256, (i * 5) % 200, 17}; }},
        {"black", [](int32_t) { return KroCodeStruct{0, 0, 0}; }},
    };
    for (const auto& t : tables) {
        auto lut = std::make_unique<KroLutStruct>();
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            lut->node[i] = t.second(i);
        }
        KroGridStruct grid;
        KroInputErrorStruct error;
        ASSERT_TRUE(KROParse3dlGrid(KROFormat3dl(lut.get()), &grid, &error)) << t.first;
        KroGridStruct nodes;
        // The grid already has 17 points per axis, so resampling to 17 must leave the nodes
        // unchanged before they are turned into codes.
        KROResampleGrid(grid, kKroAxisNodes, &nodes);
        const std::vector<KroCodeStruct> codes = KROGridCodes(nodes);
        int32_t differing = 0;
        for (int32_t i = 0; i < kKroNodeCount; ++i) {
            const KroCodeStruct& c = codes[static_cast<size_t>(i)];
            // The conditional applies to the whole chain of comparisons, so a node counts once
            // however many of its channels differ.
            differing += c.c0 != lut->node[i].c0 || c.c1 != lut->node[i].c1 ||
                                 c.c2 != lut->node[i].c2
                             ? 1
                             : 0;
        }
        EXPECT_EQ(differing, 0) << t.first;
    }
}

TEST(KroInterchange, ImportAcceptsWhatOtherWritersWrite) {
    auto lut = DistinctTable();
    std::string body = PlainCubeTextOf(lut.get());
    // The header below brings its own LUT_3D_SIZE line, placed after the domain.
    body = body.substr(body.find('\n') + 1);  // drop LUT_3D_SIZE
    std::string crlf;
    // Comments, a blank line, a title, the size after the domain, and the domain's numbers in
    // several spellings: 1, 1.0 and +1e0 all mean one.
    for (char ch : "# made elsewhere\n\nTITLE \"x\"\nDOMAIN_MIN 0.0 0 0\nDOMAIN_MAX 1 1.0 +1e0\n"
                   "LUT_3D_SIZE 17\n# data follows\n" + body) {
        // Each newline becomes a carriage return and a newline, in the header and the data alike.
        if (ch == '\n') {
            crlf += '\r';
        }
        if (ch != '\0') {
            crlf += ch;
        }
    }
    auto back = std::make_unique<KroLutStruct>();
    KroInputErrorStruct error;
    // The three bytes in front are the UTF-8 byte order mark, which some editors put at the start
    // of a text file.
    ASSERT_TRUE(KROParseCube("\xEF\xBB\xBF" + crlf, back.get(), &error))
        << error.line << ": " << error.text;
    // A node near the start and the last one: a line skipped or read twice would shift the last
    // entry.
    EXPECT_EQ(back->node[290].c0, lut->node[290].c0);
    EXPECT_EQ(back->node[4912].c2, lut->node[4912].c2);
}

TEST(KroInterchange, ImportRejectsWithTheLine) {
    auto lut = DistinctTable();
    const std::string good = PlainCubeTextOf(lut.get());
    // Line 1 is LUT_3D_SIZE; data line j is file line j + 2.
    auto replaceLine = [&good](int32_t line, const std::string& with) {
        // Takes a fresh copy of the good file and replaces one line, counted from 1 as in the
        // error messages, so a case contains no other fault.
        std::vector<std::string> lines = Lines(good);
        lines[static_cast<size_t>(line - 1)] = with;
        std::string text;
        for (const std::string& l : lines) {
            text += l + "\n";
        }
        return text;
    };
    // The search starts before the final newline and finds the one that ends the line before;
    // keeping that newline drops exactly the last entry.
    const std::string noLastLine = good.substr(0, good.rfind('\n', good.size() - 2) + 1);
    static const struct {
        const char* name;
        int32_t line;
        const char* message;
    } kCases[] = {
        {"size 33", 1, "only tables of size 17"},
        {"value above one", 100, "value 1.000001 outside 0 to 1"},
        {"negative value", 101, "value -0.000001 outside 0 to 1"},
        {"not a number", 102, "field 2: '0.5x' is not a number"},
        {"nan", 104, "field 3: 'nan' is not a number"},
        {"hexadecimal", 105, "field 1: '0x1p-1' is not a number"},
        {"a control character", 106, "field 1: '0.5\\x1B' is not a number"},
        {"two values", 103, "expected three values, found 2"},
        {"domain max", 1, "DOMAIN_MAX 2: only the domain 0 to 1"},
        {"domain max mixed", 1, "DOMAIN_MAX 1.0002442002442002: only the domain 0 to 1"},
        {"domain max near", 1, "DOMAIN_MAX 1.000244: only the domain 0 to 1"},
        {"domain min", 1, "DOMAIN_MIN 0.5: only the domain"},
        {"1D table", 1, "a 1D table"},
        {"keyword in data", 200, "'TITLE' after the table data"},
        {"short", 4913, "only 4912 of 4913 table entries"},
        {"long", 4915, "more than 4913 table entries"},
        {"no size", 1, "table data before the LUT_3D_SIZE line"},
    };
    // strtod would accept both nan and 0x1p-1, so the parser has to refuse them itself. The domain
    // cases show that 1.000244 is not taken for the exported 4096 / 4095, nor that value on one
    // axis alone.
    const std::string texts[] = {
        replaceLine(1, "LUT_3D_SIZE 33"),
        replaceLine(100, "0.5 1.000001 0.5"),
        replaceLine(101, "-0.000001 0.5 0.5"),
        replaceLine(102, "0.5 0.5x 0.5"),
        replaceLine(104, "0.5 0.5 nan"),
        replaceLine(105, "0x1p-1 0.5 0.5"),
        replaceLine(106, "0.5\x1B 0.5 0.5"),
        replaceLine(103, "0.5 0.5"),
        "DOMAIN_MAX 2 2 2\n" + good,
        "DOMAIN_MAX 1 1 1.0002442002442002\n" + good,
        "DOMAIN_MAX 1.000244 1.000244 1.000244\n" + good,
        "DOMAIN_MIN 0 0.5 0\n" + good,
        "LUT_1D_SIZE 17\n" + good,
        replaceLine(200, "TITLE \"late\""),
        noLastLine,
        good + "0 0 0\n",
        good.substr(good.find('\n') + 1),
    };
    // Runs over kCases and reads texts at the same index, so a case added to one needs its partner
    // in the other.
    for (size_t k = 0; k < sizeof kCases / sizeof kCases[0]; ++k) {
        auto back = std::make_unique<KroLutStruct>();
        KroInputErrorStruct error;
        EXPECT_FALSE(KROParseCube(texts[k], back.get(), &error)) << kCases[k].name;
        EXPECT_EQ(error.line, kCases[k].line) << kCases[k].name;
        EXPECT_NE(error.text.find(kCases[k].message), std::string::npos)
            << kCases[k].name << ": " << error.text;
    }
}

#if defined(KRO_TOOL_COMMAND)

class KroInterchangeTool : public KroToolTest {
protected:
    KroInterchangeTool() : KroToolTest("kro_interchange") {}

    // The table is read once more for each test. If it is incomplete, the ASSERT ends the set-up
    // with a fatal failure and the test's body does not run.
    void SetUp() override {
        lutPath_ = KROTestDataPath("cases/b_oled_typical/outputlut.csv");
        table_ = KROTestReadTableFile(lutPath_);
        ASSERT_EQ(table_.size(), 4913u);
    }

    // Node codes of a few nodes (4095 for node 16), and the triples a reader
    // gives back for their input colours (code / 4095), on the 0..4095
    // scale: within one code of the device's lookup at those codes (a .cube
    // file, whose domain puts node 16 at 4096), or of the nodes' own entries
    // (`atNodes`: a .3dl file, whose input mesh ends at 4095).
    void ExpectNodesWithinOneCode(const std::vector<int32_t>& nodes,
                                  const std::vector<double>& got, bool atNodes = false) {
        // Three values per node; a reader that gave fewer would otherwise be indexed past its end.
        ASSERT_EQ(got.size(), 3 * nodes.size());
        for (size_t k = 0; k < nodes.size(); ++k) {
            const int32_t n = nodes[k];
            KroCodeStruct e = table_[static_cast<size_t>(n)];
            if (!atNodes) {
                // The node number is split into its axis indices: 290 gives 1, 0, 1. On an axis at
                // node 16 the code is 4095, which lies (4095 - 3840) / 256 = 255 / 256 of the way
                // from node 15 to node 16, so the lookup still mixes in a little of node 15 and
                // can differ from the stored entry.
                KROLutTetrahedral(
                    KroCodeStruct{AxisCode(n / 289), AxisCode((n % 289) / 17), AxisCode(n % 17)},
                    table_.data(), &e);
            }
            const int32_t want[3] = {e.c0, e.c1, e.c2};
            for (int j = 0; j < 3; ++j) {
                // The reader's values are not rounded to codes, while the lookup's are.
                EXPECT_NEAR(got[3 * k + static_cast<size_t>(j)], want[j], 1.0)
                    << "node " << nodes[k] << " channel " << j;
            }
        }
    }

    std::string lutPath_;
    std::vector<KroCodeStruct> table_;
};

// Node 307 x 7 is the gray with index 7 on all axes and 4912 is white. The nodes given by three
// indices use different ones on each axis, so a file with two axes exchanged gives the wrong
// colours there.
const std::vector<int32_t> kProbeNodes = {290, 307 * 7, 4912, KRONodeIndex(4, 8, 12),
                                          KRONodeIndex(16, 0, 0), KRONodeIndex(3, 15, 1)};

// kro export then kro import of a table whose codes are all <= 1023: the
// same table file, byte for byte (it came back x 4 when the depth was
// taken from the entries).
TEST_F(KroInterchangeTool, ThreeDlOfADimTableComesBackByteForByte) {
    std::vector<KroCodeStruct> dim;
    for (int32_t i = 0; i < kKroNodeCount; ++i) {
        // No entry exceeds 1023, so the entries alone would suggest 10 bits.
        dim.push_back(KroCodeStruct{i % 1024, (i * 7) % 1024, (i * 3) % 1000});
    }
    const std::string path = dir_ + "/dim.csv";
    KROTestWriteFile(path, KROTestTableText(dim.data(), kKroNodeCount));
    ASSERT_EQ(Kro("export --format 3dl --lut " + path + " --out " + dir_ + "/dim.3dl"), 0);
    ASSERT_EQ(Kro("import --format 3dl --in " + dir_ + "/dim.3dl --out " + dir_ + "/back.csv"), 0);
    // Comparing files rather than codes also holds the import to the layout that KROTestTableText
    // writes.
    EXPECT_EQ(KROTestReadFile(dir_ + "/back.csv"), KROTestReadFile(path));
}

// kro import of a .3dl says which output depth it took and why, where the
// entries would fit another: on standard error, before the summary.
TEST_F(KroInterchangeTool, ThreeDlImportSaysTheDepthItTook) {
    // A 2 x 2 x 2 grid of mesh `mesh`, its entries the corners times `top`.
    auto grid = [](const std::string& mesh, int32_t top) {
        // The bits of i are the three axis indices, the highest for channel 0: entry 5 is binary
        // 101 and becomes top, 0, top. The last channel changes fastest, as the .3dl order
        // requires.
        std::string text = mesh + "\n";
        for (int32_t i = 0; i < 8; ++i) {
            text += std::to_string((i >> 2 & 1) * top) + " " + std::to_string((i >> 1 & 1) * top) +
                    " " + std::to_string((i & 1) * top) + "\n";
        }
        return text;
    };
    // The notes are written out in full here because the command's whole standard error is
    // compared with them.
    const struct {
        const char* name;
        std::string text;
        std::string note;
    } kCases[] = {
        {"entries above a 10-bit mesh", grid("0 1023", 4095),
         "output depth 12 bits taken: the file states none and its entries go up to 4095, above "
         "its input mesh's 10 bits (the fewest of 10, 12, 14 and 16 bits that holds them)"},
        {"dim entries on a 12-bit mesh", grid("0 4095", 1023),
         "output depth 12 bits taken from the input mesh (0 to 4095); the entries, up to 1023, "
         "would fit 10 bits too"},
        {"full entries on a 12-bit mesh", grid("0 4095", 4095), ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir_ + "/g.3dl";
        KROTestWriteFile(in, c.text);
        std::string out;
        std::string err;
        ASSERT_EQ(Kro("import --in " + in + " --out " + dir_ + "/g.csv", &out, &err), 0);
        // Without a doubt about the depth nothing at all may appear on standard error; with one, a
        // single line names the command and the file.
        EXPECT_EQ(err, c.note.empty() ? "" : "kro import: " + in + ": " + c.note + "\n");
        EXPECT_EQ(out.find("table written to "), 0u) << out;
    }
}

TEST_F(KroInterchangeTool, ExportImportRoundTripAndRefusal) {
    ASSERT_EQ(Kro("export --format cube --lut " + lutPath_ + " --out " + dir_ + "/t.cube"), 0);
    ASSERT_EQ(Kro("import --format cube --in " + dir_ + "/t.cube --out " + dir_ + "/t.csv"), 0);
    EXPECT_EQ(KROTestReadFile(dir_ + "/t.csv"), KROTestReadFile(lutPath_));

    // A bad file: one line on standard error naming file and line; the
    // existing output stays as it was.
    std::string cube = KROTestReadFile(dir_ + "/t.cube");
    // Replaces the 14 characters of "LUT_3D_SIZE 17" and leaves the data alone. 130 is one above
    // the largest size supported.
    cube.replace(cube.find("LUT_3D_SIZE 17"), 14, "LUT_3D_SIZE 130");
    KROTestWriteFile(dir_ + "/bad.cube", cube);
    std::string err;
    // The output named here is the good table imported above, so the comparison below can tell
    // whether the failed import touched it. Status 1 stands for a bad input file, 2 for bad
    // arguments, as in the calls that follow.
    EXPECT_EQ(Kro("import --format cube --in " + dir_ + "/bad.cube --out " + dir_ + "/t.csv",
                  nullptr, &err),
              1);
    EXPECT_EQ(err, "kro import: " + dir_ +
                       "/bad.cube: line 3: LUT_3D_SIZE 130: sizes 2 to 129 are supported\n");
    EXPECT_EQ(KROTestReadFile(dir_ + "/t.csv"), KROTestReadFile(lutPath_));
    EXPECT_EQ(Kro("export --format csp --lut " + lutPath_ + " --out " + dir_ + "/t.csp"), 2);
    // 1 and 130 lie just outside 2 to 129; the others are a leading zero, trailing text and
    // nothing. The quotes keep the empty size an argument of its own in the shell.
    for (const char* size : {"1", "130", "017", "33x", ""}) {
        EXPECT_EQ(Kro(std::string("export --format cube --size '") + size + "' --lut " + lutPath_ +
                      " --out " + dir_ + "/t.cube"),
                  2)
            << size;
    }
    EXPECT_EQ(Kro("export --format 3dl --size 33 --lut " + lutPath_ + " --out " + dir_ + "/t.3dl"), 2);
}

// Every size round trip: a cube of 33, 65 or 129 points holds the nodes at
// its even points, so it gives the table back exactly; the .3dl file too.
// The summary lines state the sizes and differences; size 17 given states
// the lookup's own rounding only.
TEST_F(KroInterchangeTool, EverySizeComesBackAndStatesItsDifference) {
    const std::string table = KROTestReadFile(lutPath_);
    // Size 17 samples the table at its own nodes, so its bound is half a code of rounding with a
    // small margin.
    static const struct {
        const char* size;
        double largestBelow;
    } kCases[] = {{"17", 0.51}, {"33", 1.0}, {"65", 1.0}, {"129", 1.0}};
    // The larger sizes have 2, 4 and 8 steps for each step of the table: (129 - 1) / 16 = 8. The
    // table's nodes are therefore among their points.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        const std::string file = dir_ + "/s" + c.size + ".cube";
        std::string out;
        ASSERT_EQ(Kro(std::string("export --format cube --size ") + c.size + " --lut " + lutPath_ +
                          " --out " + file,
                      &out),
                  0);
        const std::string head = std::string("cube of size ") + c.size + " written to " + file +
                                 ": largest difference from the table's lookup ";
        // The prefix is asserted first because the next line reads the number that starts right
        // after it.
        ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
        EXPECT_LT(std::atof(out.c_str() + head.size()), c.largestBelow) << out;
        // The newlines on both sides make this match a whole line, not the start of a longer size.
        EXPECT_NE(KROTestReadFile(file).find(std::string("\nLUT_3D_SIZE ") + c.size + "\n"),
                  std::string::npos);
        ASSERT_EQ(Kro("import --format cube --in " + file + " --out " + dir_ + "/back.csv", &out), 0);
        EXPECT_EQ(KROTestReadFile(dir_ + "/back.csv"), table);
    }
    // --size 17 writes what the default writes.
    ASSERT_EQ(Kro("export --format cube --lut " + lutPath_ + " --out " + dir_ + "/d.cube"), 0);
    // s17.cube was left by the loop above, so this comparison has to come after it.
    EXPECT_EQ(KROTestReadFile(dir_ + "/d.cube"), KROTestReadFile(dir_ + "/s17.cube"));
    std::string out;
    ASSERT_EQ(Kro("export --format 3dl --lut " + lutPath_ + " --out " + dir_ + "/t.3dl"), 0);
    ASSERT_EQ(Kro("import --format 3dl --in " + dir_ + "/t.3dl --out " + dir_ + "/back.csv", &out), 0);
    EXPECT_EQ(KROTestReadFile(dir_ + "/back.csv"), table);
    // The grid and the table are the same size, so the difference must be zero and not merely
    // small.
    EXPECT_EQ(out, "table written to " + dir_ +
                       "/back.csv from a 17 x 17 x 17 3dl grid: largest difference from the "
                       "file's entries 0.00 codes\n");
}

TEST_F(KroInterchangeTool, OpenColorIoAppliesTheExportedFiles) {
    if (!KROTestHaveProgram("ociochecklut")) {
        GTEST_SKIP() << "ociochecklut (opencolorio-tools) not installed";
    }
    // A size travels inside the format string and reaches the command line as a further option.
    for (const char* format : {"cube", "3dl", "cube --size 33", "cube --size 65"}) {
        // The name uses the length of the format string, giving t4.cube and t3.3dl, and the part
        // before the first space as its extension. Both sized cubes become t14.cube; that works
        // because each is exported and read within its own turn of the loop.
        const std::string file = dir_ + "/t" + std::to_string(std::string(format).size()) + "." +
                                 std::string(format).substr(0, std::string(format).find(' '));
        ASSERT_EQ(Kro(std::string("export --format ") + format + " --lut " + lutPath_ +
                      " --out " + file),
                  0);
        std::vector<double> got;
        for (int32_t node : kProbeNodes) {
            char input[96];
            // The input is code / 4095 for both formats; the .cube file's domain, not this value,
            // accounts for node 16 lying at 4096.
            std::snprintf(input, sizeof input, "%.9f %.9f %.9f",
                          AxisCode(node / 289) / 4095.0, AxisCode((node % 289) / 17) / 4095.0,
                          AxisCode(node % 17) / 4095.0);
            std::string out;
            ASSERT_EQ(KROTestRunCommand(dir_, "ociochecklut " + file + " " + input, &out, nullptr),
                      0);
            std::istringstream values(out);
            for (int j = 0; j < 3; ++j) {
                // When the output ends before three numbers, the -1 stays and becomes -4095, far
                // outside the tolerance.
                double v = -1.0;
                values >> v;
                got.push_back(v * 4095.0);
            }
        }
        SCOPED_TRACE(format);
        // The .3dl mesh ends at 4095, so its values are held to the stored entries; those of the
        // cubes are held to the lookup.
        ExpectNodesWithinOneCode(kProbeNodes, got, std::string(format) == "3dl");
    }
}

TEST_F(KroInterchangeTool, FfmpegLut3dAppliesTheExportedCube) {
    if (!KROTestHaveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    ASSERT_EQ(Kro("export --format cube --lut " + lutPath_ + " --out " + dir_ + "/t.cube"), 0);
    // One 16-bit RGB pixel per probe node, its input colour code / 4095.
    std::string pixels;
    for (int32_t node : kProbeNodes) {
        for (int32_t code : {AxisCode(node / 289), AxisCode((node % 289) / 17), AxisCode(node % 17)}) {
            // Code 256 becomes 4097 and code 4095 becomes 65535, so the whole 16-bit range is
            // used.
            const long v = std::lround(code / 4095.0 * 65535.0);
            // The low byte goes first, as the little-endian pixel format rgb48le given to ffmpeg
            // expects; a pixel takes 6 bytes.
            pixels += static_cast<char>(v & 0xff);
            pixels += static_cast<char>(v >> 8);
        }
    }
    KROTestWriteFile(dir_ + "/in.raw", pixels);
    const std::string size = std::to_string(kProbeNodes.size()) + "x1";
    // The filter is told to interpolate tetrahedrally because the expected values come from
    // KROLutTetrahedral; another method would give other colours between the nodes.
    ASSERT_EQ(KROTestRunCommand(dir_,
                                "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb48le -s " +
                                    size + " -i " + dir_ + "/in.raw -vf lut3d=file=" + dir_ +
                                    "/t.cube:interp=tetrahedral -f rawvideo -pix_fmt rgb48le " +
                                    dir_ + "/out.raw",
                                nullptr, nullptr),
              0);
    const std::string raw = KROTestReadFile(dir_ + "/out.raw");
    // The same format and frame size go in and out, so a different length means that ffmpeg did
    // not deliver the whole frame.
    ASSERT_EQ(raw.size(), pixels.size());
    std::vector<double> got;
    for (size_t k = 0; k + 1 < raw.size(); k += 2) {
        // char may be signed: without the cast through unsigned char a byte of 0x80 or more would
        // turn negative and spoil the combined value.
        const unsigned v = static_cast<unsigned char>(raw[k]) |
                           (static_cast<unsigned>(static_cast<unsigned char>(raw[k + 1])) << 8);
        got.push_back(v / 65535.0 * 4095.0);
    }
    ExpectNodesWithinOneCode(kProbeNodes, got);
}

// Probe triples for the comparisons with kro apply: every 4th node's codes
// on each axis and a fixed pseudo-random spread of codes.
std::vector<KroCodeStruct> ProbeTriples() {
    std::vector<KroCodeStruct> triples;
    // Indices 0, 4, 8, 12 and 16 on each axis give 5 x 5 x 5 = 125 triples; the spread below
    // brings the total to 625.
    for (int32_t a = 0; a < 17; a += 4) {
        for (int32_t b = 0; b < 17; b += 4) {
            for (int32_t c = 0; c < 17; c += 4) {
                triples.push_back({AxisCode(a), AxisCode(b), AxisCode(c)});
            }
        }
    }
    uint32_t state = 12345u;
    auto next = [&state]() {
        // Unsigned arithmetic wraps without undefined behaviour, and the fixed start gives the
        // same codes in each run, so a failure can be repeated.
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, so they are shifted out before
        // the code is taken.
        return static_cast<int32_t>((state >> 8) % 4096u);
    };
    for (int32_t k = 0; k < 500; ++k) {
        const int32_t c0 = next();
        const int32_t c1 = next();
        triples.push_back({c0, c1, next()});
    }
    return triples;
}

// ffmpeg's lut3d (tetrahedral) applies exported cubes of several sizes
// within 1.5 codes of kro apply: each input code q as the 16-bit pixel
// q x 65535 / 4095 rounded (the file's domain puts node 16 at 4096), the
// output pixel back on the 0..4095 scale. The coarse size 9 is resampled
// between the nodes and is held to its stated difference plus 1.5.
TEST_F(KroInterchangeTool, FfmpegAppliesEverySizeWithinStatedCodesOfApply) {
    if (!KROTestHaveProgram("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    const std::vector<KroCodeStruct> probes = ProbeTriples();
    KROTestWriteFile(dir_ + "/probes.csv", KROTestTableText(probes.data(),
                                                            static_cast<int32_t>(probes.size())));
    // The probes go through kro apply once; its result does not depend on a cube's size and serves
    // as the reference for all of them.
    ASSERT_EQ(Kro("apply --lut " + lutPath_ + " --in " + dir_ + "/probes.csv --out " + dir_ +
                  "/applied.csv"),
              0);
    const std::vector<KroCodeStruct> applied = KROTestReadTableFile(dir_ + "/applied.csv");
    ASSERT_EQ(applied.size(), probes.size());
    std::string pixels;
    for (const KroCodeStruct& t : probes) {
        for (int32_t j = 0; j < 3; ++j) {
            // Same scaling and byte order as in the probe-node test, one pixel per triple in the
            // order of the probes file, so pixel k belongs to applied[k].
            const long v = std::lround(KROCodeAt(t, j) / 4095.0 * 65535.0);
            pixels += static_cast<char>(v & 0xff);
            pixels += static_cast<char>(v >> 8);
        }
    }
    KROTestWriteFile(dir_ + "/in.raw", pixels);
    for (const char* size : {"9", "17", "33", "65"}) {
        SCOPED_TRACE(size);
        const std::string file = dir_ + "/f" + size + ".cube";
        std::string out;
        ASSERT_EQ(Kro(std::string("export --format cube --size ") + size + " --lut " + lutPath_ +
                          " --out " + file,
                      &out),
                  0);
        // Takes the number after the last "lookup ", which is 7 characters long; searching from
        // the end keeps a path that contains the word from being matched.
        const double stated = std::atof(out.c_str() + out.rfind("lookup ") + 7);
        const double allowed = stated + 1.5;
        // Keeps the stated difference itself in check, since a large one would let the comparison
        // below pass with anything: below 1 code for sizes 17, 33 and 65, and below 198.5 for the
        // coarse size 9.
        EXPECT_LT(allowed, std::string(size) == "9" ? 200.0 : 2.5) << out;
        ASSERT_EQ(KROTestRunCommand(dir_,
                                    "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb48le -s " +
                                        std::to_string(probes.size()) + "x1 -i " + dir_ +
                                        "/in.raw -vf lut3d=file=" + file +
                                        ":interp=tetrahedral -f rawvideo -pix_fmt rgb48le " + dir_ +
                                        "/out.raw",
                                    nullptr, nullptr),
                  0);
        const std::string raw = KROTestReadFile(dir_ + "/out.raw");
        ASSERT_EQ(raw.size(), pixels.size());
        double largest = 0.0;
        for (size_t k = 0; k < probes.size(); ++k) {
            for (int32_t j = 0; j < 3; ++j) {
                // Six bytes per pixel and two per channel: probe 2, channel 1 starts at byte 14.
                const size_t at = 6 * k + 2 * static_cast<size_t>(j);
                const unsigned v = static_cast<unsigned char>(raw[at]) |
                                   (static_cast<unsigned>(static_cast<unsigned char>(raw[at + 1])) << 8);
                // ffmpeg's value is compared without rounding, while kro apply's is a whole code.
                const double d = std::fabs(v / 65535.0 * 4095.0 - KROCodeAt(applied[k], j));
                largest = d > largest ? d : largest;
            }
        }
        // One check on the largest difference reports a bad size once instead of up to 1875 times.
        EXPECT_LE(largest, allowed);
    }
}

#endif  // KRO_TOOL_COMMAND

}  // namespace
