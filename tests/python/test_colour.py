# CIELAB and CIEDE2000 from Python: the conversions and the difference kro
# verify computes, on arrays of any shape.
import numpy as np
import pytest

import kro

D65 = np.array([95.047, 100.0, 108.883])

# Pairs of the CIEDE2000 test data of Sharma, Wu and Dalal (2005), with
# their differences to four decimals.
SHARMA = [
    ((50.0, 2.6772, -79.7751), (50.0, 0.0, -82.7485), 2.0425),
    ((50.0, 3.1571, -77.2803), (50.0, 0.0, -82.7485), 2.8615),
    ((50.0, 2.8361, -74.0200), (50.0, 0.0, -82.7485), 3.4412),
    ((50.0, 0.0, 0.0), (50.0, -1.0, 2.0), 2.3669),
    ((50.0, 2.49, -0.001), (50.0, -2.49, 0.0009), 7.1792),
    ((50.0, 2.5, 0.0), (73.0, 25.0, -18.0), 27.1492),
    ((60.2574, -34.0099, 36.2677), (60.4626, -34.1751, 39.4387), 1.2644),
]


def test_delta_e2000_of_the_published_pairs():
    lab1 = np.array([p[0] for p in SHARMA])
    lab2 = np.array([p[1] for p in SHARMA])
    want = np.array([p[2] for p in SHARMA])
    assert np.array_equal(np.round(kro.delta_e2000(lab1, lab2), 4), want)
    # Symmetric, and 0 for a colour against itself.
    assert np.array_equal(kro.delta_e2000(lab2, lab1), kro.delta_e2000(lab1, lab2))
    assert not kro.delta_e2000(lab1, lab1).any()


def test_delta_e2000_is_verifys_bit_for_bit(golden, example_table):
    _, summary = kro.verify(golden, kro.simulate(example_table), details=True)
    patches = summary["patches"]
    target = np.array([[p["target_L"], p["target_a"], p["target_b"]] for p in patches])
    shown = np.array([[p["measured_L"], p["measured_a"], p["measured_b"]] for p in patches])
    delta = kro.delta_e2000(target, shown)
    assert np.array_equal(delta, np.array([p["dE2000"] for p in patches]))


@pytest.mark.parametrize("shape1, shape2, shape", [
    ((3,), (3,), ()),
    ((4, 5, 3), (4, 5, 3), (4, 5)),
    ((4, 5, 3), (3,), (4, 5)),
    ((4, 1, 3), (1, 6, 3), (4, 6)),
])
def test_delta_e2000_broadcasts(shape1, shape2, shape):
    rng = np.random.default_rng(7)
    lab1 = rng.uniform(-50, 100, size=shape1)
    lab2 = rng.uniform(-50, 100, size=shape2)
    delta = kro.delta_e2000(lab1, lab2)
    assert delta.shape == shape and delta.dtype == np.float64
    a, b = np.broadcast_arrays(lab1, lab2)
    pairs = kro.delta_e2000(a.reshape(-1, 3).copy(), b.reshape(-1, 3).copy())
    assert np.array_equal(delta.reshape(-1), pairs)


def test_lab_of_xyz_and_back():
    # The white is L* 100, a* = b* = 0; a colour of half the white's Y is
    # L* 116 0.5^(1/3) - 16; lab_to_xyz undoes xyz_to_lab.
    assert np.allclose(kro.xyz_to_lab(D65, D65), [100.0, 0.0, 0.0], atol=1e-12)
    half = kro.xyz_to_lab(D65 / 2, D65)
    assert half[0] == pytest.approx(116 * 0.5 ** (1 / 3) - 16, abs=1e-12)
    xyz = np.random.default_rng(3).uniform(0.1, 120, size=(2, 50, 3))
    lab = kro.xyz_to_lab(xyz, D65)
    assert lab.shape == xyz.shape
    assert np.allclose(kro.lab_to_xyz(lab, D65), xyz, rtol=1e-12)
    # The white's own unit: cd/m2 as kro verify has it.
    assert np.allclose(kro.xyz_to_lab(xyz * 4, D65 * 4), lab, atol=1e-10)


@pytest.mark.parametrize("call, error, message", [
    (lambda: kro.xyz_to_lab([[1, 2, 3]], [1, 0, 1]), ValueError, "white: X, Y and Z must be"),
    (lambda: kro.xyz_to_lab([[1, 2, 3]], [1, 2]), ValueError, "white"),
    (lambda: kro.lab_to_xyz([[1, 2, 3]], [1, np.nan, 1]), ValueError, "white: X, Y and Z"),
    (lambda: kro.xyz_to_lab([[1, 2]], D65), ValueError, "xyz: shape (..., 3)"),
    (lambda: kro.lab_to_xyz(["a", "b", "c"], D65), TypeError, "lab: an array of real numbers"),
    (lambda: kro.delta_e2000([[1, 2, 3]], [[1, 2]]), ValueError, "lab2: shape (..., 3)"),
    (lambda: kro.delta_e2000(np.zeros((2, 3)), np.zeros((4, 3))), ValueError, "broadcast"),
    (lambda: kro.delta_e2000([1j, 0, 0], [0, 0, 0]), TypeError, "lab1: an array of real"),
])
def test_refusals(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert message in str(caught.value)
