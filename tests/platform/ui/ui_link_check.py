#!/usr/bin/env python3
# Fails when a program that uses only the toolkit (test_ui) links GL: EGL and GLES come with glview alone. Reads the
# link line from the build: Ninja's build.ninja or the Makefiles' link.txt.
# Usage: ui_link_check.py BUILD_DIR
import os
import re
import sys

build = sys.argv[1]
FORBIDDEN = re.compile(r'lumentra_glview\b|lumentra_gl\b|libEGL|libGLES|-lEGL|-lGLES')
program = 'tests/platform/ui/test_ui'

line = None
ninja = os.path.join(build, 'build.ninja')
link_txt = os.path.join(build, 'tests', 'platform', 'ui', 'CMakeFiles', 'test_ui.dir', 'link.txt')
if os.path.exists(ninja):
    inside = False
    for text in open(ninja):
        if text.startswith(f'build {program}:'):
            inside = True
        elif inside and text.startswith('build '):
            break
        elif inside and text.strip().startswith('LINK_LIBRARIES'):
            line = text
            break
elif os.path.exists(link_txt):
    line = open(link_txt).read()
if line is None:
    sys.exit(f'no link line of {program} in {build}')
found = sorted(set(FORBIDDEN.findall(line)))
if found:
    print(f'{program} links ' + ', '.join(found) + ':\n' + line)
    sys.exit(1)
print(f'{program} links no GL library')
