# kro.simulate, kro.verify, kro.refine and kro.golden_set against the kro
# tool's simulate, verify, refine and golden.
import json

import numpy as np
import pytest

import kro
from conftest import GOLDEN_FILE, MEASURE_FILE, read_codes, read_triples, write_lines

PANELS = ["example", "interacting", "low-gamma"]


def table_file(tmp_path, table, name="table.csv"):
    path = tmp_path / name
    kro.write_table(path, table)
    return path


def read_once(codes, xyz):
    """A chart's rows at their first reading: the verification chart without
    its repeats of white, which kro verify fits a drift to and averages
    while kro.verify takes every row as given."""
    _, first = np.unique(codes, axis=0, return_index=True)
    keep = np.sort(first)
    return codes[keep], xyz[keep]


def chart_csv(path, codes, xyy):
    """A measured chart as CSV with a header row, xyY at 17 digits (read exactly)."""
    rows = np.concatenate([np.asarray(codes, dtype=np.float64), xyy], axis=1)
    path.write_text("r,g,b,x,y,Y\n" + "".join(
        "%d,%d,%d,%.17g,%.17g,%.17g\n" % tuple(r) for r in rows))
    return path


@pytest.mark.parametrize("panel", PANELS)
def test_simulate_gives_the_tools_colours(run_kro, tmp_path, example_table, panel):
    out = tmp_path / "shown.csv"
    run = run_kro("simulate", "--panel", panel, "--lut", table_file(tmp_path, example_table),
                  "--out", out)
    assert run.status == 0, run.stderr
    xyz = kro.simulate(example_table, panel=panel)
    assert xyz.shape == (4913, 3) and xyz.dtype == np.float64
    assert np.array_equal(kro.xyz_to_xyy(xyz), read_triples(out))


# The charts' distinct patches (the refinement chart repeats some of its nodes).
@pytest.mark.parametrize("chart,distinct", [("measure", 104), ("verify", 101), ("refine", 137)])
def test_simulate_charts(example_table, chart, distinct):
    codes, xyz = kro.simulate(panel="example", chart=chart)
    count = len(codes)
    assert len(np.unique(codes, axis=0)) == distinct and count >= distinct
    assert codes.shape == (count, 3) and codes.dtype == np.uint16 and xyz.shape == (count, 3)
    through_codes, through = kro.simulate(example_table, panel="example", chart=chart)
    assert np.array_equal(codes, through_codes)
    # Uncorrected, a node's codes are shown as they are; through the table
    # as the node's entry, other codes through the lookup.
    nodes = kro.node_codes()
    index = {tuple(c): i for i, c in enumerate(nodes.tolist())}
    for row, c in enumerate(codes.tolist()):
        shown = example_table[index[tuple(c)]] if tuple(c) in index else \
            kro.apply(example_table, c)
        single = kro.simulate(np.tile(shown, (4913, 1)), panel="example")[0]
        assert np.array_equal(through[row], single)
    if chart == "measure":
        assert np.array_equal(kro.xyz_to_xyy(xyz), kro.read_measurement(MEASURE_FILE))


def test_simulate_refuses(example_table):
    with pytest.raises(ValueError, match="^panel: 'oled' is no built-in panel \\(example, "
                                         "interacting, low-gamma, drive-chroma, tone-bump, "
                                         "knee, power-limit, crosstalk, wide-gamut, "
                                         "narrow-gamut, ideal\\)"):
        kro.simulate(example_table, panel="oled")
    with pytest.raises(ValueError, match="^chart: 'grid' is no chart"):
        kro.simulate(example_table, chart="grid")
    with pytest.raises(ValueError, match="^table: "):
        kro.simulate()


def tool_verify_line(run_kro, tmp_path, measured_file, *criteria):
    run = run_kro("verify", "--golden", GOLDEN_FILE, "--measured", measured_file,
                  "--out", tmp_path / "report.html", *criteria)
    assert run.status in (0, 3), run.stderr
    return run.status, run.stdout.strip()


