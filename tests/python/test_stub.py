# The module's types: kro.pyi names every function with the arguments the
# module's own signatures (inspect.signature) name, every constant and
# every attribute of GenerationResult; and mypy (Debian's mypy) accepts the
# example and a typed script over the stub, and refuses a wrong use.
import ast
import importlib.util
import inspect
import os
import subprocess
import sys
from pathlib import Path

import pytest

import kro
from conftest import EXAMPLES, SOURCE_DIR

STUB = Path(kro.__file__).with_name("kro.pyi")


@pytest.fixture(scope="module")
def stub():
    assert STUB.is_file(), f"no kro.pyi beside {kro.__file__}"
    return ast.parse(STUB.read_text())


def public(names):
    return {n for n in names if not n.startswith("_")}


def module_functions():
    return {n: getattr(kro, n) for n in public(dir(kro))
            if callable(getattr(kro, n)) and not isinstance(getattr(kro, n), type)}


def stub_functions(tree):
    """Name -> the stub's definitions of it (more than one: overloads)."""
    functions = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            functions.setdefault(node.name, []).append(node)
    return functions


def stub_parameters(node):
    """The stub's parameters as (name, kind, default text or None)."""
    args = node.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    result = [(a.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD, d) for a, d in
              zip(positional, defaults)]
    result += [(a.arg, inspect.Parameter.KEYWORD_ONLY, d) for a, d in
               zip(args.kwonlyargs, args.kw_defaults)]
    return result


def test_every_function_has_a_signature():
    for name, function in module_functions().items():
        signature = inspect.signature(function)
        assert function.__doc__ and not function.__doc__.startswith(name + "("), name
        assert all(p.kind in (p.POSITIONAL_OR_KEYWORD, p.KEYWORD_ONLY, p.VAR_KEYWORD)
                   for p in signature.parameters.values()), name


def test_the_stub_names_every_function_with_its_arguments(stub):
    functions = stub_functions(stub)
    assert public(functions) == set(module_functions())
    for name, function in module_functions().items():
        runtime = inspect.signature(function).parameters.values()
        plain = [p for p in runtime if p.kind != p.VAR_KEYWORD]
        for node in functions[name]:
            # Keyword-only parameters of the stub stand for a **options.
            declared = [(n, k, d) for n, k, d in stub_parameters(node)
                        if k != inspect.Parameter.KEYWORD_ONLY or len(plain) == len(runtime)]
            runtime = list(runtime)
            assert [n for n, _, _ in declared] == [p.name for p in plain], name
            if len(functions[name]) > 1:
                continue  # overloads: a subset of the arguments each, by name
            assert [k for _, k, _ in declared] == [p.kind for p in plain], name
            # The stub's defaults are the module's ("..." states none).
            for (n, _, default), p in zip(declared, plain):
                if default is None:
                    assert p.default is p.empty, (name, n)
                elif not (isinstance(default, ast.Constant) and default.value is Ellipsis):
                    assert ast.literal_eval(default) == p.default, (name, n)


def test_refine_options_are_the_stubs_keywords(stub):
    (node,) = stub_functions(stub)["refine"]
    keywords = [n for n, k, _ in stub_parameters(node) if k == inspect.Parameter.KEYWORD_ONLY]
    with pytest.raises(TypeError) as caught:
        kro.refine(None, None, None, None, None, unknown=1)
    assert str(caught.value).endswith("(options: " + ", ".join(keywords) + ")")


def test_the_stub_names_every_constant_and_result_attribute(stub):
    constants = {t.target.id for t in stub.body if isinstance(t, ast.AnnAssign)}
    values = public(n for n in dir(kro) if not callable(getattr(kro, n))
                    and not inspect.ismodule(getattr(kro, n))) | {"__version__"}
    assert constants - {"__version__"} == values - {"__version__"}
    classes = {c.name: c for c in stub.body if isinstance(c, ast.ClassDef)}
    assert set(classes) == {n for n in public(dir(kro)) if isinstance(getattr(kro, n), type)}
    attributes = {f.name for f in classes["GenerationResult"].body
                  if isinstance(f, ast.FunctionDef)}
    assert attributes == public(dir(kro.GenerationResult))
    error_fields = {t.target.id for t in classes["InputError"].body if isinstance(t, ast.AnnAssign)}
    assert error_fields == {"filename", "line", "field"}


def run_mypy(tmp_path, *args):
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("mypy is not installed (Debian: mypy)")
    config = tmp_path / "mypy.ini"
    # matplotlib (of the example) carries no types of its own.
    config.write_text("[mypy]\n[mypy-matplotlib.*]\nignore_missing_imports = True\n")
    return subprocess.run([sys.executable, "-m", "mypy", "--config-file", str(config),
                           "--cache-dir", str(tmp_path / "cache"), "--no-error-summary", *args],
                          capture_output=True, text=True, check=False,
                          env={"MYPYPATH": str(STUB.parent), "PATH": "/usr/bin:/bin"})


def test_mypy_accepts_the_example_and_a_typed_script(tmp_path):
    here = Path(__file__).resolve().parent
    run = run_mypy(tmp_path, "--check-untyped-defs", str(EXAMPLES / "kro_python_example.py"))
    assert run.returncode == 0, run.stdout + run.stderr
    run = run_mypy(tmp_path, "--strict", str(here / "typed_kro_use.py"))
    assert run.returncode == 0, run.stdout + run.stderr
    # And it runs as typed.
    run = subprocess.run([sys.executable, str(here / "typed_kro_use.py")], capture_output=True,
                         text=True, check=False, cwd=tmp_path,
                         env={**os.environ, "PYTHONPATH": str(STUB.parent)})
    assert run.returncode == 0, run.stderr


def test_mypy_refuses_a_wrong_use(tmp_path):
    wrong = tmp_path / "wrong.py"
    wrong.write_text("import kro\n"
                     "name: str = kro.identity_table()\n"
                     "kro.apply(kro.identity_table(), [0, 0, 0], colour=1)\n")
    run = run_mypy(tmp_path, str(wrong))
    assert run.returncode == 1
    assert 'wrong.py:2: error: Incompatible types in assignment' in run.stdout, run.stdout
    assert 'wrong.py:3: error: No overload variant of "apply" matches argument types' in run.stdout
    assert "kro.pyi" not in run.stdout, run.stdout
