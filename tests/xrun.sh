#!/bin/sh
# Runs a GUI program on its own virtual screen, so that tests never type into
# somebody's desktop and never depend on one being there. TARNEL_SCREEN sets
# the screen's size and depth (default 1280x1024x24).
exec xvfb-run -a -s "-screen 0 ${TARNEL_SCREEN:-1280x1024x24}" "$@"