@pytest.mark.parametrize("case", ["generated", "uncorrected", "criteria", "low-gamma"])
def test_verify_nodes_is_kro_verify(run_kro, tmp_path, golden, example_table, case):
    table = kro.identity_table() if case == "uncorrected" else example_table
    panel = "low-gamma" if case == "low-gamma" else "example"
    criteria = ["--criteria", "0.1,1.6,0.31"] if case == "criteria" else []
    shown = tmp_path / "shown.csv"
    run = run_kro("simulate", "--panel", panel, "--lut", table_file(tmp_path, table), "--out", shown)
    assert run.status == 0
    status, line = tool_verify_line(run_kro, tmp_path, shown, *criteria)
    delta, summary = kro.verify(golden, kro.simulate(table, panel=panel),
                                criteria=(0.1, 1.6, 0.31) if criteria else None)
    assert summary["line"] == line
    assert summary["passed"] == (status == 0)
    assert delta.shape == (4913,) and summary["count"] == 4913
    assert summary["max"] == delta.max() and summary["max_node"] == int(np.argmax(delta))
    assert summary["max_patch"] == int(np.argmax(delta)) + 1
    assert summary["form"] == "nodes" and summary["verdict_level"] in (0, 1, 2)
    assert summary["white"] == delta[4912]
    assert summary["gray_mean"] == delta[kro.gray_nodes()].sum() / 17


SECTIONS = ("form", "scale", "criteria", "black_white", "gray_balance", "gamut", "metric")


@pytest.mark.parametrize("form", ["nodes", "chart"])
@pytest.mark.parametrize("criteria", [None, (0.5, 2.0, 0.5)])
def test_verify_summary_is_kro_verify_json(run_kro, tmp_path, golden, example_table, form,
                                           criteria):
    """kro.verify's summary is the record kro verify --json writes, field for field."""
    if form == "nodes":
        shown = tmp_path / "shown.csv"
        run = run_kro("simulate", "--panel", "example", "--lut",
                      table_file(tmp_path, example_table), "--out", shown)
        assert run.status == 0
        codes, xyz = None, kro.simulate(example_table)
    else:
        codes, xyz = read_once(*kro.simulate(example_table, chart="verify"))
        shown = chart_csv(tmp_path / "chart.csv", codes, kro.xyz_to_xyy(xyz))
    extra = ["--criteria", ",".join(map(str, criteria))] if criteria else []
    data_file = tmp_path / "verify.json"
    run = run_kro("verify", "--golden", GOLDEN_FILE, "--measured", shown,
                  "--out", tmp_path / "report.html", "--json", data_file, *extra)
    assert run.status in (0, 3), run.stderr
    tool = json.loads(data_file.read_text())
    delta, summary = kro.verify(golden, xyz, codes=codes, criteria=criteria, details=True)
    assert set(summary) == set(tool["summary"]) | set(SECTIONS) | {"white_xyY", "passed",
                                                                   "patches"}
    for key, value in tool["summary"].items():
        assert summary[key] == value, key
    for section in SECTIONS:
        assert summary[section] == tool[section], section
    assert summary["white_xyY"] == tool["white"]
    assert summary["passed"] == (run.status == 0)
    assert len(summary["patches"]) == len(tool["patches"])
    for ours, theirs in zip(summary["patches"], tool["patches"]):
        assert list(ours) == list(theirs) and ours == theirs
    assert [p["dE2000"] for p in tool["patches"]] == delta.tolist()
    assert "patches" not in kro.verify(golden, xyz, codes=codes, criteria=criteria)[1]


