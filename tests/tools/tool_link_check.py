#!/usr/bin/env python3
# Fails when lumentra-tool's link line names the toolkit, GL or SDL: every command but `screen` (a program of its
# own) runs without them. Reads the link line from the build: Ninja's build.ninja or the Makefiles' link.txt.
# Usage: tool_link_check.py BUILD_DIR
import os
import re
import sys

build = sys.argv[1]
FORBIDDEN = re.compile(r'lumentra_ui\b|lumentra_glview\b|lumentra_gl\b|lumentra_host\b|libEGL|libGLES|libSDL|-lEGL|-lGLES|-lSDL')

line = None
ninja = os.path.join(build, 'build.ninja')
link_txt = os.path.join(build, 'tools', 'lumentra-tool', 'CMakeFiles', 'lumentra-tool.dir', 'link.txt')
if os.path.exists(ninja):
    inside = False
    for text in open(ninja):
        if text.startswith('build tools/lumentra-tool/lumentra-tool:'):
            inside = True
        elif inside and text.startswith('build '):
            break
        elif inside and text.strip().startswith('LINK_LIBRARIES'):
            line = text
            break
elif os.path.exists(link_txt):
    line = open(link_txt).read()
if line is None:
    sys.exit(f'no link line of lumentra-tool in {build}')
found = sorted(set(FORBIDDEN.findall(line)))
if found:
    print('lumentra-tool links ' + ', '.join(found) + ':\n' + line)
    sys.exit(1)
print('lumentra-tool links no toolkit, GL or SDL library')
