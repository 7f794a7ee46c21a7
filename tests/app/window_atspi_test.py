#!/usr/bin/env python3
"""The window as a screen reader meets it, end to end: vizo-setup --demo on
an X server of its own (Xvfb), its accessibility tree and events read over
AT-SPI (pyatspi) on a D-Bus session of its own, keys typed through AT-SPI's
device controller as a keyboard user types them.

Checks: the lists' label, entry and selection; the status line as a status
bar that announces its changes; the graphs as charts that take the focus
in the tab order, the EQ graph choosing the band with the arrow keys; the
EQ mode radios inside their named group; a menu opened with Alt and its
letter; the presets dialog's Invert buttons saying their polarity.

Usage: window_atspi_test.py PATH-TO-vizo-setup
Exits 77 (skipped) when the machine lacks Xvfb, a D-Bus session or
pyatspi (scripts/install-deps.sh installs them); 0 when every check holds.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
# Generous: the window may run under AddressSanitizer on a loaded machine.
DEADLINE_S = 90.0
SESSION_MARK = "VIZO_ATSPI_TEST_SESSION"

MOD1_MASK = 1 << 3  # Alt
KEY = {"Down": 0xFF54, "Right": 0xFF53, "Tab": 0xFF09, "Escape": 0xFF1B, "f": 0x66}


def skip(reason):
    print(f"SKIP: {reason} (scripts/install-deps.sh installs it)")
    sys.exit(SKIP)


def missing_requirement():
    for program in ("Xvfb", "dbus-run-session"):
        if shutil.which(program) is None:
            return f"{program} is not installed"
    if not any(os.path.exists(p) for p in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")):
        return "the AT-SPI bus (at-spi2-core) is not installed"
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        import pyatspi  # noqa: F401
    except (ImportError, ValueError) as error:
        return f"pyatspi is not available to {sys.executable} ({error})"
    return None


class Failure(Exception):
    pass


def end(process):
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_display():
    """An X server of our own on a free display; returns it and its name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,),
    )
    os.close(write_end)
    number = b""
    try:
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb ended without saying its display")
            number += chunk
    except Failure:
        end(xvfb)
        raise
    finally:
        os.close(read_end)
    return xvfb, ":" + number.decode().strip()