def test_verify_chart_is_kro_verify(run_kro, tmp_path, golden, example_table):
    codes, xyz = read_once(*kro.simulate(example_table, chart="verify"))
    # A patch between nodes too: its target interpolates the golden set.
    codes = np.concatenate([codes, [[1000, 2000, 3000]]])
    xyz = np.concatenate([xyz, kro.simulate(np.tile(kro.apply(example_table, [1000, 2000, 3000]),
                                                    (4913, 1)))[:1]])
    measured = chart_csv(tmp_path / "chart.csv", codes, kro.xyz_to_xyy(xyz))
    for criteria in (None, (0.15, 1.0, 0.5)):
        extra = ["--criteria", ",".join(map(str, criteria))] if criteria else []
        _, line = tool_verify_line(run_kro, tmp_path, measured, *extra)
        delta, summary = kro.verify(golden, xyz, codes=codes, criteria=criteria)
        assert summary["line"] == line
        assert delta.shape == (102,) and summary["count"] == 102


def test_verify_refuses(run_kro, tmp_path, golden, example_table):
    xyz = kro.simulate(example_table)
    bad = xyz.copy()
    bad[7, 1] = np.nan
    with pytest.raises(ValueError, match="^measured_xyz: node 7: x, y and Y must be finite"):
        kro.verify(golden, bad)
    with pytest.raises(ValueError, match=r"^measured_xyz: shape \(4913, 3\) expected"):
        kro.verify(golden, xyz[:100])
    codes, chart = kro.simulate(example_table, chart="verify")
    with pytest.raises(ValueError, match=r"^codes: shape \(100, 3\) expected"):
        kro.verify(golden, chart[:100], codes=codes)
    with pytest.raises(ValueError, match="^criteria: the limits must not be negative"):
        kro.verify(golden, xyz, criteria=(1, -3, 1))
    with pytest.raises(ValueError, match=r"^criteria: 3 numbers \(mean, max, white\) expected, "
                                         r"not shape \(2,\)"):
        kro.verify(golden, xyz, criteria=(1, 3))
    with pytest.raises(TypeError, match="^criteria: 3 numbers"):
        kro.verify(golden, xyz, criteria="1,3,1")
    # A chart without white: the tool's message, naming the argument.
    no_white = np.flatnonzero((codes != 4095).any(axis=1))
    measured = chart_csv(tmp_path / "chart.csv", codes[no_white],
                         kro.xyz_to_xyy(chart[no_white]))
    run = run_kro("verify", "--golden", GOLDEN_FILE, "--measured", measured,
                  "--out", tmp_path / "r.html")
    with pytest.raises(ValueError) as caught:
        kro.verify(golden, chart[no_white], codes=codes[no_white])
    assert str(caught.value) == run.message("verify").replace(str(measured), "measured_xyz")


def tool_refine(run_kro, tmp_path, table, measured, *options):
    """kro refine's run and its refined table."""
    out = tmp_path / "refined.csv"
    run = run_kro("refine", "--golden", GOLDEN_FILE, "--measure", MEASURE_FILE,
                  "--lut", table_file(tmp_path, table), "--measured", measured, "--out", out,
                  *options)
    assert run.status == 0, run.stderr
    return run, read_codes(out)


@pytest.mark.filterwarnings("ignore:generate. the golden white:RuntimeWarning")
@pytest.mark.parametrize("options", [{}, {"deviation": (0.3 / 100, 0.01)},
                                     {"target_white": (0.3127, 0.329)},
                                     {"target_white": "d50"}])
def test_refine_is_kro_refine(run_kro, tmp_path, golden, measure, options):
    white = options.get("target_white", kro.DEFAULT_TARGET_WHITE)
    table, _ = kro.generate(golden, measure, target_white=white)
    codes, xyz = kro.simulate(table, chart="refine", noise=(0.001, 0.003))
    # One patch that is no node: ignored by both.
    codes = np.concatenate([codes, [[100, 100, 100]]])
    xyz = np.concatenate([xyz, xyz[:1]])
    xyy = kro.xyz_to_xyy(xyz)
    extra = []
    if "deviation" in options:
        extra += ["--reading-deviation", "0.3,0.01"]
    if "target_white" in options:
        extra += ["--target-white", white if isinstance(white, str) else "%r,%r" % white]
    run, tool_table = tool_refine(run_kro, tmp_path, table,
                                  chart_csv(tmp_path / "chart.csv", codes, xyy), *extra)
    # The tool takes the chart's xyY to XYZ by the engine's conversion.
    refined, summary = kro.refine(golden, measure, table, codes, kro.xyy_to_xyz(xyy), **options)
    assert refined.dtype == np.uint16 and np.array_equal(refined, tool_table)
    assert summary["line"] == run.stdout.splitlines()[-1]
    assert summary["ignored"] == 1 and "1 patches" in run.stdout
    assert summary["moved_nodes"] == int((refined != table).any(axis=1).sum())
    assert summary["deviation"]["source"] == ("given" if "deviation" in options else
                                              summary["deviation"]["source"])
    assert summary["refined"]["count"] == 4913 and summary["before"]["count"] == 137


