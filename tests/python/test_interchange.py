# .cube and .3dl files from Python (kro export's and kro import's bytes and
# tables), resample, and the exported .cube in other tools: OpenColorIO
# (python3-pyopencolorio) and ffmpeg's lut3d read it as kro.apply maps
# codes, within one code, over the 4913 nodes and 10^5 random codes.
import importlib.util
import shutil
import subprocess

import numpy as np
import pytest

import kro


@pytest.fixture(scope="module")
def probes():
    """The 4913 node codes (4095 for node 16) and 10^5 random code triples."""
    rng = np.random.default_rng(30)
    return np.concatenate([kro.node_codes(),
                           rng.integers(0, 4096, size=(100000, 3), dtype=np.uint16)])


def tool_file(run_kro, tmp_path, table, *args):
    lut = tmp_path / "t.csv"
    kro.write_table(lut, table)
    out = tmp_path / ("tool." + args[1])
    run = run_kro("export", *args, "--lut", lut, "--out", out)
    assert run.status == 0, run.stderr
    return out.read_bytes()


@pytest.mark.parametrize("args, size", [
    (("--format", "cube", "--title", "panel 7"), None),
    (("--format", "cube", "--title", "panel 7", "--size", "33"), 33),
    (("--format", "cube", "--title", "panel 7", "--size", "9"), 9),
])
def test_write_cube_is_kro_export_and_reads_back(run_kro, tmp_path, example_table, args, size):
    path = tmp_path / "python.cube"
    largest = kro.write_cube(path, example_table, size=size, title="panel 7")
    assert path.read_bytes() == tool_file(run_kro, tmp_path, example_table, *args)
    assert (largest is None) == (size is None)
    text = path.read_text()
    assert "\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX " + " ".join(["1.0002442002442002"] * 3) + "\n" in text
    # The file's entries are resample's grid, red fastest.
    n = size or 17
    entries = np.loadtxt(text.splitlines()[-n ** 3:]).reshape(n, n, n, 3)
    codes = np.floor(entries * 4095 + 0.5).astype(np.uint16).transpose(2, 1, 0, 3)
    assert np.array_equal(codes, kro.resample(example_table, n))
    back = kro.read_cube(path)
    if size in (None, 33):  # the nodes on the grid: exactly back
        assert back.dtype == np.uint16 and np.array_equal(back, example_table)


def test_3dl_is_kro_export_and_reads_back(run_kro, tmp_path, example_table):
    path = tmp_path / "python.3dl"
    kro.write_3dl(path, example_table)
    assert path.read_bytes() == tool_file(run_kro, tmp_path, example_table, "--format", "3dl")
    assert np.array_equal(kro.read_3dl(path), example_table)


def test_read_is_kro_import(run_kro, tmp_path, example_table):
    # A coarse grid sampled at the nodes, as kro import samples it.
    cube = tmp_path / "coarse.cube"
    kro.write_cube(cube, example_table, size=5)
    out = tmp_path / "imported.csv"
    assert run_kro("import", "--in", cube, "--out", out).status == 0
    assert np.array_equal(kro.read_cube(cube), kro.read_table(out))


def test_resample(example_table):
    assert np.array_equal(kro.resample(example_table, 17).reshape(-1, 3), example_table)
    grid = kro.resample(example_table, 33)
    assert grid.shape == (33, 33, 33, 3) and grid.dtype == np.uint16
    assert np.array_equal(grid[::2, ::2, ::2].reshape(-1, 3), example_table)
    identity = kro.resample(kro.identity_table(), 2)
    assert identity[1, 0, 1].tolist() == [4095, 0, 4095]


@pytest.mark.parametrize("call, error, message", [
    (lambda t, p: kro.read_cube(p / "missing.cube"), FileNotFoundError, "missing.cube"),
    (lambda t, p: kro.read_3dl(p / "missing.3dl"), FileNotFoundError, "missing.3dl"),
    (lambda t, p: kro.read_cube(p / "bad.cube"), kro.InputError, "line 2: DOMAIN_MAX 2"),
    (lambda t, p: kro.read_3dl(p / "bad.cube"), kro.InputError, "bad.cube: line 1"),
    (lambda t, p: kro.write_cube(p / "no" / "t.cube", t), FileNotFoundError, "t.cube"),
    (lambda t, p: kro.write_cube(p / "t.cube", t, size=130), ValueError, "size: 130 is no"),
    (lambda t, p: kro.write_cube(p / "t.cube", t, size=1), ValueError, "size: 1 is no"),
    (lambda t, p: kro.write_cube(p / "t.cube", t, size=17.0), TypeError, "size: a whole number"),
    (lambda t, p: kro.resample(t, True), TypeError, "size: a whole number"),
    (lambda t, p: kro.resample(t, 2 ** 80), ValueError, "is no whole number of 2 to 129"),
    (lambda t, p: kro.resample(t[:-1], 9), ValueError, "table"),
])
def test_refusals(tmp_path, example_table, call, error, message):
    (tmp_path / "bad.cube").write_text("LUT_3D_SIZE 2\nDOMAIN_MAX 2 2 2\n")
    with pytest.raises(error, match=None) as caught:
        call(example_table, tmp_path)
    assert message in str(caught.value)
    assert not (tmp_path / "t.cube").exists()