class Session:
    """Xvfb, the window on it, and what AT-SPI tells of the window."""

    def __init__(self, program):
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import GLib
        import pyatspi

        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.events = []
        self.home = tempfile.mkdtemp(prefix="vizo-atspi-")
        os.chmod(self.home, 0o700)
        self.window = None
        # Listening from before the window starts: its first changes count.
        for kind in (
            "object:property-change:accessible-name",
            "object:property-change:accessible-description",
            "object:text-changed",
            "object:state-changed:selected",
            "object:state-changed:focused",
            "object:state-changed:showing",
        ):
            pyatspi.Registry.registerEventListener(self.on_event, kind)
        env = dict(
            os.environ,
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            QT_ACCESSIBILITY="1",
            HOME=self.home,
            XDG_RUNTIME_DIR=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, "config"),
            XDG_DATA_HOME=os.path.join(self.home, "data"),
            XDG_CACHE_HOME=os.path.join(self.home, "cache"),
        )
        self.window = subprocess.Popen([program, "--demo"], env=env)

    def close(self):
        end(self.window)
        shutil.rmtree(self.home, ignore_errors=True)

    def on_event(self, event):
        try:
            source = event.source
            self.events.append(
                (event.type, source.getRoleName() if source else "", source.name if source else "", event.detail1, event.any_data)
            )
        except Exception:  # an object gone meanwhile says nothing
            pass

    def pump(self, seconds=0.05):
        end = time.monotonic() + seconds
        while True:
            while self.context.pending():
                self.context.iteration(False)
            if time.monotonic() >= end:
                return
            time.sleep(0.01)

    def wait_for(self, what, condition):
        deadline = time.monotonic() + DEADLINE_S
        while time.monotonic() < deadline:
            if self.window.poll() is not None:
                raise Failure(f"the window ended ({self.window.returncode}) while waiting for {what}")
            self.pump()
            try:
                value = condition()
            except Exception:  # the tree is still being built
                value = None
            if value:
                return value
        raise Failure(f"gave up waiting for {what}")

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "vizo-setup" and app.childCount > 0:
                return app
        return None

    def find(self, root, role, name=None):
        """The first object of the role (and name) under root, depth first."""
        def matches(acc):
            return acc.getRoleName() == role and (name is None or acc.name == name)

        stack = [root]
        while stack:
            acc = stack.pop()
            if acc is None:
                continue
            if matches(acc):
                return acc
            stack.extend(reversed([acc.getChildAtIndex(i) for i in range(acc.childCount)]))
        return None

    def key(self, name):
        self.pyatspi.Registry.generateKeyboardEvent(KEY[name], None, self.pyatspi.KEY_SYM)

    def alt_key(self, name):
        self.pyatspi.Registry.generateKeyboardEvent(MOD1_MASK, None, self.pyatspi.KEY_LOCKMODIFIERS)
        self.key(name)
        self.pyatspi.Registry.generateKeyboardEvent(MOD1_MASK, None, self.pyatspi.KEY_UNLOCKMODIFIERS)

    def has(self, acc, state):
        return acc.getState().contains(state)

    def labelled_by(self, acc):
        names = []
        for relation in acc.getRelationSet():
            if relation.getRelationType() == self.pyatspi.RELATION_LABELLED_BY:
                names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
        return names

    def text_of(self, acc):
        text = acc.queryText()
        return text.getText(0, text.characterCount)

    def selected_entries(self, combo):
        entries = combo.getChildAtIndex(0)
        return [
            entries.getChildAtIndex(i).name
            for i in range(entries.childCount)
            if self.has(entries.getChildAtIndex(i), self.pyatspi.STATE_SELECTED)
        ]

    def saw(self, kind, role, name, data=None):
        return any(
            e[0].startswith(kind) and e[1] == role and (name is None or e[2] == name) and (data is None or e[4] == data)
            for e in self.events
        )


def expect(condition, message):
    if not condition:
        raise Failure(message)