def test_refine_summary_is_kro_refine_json_and_csv(run_kro, tmp_path, golden, measure,
                                                   example_table):
    """kro.refine's summary is the record kro refine --json and --csv write, field for field:
    the files flat (before_count, deviation_relative), the dict nested."""
    codes, xyz = kro.simulate(example_table, chart="refine", noise=(0.001, 0.003))
    xyy = kro.xyz_to_xyy(xyz)
    data, table_csv = tmp_path / "refine.json", tmp_path / "refine.csv"
    tool_refine(run_kro, tmp_path, example_table, chart_csv(tmp_path / "chart.csv", codes, xyy),
                "--json", data, "--csv", table_csv)
    _, summary = kro.refine(golden, measure, example_table, codes, kro.xyy_to_xyz(xyy))
    tool = json.loads(data.read_text())["summary"]
    header, row = table_csv.read_text().splitlines()
    assert header.split(",") == [k for k in tool if k != "line"]

    def ours(name):
        for group in ("deviation", "before", "after", "given", "refined"):
            if name.startswith(group + "_"):
                return summary[group][name[len(group) + 1:]]
        return summary[name.replace("_Y_", "_y_")]

    for key, value in tool.items():
        assert ours(key) == value, key
    def csv_cell(value):
        """The CSV's form of a value: 17 digits, empty for none, a text as it is."""
        if value is None:
            return ""
        return "%.17g" % value if isinstance(value, float) else str(value)

    for key, cell in zip(header.split(","), row.split(",")):
        assert cell == csv_cell(ours(key)), key
    assert set(summary) - {"line", "ignored"} == {
        k.split("_")[0] if k.split("_")[0] in ("deviation", "before", "after", "given",
                                               "refined") else k.replace("_Y_", "_y_")
        for k in header.split(",")}


def test_refine_second_pass_with_the_earlier_chart(run_kro, tmp_path, golden, measure,
                                                   example_table):
    noise = (0.001, 0.003)
    codes0, xyz0 = kro.simulate(example_table, chart="refine", noise=noise, seed=1)
    xyz0 = kro.xyy_to_xyz(kro.xyz_to_xyy(xyz0))
    first, _ = kro.refine(golden, measure, example_table, codes0, xyz0)
    codes1, xyz1 = kro.simulate(first, chart="refine", noise=noise, seed=2)
    xyz1 = kro.xyy_to_xyz(kro.xyz_to_xyy(xyz1))
    second, summary = kro.refine(golden, measure, first, codes1, xyz1,
                                 earlier=[(example_table, codes0, xyz0)])
    assert summary["earlier_charts"] == 1
    chart0 = chart_csv(tmp_path / "chart0.csv", codes0, kro.xyz_to_xyy(xyz0))
    chart1 = chart_csv(tmp_path / "chart1.csv", codes1, kro.xyz_to_xyy(xyz1))
    run, tool_table = tool_refine(run_kro, tmp_path, first, chart1, "--earlier-measured", chart0,
                                  "--earlier-lut", table_file(tmp_path, example_table, "t0.csv"))
    assert np.array_equal(second, tool_table)
    assert summary["line"] == run.stdout.splitlines()[-1]