def applied_codes(example_table, probes):
    return kro.apply(example_table, probes).astype(np.int64)


def largest_difference(codes, want):
    return float(np.max(np.abs(codes - want)))


def ocio_processor(path):
    ocio = pytest.importorskip("PyOpenColorIO")
    transform = ocio.FileTransform(src=str(path), interpolation=ocio.INTERP_TETRAHEDRAL)
    return ocio.Config.CreateRaw().getProcessor(transform).getDefaultCPUProcessor()


def ocio_apply(processor, probes):
    pixels = np.ascontiguousarray(probes / 4095.0, dtype=np.float32)
    processor.applyRGB(pixels)
    return np.floor(pixels.astype(np.float64) * 4095.0 + 0.5).astype(np.int64)


def test_opencolorio_reads_the_cube_as_apply(tmp_path, example_table, probes):
    cube = tmp_path / "t.cube"
    kro.write_cube(cube, example_table)
    want = applied_codes(example_table, probes)
    assert largest_difference(ocio_apply(ocio_processor(cube), probes), want) <= 1
    # Without its domain the same entries are read at code / 4095: up to 2
    # codes more (what the domain line is for).
    plain = tmp_path / "plain.cube"
    plain.write_text("".join(l for l in cube.read_text().splitlines(True)
                             if not l.startswith("DOMAIN_")))
    assert largest_difference(ocio_apply(ocio_processor(plain), probes), want) > 1


def test_opencolorio_transform_in_memory(example_table, probes):
    # The README's route: the table as a Lut3DTransform (blue fastest, 0..1)
    # after a matrix that scales code / 4095 onto the nodes' 0..4096/4095.
    ocio = pytest.importorskip("PyOpenColorIO")
    lut = ocio.Lut3DTransform(gridSize=17, interpolation=ocio.INTERP_TETRAHEDRAL)
    lut.setData((example_table / 4095.0).astype(np.float32).ravel())
    scale = ocio.MatrixTransform.Scale([4095 / 4096] * 3 + [1.0])
    group = ocio.GroupTransform([scale, lut])
    processor = ocio.Config.CreateRaw().getProcessor(group).getDefaultCPUProcessor()
    want = applied_codes(example_table, probes)
    assert largest_difference(ocio_apply(processor, probes), want) <= 1


def test_ffmpeg_lut3d_reads_the_cube_as_apply(tmp_path, example_table, probes):
    if shutil.which("ffmpeg") is None:
        pytest.skip("ffmpeg is not installed")
    cube = tmp_path / "t.cube"
    kro.write_cube(cube, example_table)
    # A raw rgb48 image of one row, each code q as the 16-bit q x 65535 / 4095.
    pixels = np.floor(probes.astype(np.float64) * (65535 / 4095) + 0.5).astype("<u2")
    (tmp_path / "in.raw").write_bytes(pixels.tobytes())
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo",
                    "-pix_fmt", "rgb48le", "-s", f"{len(probes)}x1", "-i", str(tmp_path / "in.raw"),
                    "-vf", f"lut3d=file={cube}:interp=tetrahedral", "-f", "rawvideo",
                    "-pix_fmt", "rgb48le", str(tmp_path / "out.raw")], check=True)
    out = np.frombuffer((tmp_path / "out.raw").read_bytes(), dtype="<u2").reshape(-1, 3)
    codes = np.floor(out.astype(np.float64) * (4095 / 65535) + 0.5).astype(np.int64)
    assert largest_difference(codes, applied_codes(example_table, probes)) <= 1


def test_colour_science_lut3d(example_table, probes):
    # The README's route to colour-science (not a Debian package: only where
    # it is importable).
    if importlib.util.find_spec("colour") is None or \
            importlib.util.find_spec("colour.io") is None:
        pytest.skip("colour-science is not installed")
    import colour
    lut = colour.LUT3D(example_table.reshape(17, 17, 17, 3) / 4095.0,
                       domain=np.array([[0.0] * 3, [4096 / 4095] * 3]))
    got = lut.apply(probes / 4095.0,
                    interpolator=colour.algebra.table_interpolation_tetrahedral)
    codes = np.floor(got * 4095.0 + 0.5).astype(np.int64)
    assert largest_difference(codes, applied_codes(example_table, probes)) <= 1