def check(session):
    p = session.pyatspi
    app = session.wait_for("the window on AT-SPI", session.application)
    window = session.wait_for("the main window", lambda: session.find(app, "dialog"))

    # The status line: a status bar, labelled, that announces each change.
    status = session.wait_for("the status bar", lambda: session.find(window, "status bar"))
    expect(status.description == "Status", f"status description {status.description!r}")
    expect(session.labelled_by(status) == ["Status :"], f"status labels {session.labelled_by(status)}")
    session.wait_for("the demo unit's connection", lambda: status.name == "Connected, Not Synced")
    expect(session.text_of(status) == "Connected, Not Synced", "status text")
    session.wait_for(
        "the status change announced",
        lambda: session.saw("object:property-change:accessible-name", "status bar", "Connected, Not Synced")
        and session.saw("object:text-changed:insert", "status bar", None, "Connected, Not Synced"),
    )

    # A list: its label, the entry it shows as text and as the selected entry.
    preset = session.find(window, "combo box", "Preset")
    expect(preset is not None, "no Preset list")
    expect(session.labelled_by(preset) == ["Preset"], f"Preset labels {session.labelled_by(preset)}")
    expect(session.text_of(preset) == "Setup", f"Preset text {session.text_of(preset)!r}")
    expect(session.selected_entries(preset) == ["Setup"], f"Preset selection {session.selected_entries(preset)}")

    # Chosen with the keyboard, the new entry is announced and selected.
    expect(preset.queryComponent().grabFocus(), "the Preset list took no focus")
    session.wait_for("the focus on Preset", lambda: session.has(preset, p.STATE_FOCUSED))
    session.events.clear()
    session.key("Down")
    session.wait_for("1 - Theater chosen", lambda: session.text_of(preset) == "1 - Theater")
    session.wait_for(
        "the entry announced",
        lambda: session.saw("object:text-changed:insert", "combo box", "Preset", "1 - Theater")
        and session.selected_entries(preset) == ["1 - Theater"],
    )
    expect(
        not any(e[0] == "object:state-changed:focused" and e[1] == "list item" for e in session.events),
        "the focus was said to go into the closed list",
    )

    # The graphs: charts in the tab order, the EQ graph choosing the band.
    measured = session.find(window, "chart", "Measured Response")
    eq = session.find(window, "chart", "EQ Response")
    expect(measured is not None and eq is not None, "the graphs are not charts")
    for graph in (measured, eq):
        expect(session.has(graph, p.STATE_FOCUSABLE), f"{graph.name} takes no focus")
        expect(graph.description, f"{graph.name} says nothing of what it shows")
    expect(measured.queryComponent().grabFocus(), "the measured graph took no focus")
    session.wait_for("the focus on the measured graph", lambda: session.has(measured, p.STATE_FOCUSED))
    session.key("Tab")
    session.wait_for("Tab onto the EQ graph", lambda: session.has(eq, p.STATE_FOCUSED))
    session.events.clear()
    session.key("Right")
    session.wait_for("band 2 chosen", lambda: " Band 2 of 8 selected" in eq.description)
    session.wait_for(
        "the band announced", lambda: session.saw("object:property-change:accessible-description", "chart", "EQ Response")
    )
    band = session.find(window, "combo box", "EQ Number")
    expect(session.text_of(band) == "2", f"EQ Number shows {session.text_of(band)!r}")

    # The EQ mode radios inside their named group.
    group = session.find(window, "panel", "EQ Mode")
    expect(group is not None, "no EQ Mode group")
    radios = [group.getChildAtIndex(i).name for i in range(group.childCount)]
    expect(radios == ["Manual", "Auto", "Self"], f"EQ Mode holds {radios}")

    # Alt with a menu's letter opens it; Escape closes it.
    file_menu = session.find(window, "menu item", "File")
    popup = file_menu.getChildAtIndex(0)
    session.alt_key("f")
    session.wait_for("the File menu open", lambda: session.has(popup, p.STATE_SHOWING))
    session.key("Escape")
    session.wait_for("the File menu closed", lambda: not session.has(popup, p.STATE_SHOWING))

    # The presets dialog: each Invert button says its column's polarity.
    next_button = session.find(window, "push button", "Next")
    next_button.queryAction().doAction(0)
    grid = session.wait_for(
        "the presets dialog",
        lambda: next(
            (c for c in (app.getChildAtIndex(i) for i in range(app.childCount)) if c and c.name == "Korrivan Quellstone VIZO Settings"),
            None,
        ),
    )
    invert = session.wait_for("its Invert buttons", lambda: session.find(grid, "push button", "4 - Custom, Invert Polarity"))
    before = invert.description
    expect(before in ("now +", "now -"), f"Invert says {before!r}")
    session.events.clear()
    invert.queryAction().doAction(0)
    after = "now -" if before == "now +" else "now +"
    session.wait_for("the polarity said anew", lambda: invert.description == after)
    session.wait_for(
        "the polarity announced",
        lambda: session.saw("object:property-change:accessible-description", "push button", "4 - Custom, Invert Polarity"),
    )
    slope = session.find(grid, "combo box", "2 - Rock, Low Pass Crossover Slope")
    expect(slope is not None, "no named slope list in the grid")
    expect(session.selected_entries(slope) == [session.text_of(slope)], "the grid's list selects no entry")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    reason = missing_requirement()
    if reason:
        skip(reason)
    if os.environ.get(SESSION_MARK) != "1":
        # The X server first, then a D-Bus session of our own that knows it:
        # the AT-SPI bus and its registry, started by the session, type the
        # keys on that display.
        try:
            xvfb, display = start_display()
        except Failure as failure:
            print(f"FAILED: {failure}")
            return 1
        try:
            env = dict(os.environ, DISPLAY=display, **{SESSION_MARK: "1"})
            return subprocess.call(["dbus-run-session", "--", sys.executable] + sys.argv, env=env)
        finally:
            end(xvfb)
    session = None
    try:
        session = Session(sys.argv[1])
        check(session)
    except Failure as failure:
        print(f"FAILED: {failure}")
        if session:
            for event in session.events[-40:]:
                print("  event:", event[:4], repr(event[4])[:80])
        return 1
    finally:
        if session:
            session.close()
    print("The window reads as it should through AT-SPI.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
