# kro.generate: the tables kro generate writes, the result record, the
# checks of the sets, and generations on threads.
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import kro
from conftest import (GOLDEN_FILE, MEASURE_FILE, SOURCE_DIR, tool_generated, write_lines,
                      written_bytes)


def test_example_table_is_the_tools_byte_for_byte(run_kro, tmp_path, golden, measure):
    table, result = kro.generate(golden, measure)
    assert table.dtype == np.uint16 and table.shape == (4913, 3)
    run, tool_table = tool_generated(run_kro, tmp_path, GOLDEN_FILE, MEASURE_FILE)
    assert written_bytes(tmp_path, table) == tool_table
    # The tool's summary line holds the same white level and counts.
    assert f"white level {result.white_level:.4f}" in run.stdout
    assert "4912 solved, 1 fixed (black), 0 identity-filled" in run.stdout


@pytest.mark.filterwarnings("ignore:generate. the golden white:RuntimeWarning")
@pytest.mark.parametrize("white", [(0.3127, 0.329), (0.29, 0.30), (0.31, 0.33)])
def test_target_white_as_the_tools_option(run_kro, tmp_path, golden, measure, white):
    table, _ = kro.generate(golden, measure, target_white=white)
    _, tool_table = tool_generated(run_kro, tmp_path, GOLDEN_FILE, MEASURE_FILE,
                                   "--target-white", f"{white[0]!r},{white[1]!r}")
    assert written_bytes(tmp_path, table) == tool_table


@pytest.mark.filterwarnings("ignore:generate. the golden white:RuntimeWarning")
@pytest.mark.parametrize("name", ["d65", "D65", "d50"])
def test_target_white_by_name_as_the_tools_option(run_kro, tmp_path, golden, measure, name):
    table, _ = kro.generate(golden, measure, target_white=name)
    _, tool_table = tool_generated(run_kro, tmp_path, GOLDEN_FILE, MEASURE_FILE,
                                   "--target-white", name)
    assert written_bytes(tmp_path, table) == tool_table
    numbers = {"d65": (0.3127, 0.3290), "d50": (0.3457, 0.3585)}[name.lower()]
    assert np.array_equal(table, kro.generate(golden, measure, target_white=numbers)[0])


def test_result_record(golden, measure):
    table, r = kro.generate(golden, measure)
    assert r.white_codes == tuple(int(c) for c in table[kro.WHITE_NODE])
    assert 4095 in r.white_codes
    assert r.scale == r.white_level / golden[kro.WHITE_NODE, 2]
    assert len(r.gamma) == 3 and all(2.0 < g < 2.6 for g in r.gamma)
    assert r.primaries.shape == (3, 3)
    assert r.unsolved_count == 0 and r.clamped_count == 0
    assert r.solver.shape == (4913,) and r.solver.dtype == np.int8
    assert r.solver[0] == kro.SOLVER_BLACK and r.solver[4912] == kro.SOLVER_WHITE
    gray = kro.gray_nodes()
    assert set(r.solver[gray[1:3]]) == {kro.SOLVER_LOW_GRAY}
    assert set(r.solver[gray[3:16]]) == {kro.SOLVER_HIGH_GRAY}
    others = np.setdiff1d(np.arange(4913), gray)
    assert set(r.solver[others]) == {kro.SOLVER_NODE}
    assert not r.clamped.any() and not r.identity_filled.any()
    assert r.clamped.dtype == np.bool_ and r.identity_filled.dtype == np.bool_
    assert r.target.shape == (4913, 3)
    assert "white_level=430.1800" in repr(r)


CASES = SOURCE_DIR / "tests" / "data" / "cases"


