#!/usr/bin/env python3
# scripts/check-thread-starts passes on the tree as it is, fails on a tree with a thread started anywhere but in
# Thread.cpp, and passes what only names a thread (its id, the calling thread, a comment or a string).
# Usage: check_thread_starts_test.py SOURCE_DIR
import os
import subprocess
import sys
import tempfile

source = sys.argv[1]
check = os.path.join(source, 'scripts', 'check-thread-starts')


def run(tree):
    result = subprocess.run([sys.executable, check, tree], capture_output=True, text=True)
    return result.returncode, result.stdout


# (what is planted, the file, its text, the words the report must hold; None when the tree must pass)
PLANTS = [
    ('a detached std::thread', 'telemetry/beacon/Writer.cpp',
     'void start() {\n    std::thread([] {}).detach();\n}\n', 'src/telemetry/beacon/Writer.cpp:2: starts a thread with std::thread'),
    ('a std::thread member', 'platform/system/Bus.h', 'struct Bus {\n    std::thread loop;\n};\n', 'with std::thread'),
    ('a std::jthread', 'library/Scan.cpp', 'auto t = std::jthread([] {});\n', 'with std::jthread'),
    ('std::async', 'engine/Load.cpp', 'auto f = std::async(std::launch::async, [] {});\n', 'with std::async'),
    ('pthread_create', 'platform/system/Watch.c', 'pthread_create(&t, nullptr, run, nullptr);\n', 'with pthread_create'),
    ('a GLib thread', 'platform/system/Geo.cpp', 'g_thread_new("geo", run, nullptr);\n', 'with g_thread_new'),
    ('a thread started by Thread itself', 'platform/foundation/Thread.cpp', 'std::thread(run).detach();\n', None),
    ('names that start no thread', 'platform/system/Ids.cpp',
     'std::thread::id owner = std::this_thread::get_id();\n'
     'unsigned n = std::thread::hardware_concurrency();\n'
     '// a std::thread would not be listed\n/* nor would std::async( */\n'
     'const char* text = "std::thread(run)";\n', None),
]

failures = []
code, out = run(source)
if code != 0:
    failures.append('the tree itself fails:\n' + out)
for what, path, text, expected in PLANTS:
    with tempfile.TemporaryDirectory() as tree:
        planted = os.path.join(tree, 'src', path)
        os.makedirs(os.path.dirname(planted))
        with open(planted, 'w') as f:
            f.write(text)
        code, out = run(tree)
        if expected is None and code != 0:
            failures.append(f'{what}: exit {code}, expected a pass:\n{out}')
        if expected is not None and (code != 1 or expected not in out):
            failures.append(f'{what}: exit {code}, expected "{expected}" in:\n{out}')
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
