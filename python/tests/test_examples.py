"""The examples in examples/python run as written against the simulator program."""

import os
import signal
import subprocess
import sys

import pytest

from conftest import simulator_program

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")
RUN_TIMEOUT = 120


@pytest.fixture
def program_port():
    sim = subprocess.Popen([simulator_program(), "--port", "0", "--reports", "50"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        yield int(sim.stdout.readline())
    finally:
        sim.send_signal(signal.SIGTERM)
        sim.wait(RUN_TIMEOUT)


def run(name, *arguments, cwd=None):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *arguments], capture_output=True,
                          text=True, timeout=RUN_TIMEOUT, cwd=cwd)


def test_wave_preset(program_port):
    done = run("wave_preset.py", "--port", str(program_port))
    assert done.returncode == 0, done.stderr
    assert "the right hand stores 5 poses:" in done.stdout
    assert "  3: (90.0, 170.0, 170.0, 170.0, 170.0, 40.0, 60.0) for 600 ms" in done.stdout
    assert "preset cleared" in done.stdout


def test_joint_reports_at_ten_hertz(program_port):
    done = run("joint_reports.py", "--port", str(program_port), "--seconds", "1.5")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert 5 <= len(lines) - 1 <= 17, lines  # about 15 at 10 Hz; fewer on a starved machine
    assert lines[-2].split()[1] == "arm1" and "leg6" in lines[-2]
    assert int(lines[-1].split()[0]) > 0


def test_firmware_update_with_a_progress_bar(program_port, tmp_path):
    firmware = tmp_path / "hand.bin"
    firmware.write_bytes(bytes(range(256)) * 4)
    done = run("firmware_update.py", "--port", str(program_port), "--unit", "left", str(firmware))
    assert done.returncode == 0, done.stderr
    assert "100.0%" in done.stderr and "#" * 40 in done.stderr
    assert "left updated, version 'Hand 2 1.1.0'" in done.stdout

    missing = run("firmware_update.py", "--port", str(program_port), str(tmp_path / "missing.bin"))
    assert missing.returncode == 1
    assert "update failed: update_firmware failed: -11 (无效的文件)" in missing.stderr


def readme_snippet():
    readme = open(os.path.join(EXAMPLES, "..", "..", "README.md"), encoding="utf-8").read()
    return readme.split("```python\n", 1)[1].split("```", 1)[0]


DOCS = os.path.join(EXAMPLES, "..", "..", "docs", "python.md")


def docs_snippets():
    """The Python blocks of docs/python.md, each a whole program."""
    text = open(DOCS, encoding="utf-8").read()
    return [block.split("```", 1)[0] for block in text.split("```python\n")[1:]]


def test_the_python_guides_examples_run_against_the_shipped_simulator(tmp_path):
    pytest.importorskip("numpy")
    for number, snippet in enumerate(docs_snippets()):
        if "except ztrobot.ControllerNotFound" in snippet:
            continue  # reaches a controller at a fixed port: typed, not run
        script = tmp_path / f"guide_{number}.py"
        script.write_text(snippet + ("\ntest_wave()\n" if "def test_wave" in snippet else ""), encoding="utf-8")
        done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=RUN_TIMEOUT)
        assert done.returncode == 0, snippet + done.stderr


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="typing is checked by the plain build's run")
def test_stub_examples_and_readme_pass_strict_typing(tmp_path):
    import ztrobot
    snippet = tmp_path / "readme_snippet.py"
    snippet.write_text(readme_snippet(), encoding="utf-8")
    guides = []
    for number, text in enumerate(docs_snippets()):
        if "numpy" in text:
            continue  # NumPy ships no stub here
        guides.append(tmp_path / f"guide_{number}.py")
        guides[-1].write_text(text, encoding="utf-8")
    examples = sorted(os.path.join(EXAMPLES, name) for name in os.listdir(EXAMPLES) if name.endswith(".py"))
    package = os.path.dirname(ztrobot.__file__)
    environment = dict(os.environ, MYPYPATH=os.path.dirname(package), PYTHONPATH="")
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
                           os.path.join(package, "__init__.pyi"), os.path.join(package, "testing.py"), *examples,
                           str(snippet), *map(str, guides)],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT, env=environment)
    assert done.returncode == 0, done.stdout + done.stderr


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="typing is checked by the plain build's run")
def test_the_stub_matches_the_module_at_run_time(tmp_path):
    import ztrobot
    package = os.path.dirname(os.path.dirname(ztrobot.__file__))
    allowlist = os.path.join(os.path.dirname(__file__), "support", "stubtest_allowlist.txt")
    environment = dict(os.environ, MYPYPATH=package, PYTHONPATH=package)
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "ztrobot", "--concise", "--allowlist", allowlist,
                           "--mypy-config-file", os.devnull],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT, env=environment, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