def test_unsolved_nodes_are_identity_filled_and_counted(run_kro, tmp_path, golden, measure):
    # A golden Y of 0 off the gray axis leaves the node to no solver: it keeps
    # its own codes, and the record says which; the table is the tool's.
    dark = golden.copy()
    dark[[1, 2000]] = (0.3, 0.3, 0.0)
    with pytest.warns(RuntimeWarning, match=r"^generate: 2 node\(s\) accepted by no solver"):
        table, r = kro.generate(dark, measure)
    assert r.unsolved_count == 2
    assert list(np.flatnonzero(r.identity_filled)) == [1, 2000]
    assert list(np.flatnonzero(r.solver == kro.SOLVER_NONE)) == [1, 2000]
    assert np.array_equal(table[[1, 2000]], kro.node_codes()[[1, 2000]])
    golden_file = write_lines(tmp_path / "golden.csv", dark, "%.17g,%.17g,%.17g")
    run, tool_table = tool_generated(run_kro, tmp_path, golden_file, MEASURE_FILE)
    assert "warning: 2 node(s)" in run.stderr
    assert written_bytes(tmp_path, table) == tool_table


def test_clamped_nodes_counted(run_kro, tmp_path):
    # Patch 3 moved to y = 0.8547: the low-gray solver gives gray nodes 307
    # and 614 negative codes, which are clamped into the range.
    golden = kro.read_golden(CASES / "e_noisy" / "goldendata.csv")
    measure = kro.read_measurement(CASES / "e_noisy" / "copydata.csv")
    measure[3, 1] = 0.854683101135654354
    with pytest.warns(RuntimeWarning, match="clamped into the range: 307, 614"):
        table, r = kro.generate(golden, measure)
    assert r.clamped_count == 2 and list(np.flatnonzero(r.clamped)) == [307, 614]
    measure_file = write_lines(tmp_path / "measure.csv", measure, "%.17g,%.17g,%.17g")
    run, tool_table = tool_generated(run_kro, tmp_path, CASES / "e_noisy" / "goldendata.csv",
                                     measure_file)
    assert "clamped into the range: 307, 614" in run.stderr
    assert written_bytes(tmp_path, table) == tool_table


# The tool's warnings of a generation, each a RuntimeWarning in the tool's
# words and in the result; white_missed where the target white lies beyond
# what the panel can show.
WARNING_CASES = [
    # (name, target white, golden nodes made dark, white missed, warnings)
    ("none", None, [], False, 0),
    ("white out of reach", (0.9, 0.05), [], True, 2),
    ("white off the golden", (0.3127, 0.329), [], False, 1),
    ("unsolved nodes", None, [1, 2000], False, 1),
]


@pytest.mark.parametrize("case", WARNING_CASES, ids=[c[0] for c in WARNING_CASES])
def test_warnings_are_the_tools(run_kro, tmp_path, golden, measure, case):
    _, white, dark, missed, count = case
    changed = golden.copy()
    changed[dark] = (0.3, 0.3, 0.0)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        table, result = kro.generate(changed, measure, target_white=white)
    golden_file = write_lines(tmp_path / "golden.csv", changed, "%.17g,%.17g,%.17g")
    options = ["--target-white", f"{white[0]!r},{white[1]!r}"] if white else []
    run, tool_table = tool_generated(run_kro, tmp_path, golden_file, MEASURE_FILE, *options)
    assert written_bytes(tmp_path, table) == tool_table
    prefix = "kro generate: warning: "
    tool = [l[len(prefix):] for l in run.stderr.splitlines() if l.startswith(prefix)]
    assert len(tool) == count
    assert list(result.warnings) == tool
    assert [(w.category, str(w.message)) for w in caught] == [
        (RuntimeWarning, "generate: " + t) for t in tool]
    assert result.white_missed is missed
    x, y, level = result.white_shown
    assert level > 0 and (abs(x - (white or kro.DEFAULT_TARGET_WHITE)[0]) > 0.002) is missed
    if missed:
        assert "misses the target white (0.9000, 0.0500)" in tool[0]


