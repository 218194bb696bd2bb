// The one writer of results: a record's JSON and CSV in the tool's layout,
// each form writing only its fields, flat records in their place.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "inputs/kro_input_error.h"
#include "ops/kro_record.h"

namespace {

KroRecordStruct KROTestFigures(double mean, int32_t maxNode) {
    KroRecordStruct r;
    r.Integer("count", 3).Number("mean", mean);
    r.Number("p95", 0.5).Only(kKroFormDict);
    r.Integer("max_node", maxNode).Only(kKroFormFiles);
    return r;
}

TEST(KroRecord, JsonLayoutOfEveryKind) {
    KroRecordStruct inner;
    inner.Text("k", "v\"\\\n").Bool("b", true).Null("n");
    KroRecordStruct row1;
    row1.Integer("patch", 1).Number("x", 0.1);
    KroRecordStruct row2;
    row2.Integer("patch", 2).Number("x", std::nan(""));
    KroRecordStruct r;
    r.Integer("one", 1)
        .Number("third", 1.0 / 3.0)
        .Number("inf", INFINITY)
        .Record("inner", inner)
        .List("rows", {row1, row2})
        .List("pairs", {row1})
        .OneLine()
        .List("none", {});
    EXPECT_EQ(KRORecordJson(r),
              "{\n"
              "  \"one\": 1,\n"
              "  \"third\": 0.33333333333333331,\n"
              "  \"inf\": null,\n"
              "  \"inner\": {\"k\": \"v\\\"\\\\\\u000a\", \"b\": true, \"n\": null},\n"
              "  \"rows\": [\n"
              "    {\"patch\": 1, \"x\": 0.10000000000000001},\n"
              "    {\"patch\": 2, \"x\": null}\n"
              "  ],\n"
              "  \"pairs\": [{\"patch\": 1, \"x\": 0.10000000000000001}],\n"
              "  \"none\": []\n"
              "}\n");
}

TEST(KroRecord, FormsAndFlatRecords) {
    KroRecordStruct r;
    r.Integer("readings", 7)
        .Record("before", KROTestFigures(0.25, 12))
        .Flat()
        .Record("after", KROTestFigures(std::nan(""), -1))
        .Flat()
        .Number("white_Y", 100.0)
        .DictName("white_y")
        .Text("line", "a line")
        .Only(kKroFormJson | kKroFormDict)
        .Integer("ignored", 0)
        .Only(kKroFormDict);
    // The files: flat, dict-only fields left out, the line in the JSON alone.
    EXPECT_EQ(KRORecordJson(r),
              "{\n  \"readings\": 7,\n  \"before_count\": 3,\n  \"before_mean\": 0.25,\n"
              "  \"before_max_node\": 12,\n  \"after_count\": 3,\n  \"after_mean\": null,\n"
              "  \"after_max_node\": -1,\n  \"white_Y\": 100,\n  \"line\": \"a line\"\n}\n");
    EXPECT_EQ(KRORecordCsv({r}),
              "readings,before_count,before_mean,before_max_node,after_count,after_mean,"
              "after_max_node,white_Y\n7,3,0.25,12,3,,-1,100\n");
    // A flat record inside a record on one line is flat there too.
    KroRecordStruct outer;
    outer.Record("summary", r);
    EXPECT_EQ(KRORecordJson(outer),
              "{\n  \"summary\": {\"readings\": 7, \"before_count\": 3, \"before_mean\": 0.25, "
              "\"before_max_node\": 12, \"after_count\": 3, \"after_mean\": null, "
              "\"after_max_node\": -1, \"white_Y\": 100, \"line\": \"a line\"}\n}\n");
    // The dict's marks stay on the fields for the dict's converter.
    ASSERT_EQ(r.fields.size(), 6u);
    EXPECT_TRUE(r.fields[1].flat);
    EXPECT_EQ(r.fields[3].dictName, "white_y");
    EXPECT_EQ(r.fields[5].forms, kKroFormDict);
    EXPECT_EQ(r.fields[1].value.fields[2].forms, kKroFormDict);  // p95
}

TEST(KroRecord, CsvOfRows) {
    std::vector<KroRecordStruct> rows(2);
    rows[0].Integer("patch", 1).Bool("flag", true).Text("name", "a").Number("v", -0.0);
    rows[1].Integer("patch", 2).Bool("flag", false).Text("name", "b").Number("v", NAN);
    EXPECT_EQ(KRORecordCsv(rows), "patch,flag,name,v\n1,1,a,-0\n2,0,b,\n");
    EXPECT_EQ(KRORecordCsv({}), "");
}

// Hostile texts as a JSON string: valid UTF-8 whatever the bytes (U+FFFD,
// "\xEF\xBF\xBD", for each maximal ill-formed part, as a strict decoder
// replaces them), '"', '\' and control bytes escaped; valid text kept.
TEST(KroRecord, JsonStringsAreValidUtf8) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string text;
        std::string json;
    } kCases[] = {
        {"plain", "a b", "\"a b\""},
        {"quote and backslash", "\"\\", "\"\\\"\\\\\""},
        {"control bytes", std::string("a\x01\tb\x1f", 5), "\"a\\u0001\\u0009b\\u001f\""},
        {"a NUL", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"DEL and U+2028 kept", "\x7F\xE2\x80\xA8", "\"\x7F\xE2\x80\xA8\""},
        {"four bytes kept", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"a stray byte", "a\xFF" "b", "\"a" + r + "b\""},
        {"an overlong slash", "\xC0\xAF", "\"" + r + r + "\""},
        {"an overlong of three", "\xE0\x80\xAF", "\"" + r + r + r + "\""},
        {"cut at the end", "\xE2\x82", "\"" + r + "\""},
        {"cut before a letter", "\xE2\x82x", "\"" + r + "x\""},
        {"CESU-8 surrogates", "\xED\xA0\x80\xED\xB0\x80", "\"" + r + r + r + r + r + r + "\""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},
        {"five bytes", "\xF8\x88\x80\x80\x80", "\"" + r + r + r + r + r + "\""},
        {"cut before a sequence", "\xF1\x80\x80\xE2\x82\xAC", "\"" + r + "\xE2\x82\xAC\""},
        {"a stray continuation", "\x80", "\"" + r + "\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KROJsonString(c.text), c.json);
        // The text made valid once is kept as it is.
        EXPECT_EQ(KROValidUtf8(KROValidUtf8(c.text)), KROValidUtf8(c.text));
    }
}

}  // namespace