def test_simulated_instrument_reads_as_the_tools(run_kro, tmp_path, example_table):
    out = tmp_path / "chart.ti3"
    run = run_kro("simulate", "--chart", "verify", "--panel", "example",
                  "--lut", table_file(tmp_path, example_table), "--noise", "0.3,0.01",
                  "--seed", "7", "--out", out)
    assert run.status == 0, run.stderr
    codes, xyz = kro.simulate(example_table, chart="verify", noise=(0.003, 0.01), seed=7)
    exact = kro.simulate(example_table, chart="verify")[1]
    assert not np.array_equal(xyz, exact)
    assert np.array_equal(xyz, kro.simulate(example_table, chart="verify", noise=(0.003, 0.01),
                                            seed=7)[1])
    lines = out.read_text().splitlines()
    rows = lines[lines.index("BEGIN_DATA") + 1:lines.index("END_DATA")]
    values = np.array([[float(v) for v in row.split()[1:]] for row in rows])
    white = xyz[np.flatnonzero((codes == 4095).all(axis=1))[0], 1]
    assert np.array_equal(np.round(values[:, :3] * 4095 / 100), codes)
    assert np.allclose(values[:, 3:], xyz * 100 / white, rtol=0, atol=1e-6)
    with pytest.raises(ValueError, match="^noise: the instrument reads charts"):
        kro.simulate(example_table, noise=(0.001, 0.003))
    with pytest.raises(ValueError, match="^noise: "):
        kro.simulate(example_table, chart="verify", noise=(1.5, 0))
    with pytest.raises(ValueError, match="^seed: "):
        kro.simulate(example_table, chart="verify", noise=(0.001, 0), seed=-1)


def test_refine_refuses(run_kro, tmp_path, golden, measure, example_table):
    codes, xyz = kro.simulate(example_table, chart="refine")
    with pytest.raises(TypeError, match="^refine: unknown option 'noise'"):
        kro.refine(golden, measure, example_table, codes, xyz, noise=0.1)
    # The deviation's range: relative 1e-5 .. 0.2, floor 0 .. 10 cd/m2.
    for deviation in [(0, 0), (1e-300, 1e-300), (0.001, 1e300), (1e-320, 0), (0.21, 0.01),
                      (0.001, 10.5), (float("nan"), 0.01), (0.001, -0.01)]:
        with pytest.raises(ValueError, match=r"^deviation: \(relative, floor\) with relative "
                                             r"1e-05 \.\. 0\.2 \(0\.001 \.\. 20 percent\), "
                                             r"floor 0 \.\. 10 cd/m2$"):
            kro.refine(golden, measure, example_table, codes, xyz, deviation=deviation)
    for deviation in [(1e-5, 0), (0.2, 10)]:
        _, summary = kro.refine(golden, measure, example_table, codes, xyz, deviation=deviation)
        assert summary["deviation"]["source"] == "given"
        assert all(summary[k]["mean"] == summary[k]["mean"] for k in ("before", "after"))
    with pytest.raises(TypeError, match="^deviation: 2 numbers"):
        kro.refine(golden, measure, example_table, codes, xyz, deviation="0.1")
    with pytest.raises(ValueError, match=r"^earlier\[0\].chart_codes: shape"):
        kro.refine(golden, measure, example_table, codes, xyz,
                   earlier=[(example_table, codes[:3], xyz)])
    with pytest.raises(ValueError, match=rf"^chart_codes: shape \({len(codes) - 1}, 3\) expected"):
        kro.refine(golden, measure, example_table, codes, xyz[:-1])
    bad = xyz.copy()
    bad[3, 2] = np.inf
    with pytest.raises(ValueError, match="^chart_xyz: row 3: the measured colour must be finite"):
        kro.refine(golden, measure, example_table, codes, bad)
    # No white among the chart's nodes: the tool's reason.
    keep = np.flatnonzero((codes != 4095).any(axis=1))
    measured = chart_csv(tmp_path / "chart.csv", codes[keep], kro.xyz_to_xyy(xyz[keep]))
    run = run_kro("refine", "--golden", GOLDEN_FILE, "--measure", MEASURE_FILE,
                  "--lut", table_file(tmp_path, example_table), "--measured", measured,
                  "--out", tmp_path / "o.csv")
    with pytest.raises(ValueError) as caught:
        kro.refine(golden, measure, example_table, codes[keep], xyz[keep])
    assert str(caught.value) == run.message("refine").replace(str(measured), "chart")