def test_sets_checked_with_the_tools_messages(run_kro, tmp_path, golden, measure):
    # A measurement set the engine refuses: the tool names the file and the
    # line, the module the argument; the rest is the tool's.
    dark = measure.copy()
    dark[63, 2] = 0.25
    bad = write_lines(tmp_path / "dark.csv", dark, "%.17g,%.17g,%.17g")
    run = run_kro("generate", "--golden", GOLDEN_FILE, "--measure", bad, "--out", tmp_path / "o")
    tool = run.message("generate")
    assert tool.startswith(f"{bad}: line 64: white luminance Y 0.25 is not above 0.5 cd/m2")
    with pytest.raises(ValueError) as caught:
        kro.generate(golden, dark)
    assert str(caught.value).startswith("measure: row 63: white luminance Y 0.25 is not above 0.5")

    outside = golden.copy()
    outside[17] = (0.9, 0.9, 0.5)
    bad = write_lines(tmp_path / "outside.csv", outside, "%.17g,%.17g,%.17g")
    run = run_kro("generate", "--golden", bad, "--measure", MEASURE_FILE, "--out", tmp_path / "o")
    tool = run.message("generate")
    with pytest.raises(ValueError) as caught:
        kro.generate(outside, measure)
    assert tool.replace(f"{bad}: line 18: ", "golden: ") == str(caught.value)
    assert str(caught.value).startswith("golden: node 17: chromaticity x 0.90000000000000002")


ARGUMENT_CASES = [
    # (name, golden, measure, target_white, exception, text)
    ("golden of measure's shape", "measure", "measure", None, ValueError,
     "golden: shape (4913, 3) expected, not (104, 3)"),
    ("measure flat", "golden", "flat", None, ValueError,
     "measure: shape (104, 3) expected, not (312,)"),
    ("golden complex", "complex", "measure", None, TypeError,
     "golden: an array of real numbers (float64) expected, not of dtype complex128"),
    ("measure of text", "golden", "text", None, TypeError, "measure: an array of real numbers"),
    ("target white outside", "golden", "measure", (0.7, 0.4), ValueError,
     "target_white: (0.69999999999999996, 0.40000000000000002) is no chromaticity"),
    ("target white of three", "golden", "measure", (0.3, 0.3, 0.3), ValueError,
     "target_white: 2 numbers (x, y) expected, not shape (3,)"),
    ("target white of text", "golden", "measure", "0.3,0.3", ValueError,
     "target_white: '0.3,0.3' is neither d65, d50 nor a chromaticity (x, y)"),
    ("target white NaN", "golden", "measure", (float("nan"), 0.3), ValueError,
     "target_white: (nan, 0.29999999999999999) is no chromaticity"),
]


@pytest.mark.parametrize("case", ARGUMENT_CASES, ids=[c[0] for c in ARGUMENT_CASES])
def test_wrong_arguments_named(case, golden, measure):
    _, g, m, white, exception, text = case
    values = {"golden": golden, "measure": measure, "flat": measure.reshape(-1),
              "complex": golden.astype(np.complex128), "text": np.full((104, 3), "0.3")}
    with pytest.raises(exception) as caught:
        kro.generate(values[g], values[m], target_white=white)
    assert str(caught.value).startswith(text)
    assert type(caught.value) is exception


def test_other_real_dtypes_and_layouts_give_the_same_table(golden, measure, example_table):
    # float32 holds other values (rounded), but float64 in another layout,
    # a list, or integers converted exactly are the same inputs.
    strided = np.asfortranarray(golden)
    table, _ = kro.generate(strided, measure.tolist())
    assert np.array_equal(table, example_table)
    wide = np.empty((4913, 6))
    wide[:, ::2] = golden
    table, _ = kro.generate(wide[:, ::2], measure.astype(">f8"))
    assert np.array_equal(table, example_table)


def panel_measure(panel):
    _, xyz = kro.simulate(panel=panel, chart="measure")
    return kro.xyz_to_xyy(xyz)


@pytest.mark.filterwarnings("ignore:generate. the golden white:RuntimeWarning")
def test_thread_pool_of_eight_generations_gives_the_tables_of_each_alone(golden):
    jobs = [(panel, white) for panel in ("example", "interacting", "low-gamma")
            for white in ((0.299, 0.315), (0.3127, 0.329), (0.305, 0.32))][:8]
    measures = {panel: panel_measure(panel) for panel, _ in jobs}
    alone = [kro.generate(golden, measures[p], target_white=w)[0] for p, w in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(lambda job: kro.generate(golden, measures[job[0]],
                                                          target_white=job[1])[0], jobs))
    for job, a, b in zip(jobs, alone, together):
        assert np.array_equal(a, b), job
    # The jobs are different generations, not one table eight times.
    assert len({t.tobytes() for t in alone}) == 8
