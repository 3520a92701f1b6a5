#!/bin/sh
# Runs a GUI program on its own virtual screen, so that tests never type into
# somebody's desktop and never depend on one being there.
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