GOLDEN_CASES = [
    ("defaults", {}, []),
    ("p3, srgb curve, d65", {"primaries": "p3", "transfer": "srgb", "white": "d65"},
     ["--primaries", "p3", "--transfer", "srgb", "--white", "d65"]),
    ("bt2020, gamma number, white numbers",
     {"primaries": "bt2020", "transfer": 2.4, "white": (0.3127, 0.329)},
     ["--primaries", "bt2020", "--transfer", "gamma:2.3999999999999999",
      "--white", "0.31269999999999998,0.32900000000000001"]),
    ("bt1886 with the panel's black",
     {"transfer": "bt1886", "black_luminance": 0.05, "white_luminance": 100},
     ["--transfer", "bt1886", "--black-luminance", "0.05", "--white-luminance", "100"]),
    ("lstar", {"transfer": "lstar", "white": "d65"}, ["--transfer", "lstar", "--white", "d65"]),
    ("pq rolled off", {"transfer": "pq", "peak_luminance": 1000, "black_luminance": 0.05},
     ["--transfer", "pq", "--peak-luminance", "1000", "--black-luminance", "0.05"]),
    ("pq from a mastering peak", {"transfer": "pq", "peak_luminance": 600,
                                  "roll_off": "bt2390", "mastering_peak": 4000},
     ["--transfer", "pq", "--peak-luminance", "600", "--roll-off", "bt2390",
      "--mastering-peak", "4000"]),
    ("pq clipped, p3", {"transfer": "pq", "peak_luminance": 500, "roll_off": "none",
                        "primaries": "p3"},
     ["--transfer", "pq", "--peak-luminance", "500", "--roll-off", "none", "--primaries", "p3"]),
    ("hlg", {"transfer": "hlg", "peak_luminance": 1000, "black_luminance": 0.01},
     ["--transfer", "hlg", "--peak-luminance", "1000", "--black-luminance", "0.01"]),
    ("primaries as numbers", {"primaries": [[0.67, 0.32], [0.265, 0.69], [0.15, 0.06]]},
     ["--primaries", "0.67000000000000004,0.32000000000000001,0.26500000000000001,0.68999999999999995,0.14999999999999999,0.059999999999999998"]),
]


@pytest.mark.parametrize("case", GOLDEN_CASES, ids=[c[0] for c in GOLDEN_CASES])
def test_golden_set_is_kro_golden(run_kro, tmp_path, case):
    _, options, args = case
    out = tmp_path / "golden.csv"
    run = run_kro("golden", "--out", out, *args)
    assert run.status == 0, run.stderr
    assert np.array_equal(kro.golden_set(**options), read_triples(out))


def test_golden_set_black_luminance_refused(run_kro, tmp_path):
    with pytest.raises(ValueError, match="^black_luminance and white_luminance go together"):
        kro.golden_set(transfer="2.2", black_luminance=0.1, white_luminance=100)
    with pytest.raises(ValueError, match="^black_luminance and white_luminance go together"):
        kro.golden_set(transfer="bt1886", black_luminance=0.1)
    run = run_kro("golden", "--out", tmp_path / "g.csv", "--transfer", "bt1886",
                  "--black-luminance", "200", "--white-luminance", "100")
    assert run.status == 2
    with pytest.raises(ValueError) as caught:
        kro.golden_set(transfer="bt1886", black_luminance=200, white_luminance=100)
    reason = run.message("golden").split(": ", 1)[1]
    assert str(caught.value) == "black_luminance, white_luminance: " + reason


