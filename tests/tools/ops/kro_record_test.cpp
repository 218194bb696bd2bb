// The one writer of results: a record's JSON and CSV in the tool's layout,
// each form writing only its fields, flat records in their place.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

}  // namespace
