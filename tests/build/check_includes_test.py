#!/usr/bin/env python3
# scripts/check-includes passes on the tree as it is and fails on a copy with one fault planted: an include against
# the layer order, a DEPS entry that nothing includes, a cycle among the engine's folders, a cycle between two
# folders of another subsystem (by an include and by a hand-written link), a missing DEPS entry.
# Usage: check_includes_test.py SOURCE_DIR
import os
import shutil
import subprocess
import sys
import tempfile

source = sys.argv[1]
check = os.path.join(source, 'scripts', 'check-includes')


def run(tree):
    result = subprocess.run([sys.executable, check, tree], capture_output=True, text=True)
    return result.returncode, result.stdout


def append(path, text):
    with open(path, 'a') as f:
        f.write(text)


def add_dep(cmake, library, dep):
    text = open(cmake).read()
    marker = f'lumentra_library({library}'
    start = text.index(marker)
    at = text.index('DEPS', start) + len('DEPS')
    open(cmake, 'w').write(text[:at] + f' {dep}' + text[at:])


# (what is planted, how, the words the report must hold: one text, or a tuple of texts it holds all of)
PLANTS = [
    ('an engine source including the renderer',
     lambda t: (append(f'{t}/src/engine/book/EMBook.cpp', '\n#include "renderer/turn/PageTurn.h"\n'),
                add_dep(f'{t}/src/engine/book/CMakeLists.txt', 'lumentra_engine_book', 'lumentra_renderer_turn')),
     'engine may not include renderer'),
    ('an engine source including the toolkit',
     lambda t: (append(f'{t}/src/engine/css/epubPPIConvertor.cpp', '\n#include "ui/core/Device.h"\n'),
                add_dep(f'{t}/src/engine/css/CMakeLists.txt', 'lumentra_css', 'lumentra_ui')),
     'engine may not include ui'),
    ('an engine source including the GL views',
     lambda t: (append(f'{t}/src/engine/css/epubPPIConvertor.cpp', '\n#include "glview/GLView.h"\n'),
                add_dep(f'{t}/src/engine/css/CMakeLists.txt', 'lumentra_css', 'lumentra_glview')),
     'engine may not include glview'),
    ('the toolkit including the GL views',
     lambda t: (append(f'{t}/src/platform/ui/core/View.cpp', '\n#include "glview/GLView.h"\n'),
                add_dep(f'{t}/src/platform/ui/CMakeLists.txt', 'lumentra_ui', 'lumentra_glview')),
     'ui may not include glview'),
    ('a DEPS entry nothing includes',
     lambda t: add_dep(f'{t}/src/engine/zip/CMakeLists.txt', 'lumentra_engine_zip', 'lumentra_engine_settings'),
     'lists lumentra_engine_settings in DEPS but includes none of its headers'),
    ('a cycle among the engine folders',
     lambda t: (append(f'{t}/src/engine/settings/SettingsManager.cpp', '\n#include "engine/book/EMBook.h"\n'),
                add_dep(f'{t}/src/engine/settings/CMakeLists.txt', 'lumentra_engine_settings', 'lumentra_engine_book')),
     'cycle'),
    ('a cycle between the sharing core and its screens, by an include',
     lambda t: (append(f'{t}/src/share/core/SHRItem.cpp', '\n#include "share/ui/SHRSharer.h"\n'),
                add_dep(f'{t}/src/share/core/CMakeLists.txt', 'lumentra_share_core', 'lumentra_share_ui')),
     ('libraries stand on one another in a cycle: ', 'share/core ->', 'share/ui ->')),
    ('a cycle between the sharing core and its screens, by a link',
     lambda t: append(f'{t}/src/share/core/CMakeLists.txt',
                      '\ntarget_link_libraries(lumentra_share_core PUBLIC lumentra_share_ui)\n'),
     ('libraries stand on one another in a cycle: ', 'share/core ->', 'share/ui ->')),
    ('an include without its DEPS entry',
     lambda t: append(f'{t}/src/engine/zip/ZipArchive.cpp', '\n#include "engine/settings/SettingsManager.h"\n'),
     'does not list in DEPS'),
]

failures = []
code, out = run(source)
if code != 0:
    failures.append('the tree itself fails:\n' + out)
for what, plant, expected in PLANTS:
    with tempfile.TemporaryDirectory() as tree:
        shutil.copytree(os.path.join(source, 'src'), os.path.join(tree, 'src'))
        plant(tree)
        code, out = run(tree)
        texts = expected if isinstance(expected, tuple) else (expected,)
        if code != 1 or not all(text in out for text in texts):
            failures.append(f'{what}: exit {code}, expected "{expected}" in:\n{out}')
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