HDR_REFUSALS = [
    # (options, the message's start)
    ({"transfer": "pq"}, 'transfer "pq" needs peak_luminance'),
    ({"transfer": "hlg", "peak_luminance": 1000, "roll_off": "none"},
     'roll_off and mastering_peak go with transfer "pq"'),
    ({"transfer": "2.2", "peak_luminance": 1000}, "peak_luminance, roll_off and mastering_peak go"),
    ({"transfer": "pq", "peak_luminance": 1000, "white_luminance": 100},
     'white_luminance goes with transfer "bt1886"'),
    ({"transfer": "pq", "peak_luminance": 1000, "roll_off": "soft"},
     "roll_off: 'soft' is neither bt2390 nor none"),
    ({"transfer": "pq", "peak_luminance": 1000, "roll_off": "none", "mastering_peak": 4000},
     'mastering_peak goes with roll_off "bt2390"'),
    ({"transfer": "pq", "peak_luminance": 20000}, "peak_luminance, black_luminance: "),
]


@pytest.mark.parametrize("options,start", HDR_REFUSALS)
def test_golden_set_hdr_refusals(options, start):
    with pytest.raises(ValueError) as caught:
        kro.golden_set(**options)
    assert str(caught.value).startswith(start), str(caught.value)


def test_golden_set_defaults_are_the_bundled_set(golden):
    assert np.array_equal(kro.golden_set(), golden)


@pytest.mark.parametrize("options,args", [
    ({"primaries": "adobe"}, ["--primaries", "adobe"]),
    ({"transfer": "st2084"}, ["--transfer", "st2084"]),
    ({"white": "d50"}, ["--white", "d50"]),
    ({"white": (0.1, 0.8)}, ["--white", "0.10000000000000001,0.80000000000000004"]),
])
def test_golden_set_refuses_with_the_tools_message(run_kro, tmp_path, options, args):
    run = run_kro("golden", "--out", tmp_path / "g.csv", *args)
    assert run.status == 2
    with pytest.raises(ValueError) as caught:
        kro.golden_set(**options)
    assert "--" + str(caught.value) == run.message("golden")


def test_verify_itp_is_kro_verify_metric_itp(run_kro, tmp_path, example_table):
    """metric="itp" gives kro verify --metric itp's metric section and verdict."""
    golden = kro.golden_set(transfer="pq", peak_luminance=1000)
    golden_file = tmp_path / "hdr.csv"
    write_lines(golden_file, golden, "%.17g,%.17g,%.17g")
    codes, xyz = read_once(*kro.simulate(example_table, chart="verify"))
    measured = chart_csv(tmp_path / "chart.csv", codes, kro.xyz_to_xyy(xyz))
    for criteria in (None, (4.0, 12.0, 2.0)):
        extra = ["--criteria", ",".join(map(str, criteria))] if criteria else []
        data_file = tmp_path / "verify.json"
        run = run_kro("verify", "--golden", golden_file, "--measured", measured, "--metric", "itp",
                      "--out", tmp_path / "report.html", "--json", data_file, *extra)
        assert run.status in (0, 3), run.stderr
        tool = json.loads(data_file.read_text())
        delta, summary = kro.verify(golden, xyz, codes=codes, criteria=criteria, metric="itp",
                                    details=True)
        assert summary["metric"] == tool["metric"]
        assert summary["metric"]["name"] == "itp"
        assert summary["passed"] == (run.status == 0)
        assert [p["dE_ITP"] for p in summary["patches"]] == [p["dE_ITP"] for p in tool["patches"]]
        assert [p["dE2000"] for p in tool["patches"]] == delta.tolist()
    _, plain = kro.verify(golden, xyz, codes=codes)
    assert plain["metric"]["name"] == "de2000" and "mean" not in plain["metric"]
    with pytest.raises(ValueError, match="^metric: 'lab' is neither de2000 nor itp"):
        kro.verify(golden, xyz, codes=codes, metric="lab")
