# Hostile texts through every JSON and page the tool writes: labels, a
# measured file's keywords and the files' names of bytes that are no valid
# UTF-8 (stray and overlong bytes, CESU-8 surrogates, cut sequences),
# control bytes and markup. Every JSON parses with a strict parser after a
# strict UTF-8 decode and holds the text as a strict decoder's replacement
# gives it; every page is valid UTF-8 with no raw control byte.
import json
import os
import random
import subprocess

import pytest

import kro
from conftest import GOLDEN_FILE, MEASURE_FILE, tool_command

FIXED = [
    b"\xff", b"\xc0\xaf", b"\xe0\x80\xaf", b"\xe2\x82", b"\xe2\x82x",
    b"\xed\xa0\x80\xed\xb0\x80", b"\xf4\x90\x80\x80", b"\xf8\x88\x80\x80\x80", b"\x80",
    b"\x01\x1b[31mred\x7f", b"tab\there", b"cr\rlf\n", b"<script>alert(1)</script>",
    b"\"quoted\" \\ back", b"\xe2\x80\xa8\xe2\x80\xa9", b"\xf0\x9f\x98\x80 ok",
]
POOL = (list(range(1, 32)) + [0x7F, 0x22, 0x5C, 0x3C, 0x26] + list(range(0x80, 0x100)) +
        list(b"abc "))


def hostile_texts():
    rng = random.Random(29)
    fuzzed = [bytes(rng.choice(POOL) for _ in range(rng.randint(1, 12))) for _ in range(40)]
    return FIXED + fuzzed


def strict_json(path):
    return json.loads(path.read_bytes().decode("utf-8", "strict"))


def check_page(path):
    page = path.read_bytes()
    page.decode("utf-8", "strict")
    raw = {b for b in page if (b < 0x20 and b not in (0x0A,)) or b == 0x7F}
    assert not raw, sorted(raw)
    return page


def run(*args):
    return subprocess.run([tool_command(), *args], capture_output=True, check=False)


@pytest.fixture(scope="module")
def charts(tmp_path_factory):
    """A table of the example panel, its verification and refinement charts."""
    d = tmp_path_factory.mktemp("hostile")
    table = d / "t.csv"
    golden, measure = kro.read_golden(GOLDEN_FILE), kro.read_measurement(MEASURE_FILE)
    kro.write_table(table, kro.generate(golden, measure)[0])
    for chart in ("verify", "refine"):
        done = run("simulate", "--chart", chart, "--panel", "example", "--lut", str(table),
                   "--noise", "0.1,0.003", "--out", str(d / f"{chart}.ti3"))
        assert done.returncode == 0, done.stderr
    return d, table


@pytest.mark.parametrize("text", hostile_texts(), ids=lambda t: t.hex())
def test_every_json_and_page_is_valid_utf8(charts, tmp_path, text):
    d, table = charts
    # The keyword's value as CGATS quotes it (no quote, no line end in it),
    # the file name as a file system takes it (no slash, no NUL).
    keyword = bytes(b for b in text if b not in b'"\r\n\x00')
    name = bytes(b for b in text if b not in b"/\x00") or b"x"
    lines = (d / "verify.ti3").read_bytes().split(b"\n")
    measured = os.path.join(os.fsencode(tmp_path), b"m" + name + b".ti3")
    with open(measured, "wb") as f:
        f.write(b"\n".join(lines[:2] + [b'DISPLAY "' + keyword + b'"'] + lines[2:]))
    # A label is one line (a line break in it is refused).
    label = bytes(b for b in text if b not in b"\r\n\x00")
    page, data = tmp_path / "page.html", tmp_path / "verify.json"
    done = run("verify", "--golden", str(GOLDEN_FILE), "--measured", measured,
               "--out", str(page), "--json", str(data), "--label", b"k=" + label)
    if done.returncode == 1:
        # Only the keyword may be refused (a control byte in a CGATS value).
        assert any(b < 0x20 or b == 0x7F for b in keyword), done.stderr
        done = run("verify", "--golden", str(GOLDEN_FILE), "--measured",
                   str(d / "verify.ti3"), "--out", str(page), "--json", str(data),
                   "--label", b"k=" + label)
        keyword = None
    assert done.returncode in (0, 3), done.stderr
    record = strict_json(data)
    check_page(page)
    assert record["labels"]["k"] == label.decode("utf-8", "replace")
    if keyword is not None:
        assert record["measured"] == measured.decode("utf-8", "replace")
        assert record["instrument"]["DISPLAY"] in (keyword.decode("utf-8", "replace"),
                                                   keyword.decode("utf-8", "replace").strip())
    # kro refine's JSON names its files.
    chart = os.path.join(os.fsencode(tmp_path), b"r" + name + b".ti3")
    with open(chart, "wb") as f:
        f.write((d / "refine.ti3").read_bytes())
    summary = tmp_path / "refine.json"
    done = run("refine", "--golden", str(GOLDEN_FILE), "--measure", str(MEASURE_FILE),
               "--lut", str(table), "--measured", chart, "--out", str(tmp_path / "t2.csv"),
               "--json", str(summary))
    assert done.returncode == 0, done.stderr
    assert strict_json(summary)["measured"] == chart.decode("utf-8", "replace")
