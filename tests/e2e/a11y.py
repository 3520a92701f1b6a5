#!/usr/bin/python3
# Reads what the program's windows show through the accessibility bus
# (AT-SPI), which GTK serves for every widget: the labels of a dialog's
# buttons, and the names a file chooser lists. xdotool sees only windows,
# not what is drawn in them.
#
#   a11y.py buttons         the labels of the buttons of the alert on the
#                           screen (GTK names an alert by its kind, not its
#                           title)
#   a11y.py files TITLE     the names in the file list of the window TITLE
#
# One name a line; status 1 when no such window shows within ten seconds.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def walk(node, depth=0):
    yield node
    if depth < 40:
        for child in children(node):
            yield from walk(child, depth + 1)


def window(title):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        for top in children(app):
            if top.get_name() == title or (title is None and top.get_role() == Atspi.Role.ALERT):
                return top
    return None


def buttons(top):
    return [n.get_name() for n in walk(top) if n.get_role() == Atspi.Role.PUSH_BUTTON and n.get_name()]


def files(top):
    # The chooser's list: a table whose first column holds an icon and the
    # name of each file.
    for table in walk(top):
        if table.get_role() == Atspi.Role.TABLE:
            names = []
            for row in range(Atspi.Table.get_n_rows(table)):
                cell = Atspi.Table.get_accessible_at(table, row, 0)
                if cell is not None:
                    names += [n.get_name() for n in walk(cell) if n.get_name()]
            return names
    return []


def main():
    what = sys.argv[1]
    title = sys.argv[2] if len(sys.argv) > 2 else None
    for _ in range(100):
        top = window(title)
        if top is not None:
            names = buttons(top) if what == "buttons" else files(top)
            if names:
                print("\n".join(names))
                return 0
        time.sleep(0.1)
    return 1


sys.exit(main())
