"""These cases run the Windows program (windows/kestravin.exe in the build
folder, made by the windows_build test) under Wine, on an Xvfb of its own and
in a Wine prefix of the case's own. Wine draws its message boxes itself, so
their texts are read through window_texts.exe, a Windows program of the tests'
own. Without a frame probe inside the program, pictures are screenshots taken
until they show what is expected."""

import glob
import os
import re
import shutil
import subprocess
import zipfile

from . import probes
from . import switch_cases
from . import viewer as v
from .registry import case
from .session import Failure, wait_until, wine_env

PROGRAM = "windows/kestravin.exe"
WINDOW_TEXTS = "windows/tests/windows/window_texts.exe"
SEND_KEYS = "windows/tests/windows/send_keys.exe"
RESOURCE_INFO = "windows/tests/windows/resource_info.exe"
START_PROGRAM = "windows/tests/windows/start_program.exe"
# A Windows user's programs end up in folders like these: with Latin-1 letters,
# with CJK letters, with a space.
FOLDER_NAMES = ["Ünïcødé", "漢字のフォルダ", "with space"]
# The installer makes these Start-menu entries, each giving its option.
SHORTCUTS = {"Kestravin": None, "Kestravin (fullscreen)": "--fullscreen", "Kestravin (window)": "--windowed"}
VIRTUAL_KEYS = {"Left": 0x25, "o": 0x4F, "l": 0x4C, "b": 0x42, "g": 0x47, "F1": 0x70, "Escape": 0x1B}
YES_NO = ["&Yes", "&No"]
QUESTION_TEXTS = ["Would You Like To Run In Fullscreen Mode?"] + YES_NO
REFUSAL_TEXTS = ["The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?"
                 .replace("\n", " ")] + YES_NO


def start(session, display, arguments=(), cwd=None, program=None):
    return session.start_windows_program("viewer", display, program or session.built(PROGRAM), arguments, cwd)


def windows_path(path):
    """Returns the path as Windows programs under Wine name it, on drive Z:."""
    return "Z:" + path.replace("/", "\\")


def program_in(session, name, pictures=True):
    """Copies the Windows program into a folder of the scratch folder named
    NAME, with img/ beside it unless `pictures` is false."""
    folder = session.path(name)
    os.makedirs(folder)
    shutil.copy(session.built(PROGRAM), folder)
    if pictures:
        shutil.copytree(v.IMAGES, os.path.join(folder, "img"))
    return os.path.join(folder, "kestravin.exe")


def start_as_user(session, display, how, program, arguments=(), cwd=None):
    """Starts the program by start_program.exe HOW: "console" as from cmd.exe,
    "debugger" with no console and under a debugger."""
    return session.start_windows_program("start_program_%d" % len(session.processes), display,
                                         session.built(START_PROGRAM),
                                         [how, windows_path(program)] + list(arguments), cwd)


def text_seen(starter):
    """Returns what start_program reported once the program ended: its exit
    code and the console's lines, or the strings it gave the debugger."""
    starter.expect_exit_code(0, timeout=60)
    with open(starter.log, encoding="utf-8", errors="replace") as log:
        lines = log.read().splitlines()
    reported = {"console": [], "debug": [], "exit": []}
    for line in lines:
        kind, _, text = line.partition(": ")
        if kind in reported:
            reported[kind].append(text)
    if len(reported["exit"]) != 1:
        raise Failure("start_program reported no exit code:\n" + "\n".join(lines))
    return int(reported["exit"][0]), reported["console"] or reported["debug"]


def expect_text_seen(starter, code, lines, what):
    seen_code, seen = text_seen(starter)
    if (seen_code, seen) != (code, lines):
        raise Failure("%s: exit code %d and %s, expected %d and %s" % (what, seen_code, seen, code, lines))


def linux_text(session, argument):
    """Returns the Linux program's exit code and lines of output for one
    option."""
    done = subprocess.run([session.built("kestravin"), argument], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=30)
    return done.returncode, done.stdout.splitlines()


def no_picture_line(folder):
    return ("kestravin: no picture could be loaded from %s\\img: " % windows_path(folder) +
            ", ".join(name + " (missing)" for name in v.TEXTURE_FILES))


def run_wine(session, display, arguments, given="", encoding="utf-8", stderr=subprocess.DEVNULL, timeout=30):
    """Runs `wine ARGUMENTS` on the display to its end, with `given` on its
    standard input; the finished process, its output read in `encoding`."""
    return subprocess.run(["wine"] + list(arguments), env=wine_env(display.env, session.wine_prefix()), input=given,
                          stdout=subprocess.PIPE, stderr=stderr, encoding=encoding, timeout=timeout)


def set_registry_value(session, display, key, name, data, kind="REG_SZ"):
    """Sets the value NAME of the registry key, its default value where NAME
    is None."""
    done = run_wine(session, display, ["reg", "add", key] + (["/v", name] if name else ["/ve"]) +
                    ["/t", kind, "/d", data, "/f"], stderr=subprocess.STDOUT, timeout=60)
    if done.returncode != 0:
        raise Failure("reg add %s %s: %s" % (key, name, done.stdout))


def set_log_pixels(session, display, dpi):
    """Sets Wine's dots per inch, where its configuration sets them."""
    set_registry_value(session, display, "HKCU\\Control Panel\\Desktop", "LogPixels", str(dpi), "REG_DWORD")


def run_windows_helper(session, display, helper, arguments=(), given=None):
    """Runs one of the tests' Windows programs to its end, with `given` on
    its standard input; its output."""
    return run_wine(session, display, [session.built(helper)] + list(arguments), given or "", timeout=120).stdout


def run_command_line(session, display, command):
    """Runs COMMAND as a package manager or a script runs an uninstall
    entry's command: the command line as it is (Wine would quote arguments
    anew), to the end of its process; its exit code."""
    output = run_windows_helper(session, display, START_PROGRAM, ["wait"], command)
    exit = re.search(r"^exit: (\d+)$", output, re.M)
    if not exit:
        raise Failure("%s did not run: %s" % (command, output))
    return int(exit.group(1))


def press(session, display, *keys, how=""):
    """Presses the keys in the foreground window; `how` "+" only holds them
    down, "-" only lets them go."""
    run_windows_helper(session, display, SEND_KEYS, ["%s%x" % (how, VIRTUAL_KEYS[key]) for key in keys])


def windows_of_wine(session, display):
    """Returns (title, class, foreground, texts of the children) of each
    visible top-level window."""
    return [(fields[1], fields[2], fields[3] == "1", fields[4:]) for fields in
            ([field.strip() for field in line.split("\t")]
             for line in run_windows_helper(session, display, WINDOW_TEXTS).splitlines()) if len(fields) >= 4]


def expect_box(session, display, program, title, texts):
    """Returns the message box TITLE once it is on screen, showing TEXTS (its
    text and its buttons, among its children's)."""
    box = display.wait_for_window(title, program)

    def shown():
        return any(name == title.strip() and all(text in children for text in texts)
                   for name, _, _, children in windows_of_wine(session, display))
    wait_until(shown, 30, lambda: "no box \"%s\" with %s: %s" % (title, texts, windows_of_wine(session, display)),
               step=0.2)
    return box


def focus(session, display, window, title):
    """Gives the window the X focus, and waits until Wine has made it the
    foreground window, whose thread the keys go to."""
    display.focus(window)
    wait_until(lambda: any(name == title.strip() and foreground
                           for name, _, foreground, _ in windows_of_wine(session, display)),
               20, lambda: "\"%s\" did not become the foreground window: %s"
               % (title, windows_of_wine(session, display)), step=0.1)


def answer(session, display, program, title, texts, *keys):
    """Types KEYS in the box, and waits until it is gone."""
    box = expect_box(session, display, program, title, texts)
    focus(session, display, box, title)
    display.key(*keys)
    wait_until(lambda: not box.is_viewable(), 10, "the box \"%s\" stayed after %s" % (title, " ".join(keys)))


def viewer_window(display, program, previous=None):
    """Returns the viewer's window once on screen; after a switch, a new one,
    not `previous`, which may linger a moment."""
    def shown():
        if program.ended():
            raise Failure("the viewer ended (%r):\n%s" % (program.exit, program.output()))
        return next((window for window in v.viewer_windows(display)
                     if window != previous and window.is_viewable()), None)
    return wait_until(shown, 20, "no new viewer window on screen")


def expect_window(session, display, program, previous=None, size=(1024, 768)):
    """Returns the viewer window, in the foreground, with its client area of
    `size` (1024x768 at 100 % scale)."""
    window = viewer_window(display, program, previous)
    wait_until(lambda: window.size() == size, 10,
               lambda: "client area %s, expected %dx%d" % ((window.size(),) + size))
    focus(session, display, window, v.TITLE)
    return window


def wait_for_shot(display, program, window, name, check, explain, timeout=20):
    """Takes screenshots until `check(shot)` holds; returns the last one."""
    last = {}

    def shows():
        if program.ended():
            raise Failure("the viewer ended (%r):\n%s" % (program.exit, program.output()))
        last["shot"] = display.screenshot(window, name) or last.get("shot")
        return last["shot"] is not None and check(last["shot"])
    wait_until(shows, timeout, lambda: explain(last["shot"]) if last.get("shot") else "no screenshot of " + name,
               step=0.05)
    return last["shot"]


def wait_for_scene(display, program, window, name):
    return wait_for_shot(display, program, window, name, probes.shows_textured_scene,
                         lambda shot: "no textured scene in " + probes.describe(shot))


def hold_until(session, display, program, window, key, name, check, explain):
    """Holds KEY until the picture shows `check`: a key acts on the frames
    drawn while it is held."""
    press(session, display, key, how="+")
    try:
        return wait_for_shot(display, program, window, name, check, explain)
    finally:
        press(session, display, key, how="-")


def close(program, window):
    window.send_close_request()
    program.expect_exit_code(0)


def without_fans(pixels):
    """Returns the picture with the columns the spinning fans sweep blacked
    out."""
    width = pixels.shape[1]
    masked = pixels.copy()
    masked[:, int(width * 0.3):int(width * 0.7)] = 0
    return masked


def linux_picture(session):
    """Returns the Linux program's starting picture, windowed on an Xvfb of its
    own."""
    display = session.start_xvfb("1280x1024")
    viewer = session.start_viewer(display, arguments=["--windowed"])
    window = v.wait_for_viewer(display, viewer)
    shot = v.wait_for_scene(display, viewer, window, "linux_start")
    viewer.press(display, "Escape")
    viewer.expect_exit_code(27)
    return shot


@case(labels=("wine",))
def wine_question_yes_then_refusal(session):
    """Return in the question is Yes; Xvfb cannot switch to 1024x768, so
    the refusal box follows, whose Yes gives the window; Escape ends with
    27."""
    display = session.start_xvfb("1280x1024")
    viewer = start(session, display)
    answer(session, display, viewer, v.QUESTION, QUESTION_TEXTS, "Return")
    answer(session, display, viewer, v.REFUSAL, REFUSAL_TEXTS, "Return")
    window = expect_window(session, display, viewer)
    wait_for_scene(display, viewer, window, "wine_start")
    press(session, display, "Escape")
    viewer.expect_exit_code(27)


@case(labels=("wine",))
def wine_question_no_window(session):
    """Tab and Return in the question are No: the window, titled and with
    its 1024x768 client area, shows the Linux program's picture away from
    the fans; closing it ends with 0."""
    expected = linux_picture(session)
    display = session.start_xvfb("1280x1024")
    viewer = start(session, display)
    answer(session, display, viewer, v.QUESTION, QUESTION_TEXTS, "Tab", "Return")
    window = expect_window(session, display, viewer)

    def difference(shot):
        return abs(without_fans(shot.pixels).astype(int) - without_fans(expected.pixels).astype(int)).mean()
    shot = wait_for_shot(display, viewer, window, "wine_start", lambda shot: difference(shot) <= 2.0,
                         lambda shot: "the picture differs from Linux's by %.2f on average" % difference(shot))
    close(viewer, window)
    return "mean difference from Linux's picture %.2f" % difference(shot)


@case(labels=("wine",), timeout=180)
def wine_keys(session):
    """Left turns the view and O puts it back; L lights, B blends, G fogs,
    each as on Linux; F1 on Xvfb asks the refusal question, whose Yes gives
    a new window; Escape ends with 27."""
    display = session.start_xvfb("1280x1024")
    viewer = start(session, display, ["--windowed"])
    window = expect_window(session, display, viewer)
    start_shot = wait_for_scene(display, viewer, window, "start")

    def changed_text(shot):
        return "%s differs by %.0f%% from the start" % (shot.name, 100 * probes.changed_share(start_shot, shot))
    hold_until(session, display, viewer, window, "Left", "turned", lambda shot: probes.changed_share(start_shot, shot) >= 0.10,
               changed_text)
    hold_until(session, display, viewer, window, "o", "reset", switch_cases.shows_start(start_shot), changed_text)
    lit, blended = switch_cases.lighting_and_blending_checks(start_shot)
    for key, name, check in (("l", "lit", lit), ("l", "unlit", switch_cases.shows_start(start_shot)),
                             ("b", "blended", blended), ("b", "unblended", switch_cases.shows_start(start_shot))):
        hold_until(session, display, viewer, window, key, name, check, probes.describe)
    fog = switch_cases.fog_check(start_shot, "exp2")
    hold_until(session, display, viewer, window, "g", "fog_exp2", fog, probes.describe)
    press(session, display, "F1")
    answer(session, display, viewer, v.REFUSAL, REFUSAL_TEXTS, "Return")
    window = expect_window(session, display, viewer, window)
    wait_for_scene(display, viewer, window, "new_window")
    press(session, display, "Escape")
    viewer.expect_exit_code(27)


@case(labels=("wine",), needs_root=True)
def wine_display_mode(session):
    """On Xorg's dummy driver (which needs root) Yes gives the 1024x768 mode;
    F1 gives the desktop's mode and a window back, F1 again 1024x768; Escape
    ends with 27 and the desktop's mode is back."""
    display = session.start_xorg_dummy()
    desktop = display.display_mode()
    viewer = start(session, display)
    answer(session, display, viewer, v.QUESTION, QUESTION_TEXTS, "Return")

    def expect_mode(mode):
        wait_until(lambda: display.display_mode()[0] == mode, 20,
                   lambda: "screen %s, expected %s" % (display.display_mode()[0], mode), step=0.5)
    expect_mode("1024x768")
    window = expect_window(session, display, viewer)
    wait_for_scene(display, viewer, window, "fullscreen")
    press(session, display, "F1")
    expect_mode(desktop[0])
    window = expect_window(session, display, viewer, window)
    wait_for_scene(display, viewer, window, "windowed")
    press(session, display, "F1")
    expect_mode("1024x768")
    window = expect_window(session, display, viewer, window)
    wait_for_scene(display, viewer, window, "fullscreen_again")
    press(session, display, "Escape")
    viewer.expect_exit_code(27)
    expect_mode(desktop[0])


@case(labels=("wine",))
def wine_broken_pictures(session):
    """A cut-off img/img.bmp, a folder for img/img2.bmp and a device
    (/dev/null, which Wine shows as a character device) for img/img4.bmp bring
    "Image file conversion error.", then "Failed to open DIB file
    img/img2.bmp." and the same for img/img4.bmp, each in an "Error" box; then
    the ground shows in its plain colour with the rest of the scene."""
    folder = v.folder_with_cut_ground(session)
    for name in ("img2.bmp", "img4.bmp"):
        os.remove(os.path.join(folder, "img", name))
    os.mkdir(os.path.join(folder, "img", "img2.bmp"))
    os.symlink("/dev/null", os.path.join(folder, "img", "img4.bmp"))
    display = session.start_xvfb("1280x1024")
    viewer = start(session, display, ["--windowed"], cwd=folder)
    for text in ("Image file conversion error.", "Failed to open DIB file img/img2.bmp.",
                 "Failed to open DIB file img/img4.bmp."):
        answer(session, display, viewer, "Error", [text, "OK"], "Return")
    window = expect_window(session, display, viewer)
    wait_for_shot(display, viewer, window, "plain_ground",
                  lambda shot: (probes.is_sky_blue(probes.region_mean(shot, probes.SKY))
                                and probes.is_plain(probes.region_mean(shot, probes.NEAR_GROUND), 204)
                                and (probes.is_roof_tiles(probes.region_mean(shot, probes.GABLE))
                                     or probes.is_wood(probes.region_mean(shot, probes.PYRAMID)))),
                  probes.describe)
    press(session, display, "Escape")
    viewer.expect_exit_code(27)


@case(labels=("wine",), timeout=180)
def wine_folder_names(session):
    """The program in a folder with Latin-1 letters, in one with CJK letters
    and in one with a space, each started from another working folder with no
    img/, finds its pictures beside it and shows the textured scene; Escape
    ends with 27."""
    display = session.start_xvfb("1280x1024")
    elsewhere = session.path("elsewhere")
    os.mkdir(elsewhere)
    for name in FOLDER_NAMES:
        viewer = start(session, display, ["--windowed"], cwd=elsewhere, program=program_in(session, name))
        window = expect_window(session, display, viewer)
        wait_for_scene(display, viewer, window, "scene")
        press(session, display, "Escape")
        viewer.expect_exit_code(27)


@case(labels=("wine",), timeout=180)
def wine_text_seen(session):
    """Started from a console (with no standard handles, as cmd.exe starts a
    window program), --help, --version and an unknown option print what the
    Linux program prints, with its exit codes; with no picture, the reason
    names the CJK folder as it is, after the "Initialization Failed." box,
    and the program ends with 1.
    Started with no console, under a debugger, the reasons go to the
    debugger output."""
    display = session.start_xvfb("1280x1024")
    for argument in ("--help", "--version", "--bogus"):
        code, lines = linux_text(session, argument)
        expect_text_seen(start_as_user(session, display, "console", session.built(PROGRAM), [argument]), code, lines,
                         "kestravin " + argument + " from a console")
    expect_text_seen(start_as_user(session, display, "debugger", session.built(PROGRAM), ["--bogus"]), 2,
                     linux_text(session, "--bogus")[1], "kestravin --bogus under a debugger")
    for how, name in (("console", FOLDER_NAMES[1]), ("debugger", FOLDER_NAMES[0])):
        program = program_in(session, name, pictures=False)
        starter = start_as_user(session, display, how, program, ["--windowed"], cwd=os.path.dirname(program))
        answer(session, display, starter, "ERROR", ["Initialization Failed.", "OK"], "Return")
        expect_text_seen(starter, 1, [no_picture_line(os.path.dirname(program))],
                         "no picture in %s, %s" % (name, how))


UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestravin"
# CPack's installer kept its folders' names in this key, and wrote a value of
# its own in the uninstall entry.
OLD_INSTALLER_KEY = "HKLM\\Software\\Kestravin maintainers\\Kestravin"
OLD_INSTALLER_ENTRY = ("StartMenu",)
# This folder's name has a blank and the characters cmd.exe gives a meaning to.
ODD_FOLDER = "C:\\Games & Fun (1) ^!OS!\\Kestravin"
PACKAGE_NAME = "kestravin-1.4-windows-x86_64"
# The icon has this grass, which NSIS's own header picture has none of.
ICON_GRASS = (69, 122, 38)


def registry_values(session, display, key):
    """Returns {name: (type, data)} of the registry key, None when it is not
    there."""
    done = run_wine(session, display, ["reg", "query", key])
    if done.returncode != 0:
        return None
    fields = (re.split(r" {4}", line.strip()) for line in done.stdout.splitlines())
    return {field[0]: (field[1], field[2] if len(field) > 2 else "") for field in fields
            if len(field) >= 2 and field[1].startswith("REG_")}


def in_prefix(session, path):
    """Returns a path on the prefix's drive C: as this machine names it."""
    return os.path.join(session.wine_prefix(), "drive_c", *path[3:].split("\\"))


def temporary_files(session):
    """Returns everything in the prefix's temporary folders."""
    drive = os.path.join(session.wine_prefix(), "drive_c")
    found = set()
    for top in glob.glob(os.path.join(drive, "users", "*", "Temp")) + [os.path.join(drive, "windows", "temp")]:
        for folder, folders, files in os.walk(top):
            found.update(os.path.join(folder, name) for name in folders + files)
    return found


def check_readme(readme, help_lines):
    """Checks the Windows users' README: UTF-8 with a byte-order mark, CRLF
    line ends, the keys as --help lists them, no build or test commands."""
    if not readme.startswith(b"\xef\xbb\xbf"):
        raise Failure("README.txt has no byte-order mark")
    if readme.count(b"\n") != readme.count(b"\r\n"):
        raise Failure("README.txt has line ends without CR")
    lines = readme[3:].decode("utf-8").split("\r\n")
    keys = help_lines[help_lines.index("Keys:") + 1:]
    keys = keys[:keys.index("")]
    at = lines.index(keys[0]) if keys[0] in lines else -1
    if lines[at:at + len(keys)] != keys:
        raise Failure("README.txt lacks the keys as --help lists them: %s" % keys)
    for developers in ("cmake", "tools/", "ctest", "screenshot.png"):
        if developers in "\n".join(lines):
            raise Failure("README.txt is the developers': it has %r" % developers)


def check_installer_pages(session, display, installer):
    """Checks the installer's first page: its header shows the program's icon,
    and the branding text is the program's name, not NSIS's; Escape and Yes end
    it."""
    program = session.start_windows_program("installer_pages", display, installer)
    title = "Kestravin Setup "  # NSIS ends its captions with a blank
    window = expect_box(session, display, program, title, ["Kestravin"])
    texts = wait_until(lambda: next((children for name, _, _, children in windows_of_wine(session, display)
                                     if name == title.strip()), None),
                       30, lambda: "no installer page: %s" % windows_of_wine(session, display), step=0.2)
    if any("Nullsoft" in text for text in texts):
        raise Failure("the installer's pages name NSIS: %s" % texts)

    def shows_icon(shot):
        band = shot.pixels[:90].astype(int)
        return (abs(band - ICON_GRASS).max(axis=2) <= 24).sum() >= 50
    wait_for_shot(display, program, window, "installer_page", shows_icon,
                  lambda shot: "no icon in the header of the installer's page")
    focus(session, display, window, title)
    display.key("Escape")
    answer(session, display, program, title, ["Are you sure you want to quit Kestravin Setup?", "&Yes"], "Return")
    program.wait_for_exit(30)


def check_uninstall_entry(values, folder):
    """Checks what Windows' list of programs reads, of the kinds it reads, and
    no value an earlier installer wrote."""
    expected = {"DisplayName": ("REG_SZ", "Kestravin 1.4"), "DisplayVersion": ("REG_SZ", "1.4"),
                "InstallLocation": ("REG_SZ", folder), "NoModify": ("REG_DWORD", "0x1"),
                "NoRepair": ("REG_DWORD", "0x1")}
    wrong = {name: values.get(name) for name, value in expected.items() if values.get(name) != value}
    kind, size = values.get("EstimatedSize", ("", "0"))
    if kind != "REG_DWORD" or not 1000 <= int(size, 16) <= 100000:
        wrong["EstimatedSize"] = values.get("EstimatedSize")
    if not values.get("UninstallString", ("", ""))[1].startswith('"%s\\Uninstall.exe"' % folder):
        wrong["UninstallString"] = values.get("UninstallString")
    # Run by cmd.exe, which then takes Uninstall.exe away.
    if not re.match(r'"C:\\windows\\system32\\cmd\.exe" .*"%s\\Uninstall\.exe" /S ' % re.escape(folder),
                    values.get("QuietUninstallString", ("", ""))[1], re.I):
        wrong["QuietUninstallString"] = values.get("QuietUninstallString")
    wrong.update({name: value for name, value in values.items() if name in OLD_INSTALLER_ENTRY})
    if wrong:
        raise Failure("the uninstall entry has %s" % wrong)


def check_uninstall(session, display, key, command, folder, made, menu, temporary, by_itself=False):
    """Runs the uninstall command as a package manager does and waits for
    it: once it has returned, the entry, the Start-menu entries, the
    program's files, Uninstall.exe, its folder and each folder the
    installer made are gone, and nothing is new in the temporary folders.
    Uninstall.exe run `by_itself` leaves its own file and those folders for
    a moment."""
    code = run_command_line(session, display, command)
    if code != 0:
        raise Failure("%s: exit code %d" % (command, code))

    def left(itself):
        installed = in_prefix(session, folder)
        paths = [os.path.join(installed, name) for name in ("kestravin.exe", "img", "README.txt")] + [menu]
        if itself:
            paths += [os.path.join(installed, "Uninstall.exe"), installed, in_prefix(session, made)]
        return [path for path in paths + sorted(temporary_files(session) - temporary) if os.path.exists(path)]
    at_return = left(not by_itself) + ([key] if registry_values(session, display, key) is not None else [])
    if at_return:
        raise Failure("left when %s had returned: %s" % (command, at_return))
    wait_until(lambda: not left(True), 10, lambda: "left after %s: %s" % (command, left(True)), step=0.2)


def plant_old_installer(session, display, folder, menu):
    """Puts in place what the installer CPack made, which came before ours,
    leaves when installed for all users: its key of the publisher's, its values
    in the uninstall entry, and Uninstall.lnk in the Start-menu folder."""
    for key, name, data in ((OLD_INSTALLER_KEY, None, folder), (OLD_INSTALLER_KEY, "Start Menu Folder", "Kestravin"),
                            ("HKLM\\" + UNINSTALL_KEY, "StartMenu", "Kestravin")):
        set_registry_value(session, display, key, name, data)
    os.makedirs(menu)
    with open(os.path.join(menu, "Uninstall.lnk"), "wb") as link:
        link.write(b"L\0\0\0")


def running_programs(session, display):
    """Returns the names of the session's running Windows programs, lower case."""
    done = run_wine(session, display, ["wmic", "process", "get", "name"], encoding="utf-16")
    return [line.strip().lower() for line in done.stdout.splitlines()[1:] if line.strip()]


def machine_wide_traces(session, display):
    """Returns what is in the folders for all users, and the keys of all users'
    software and uninstall entries, which a per-user install must leave alone."""
    drive = os.path.join(session.wine_prefix(), "drive_c")
    found = set()
    for top in ("Program Files", "Program Files (x86)", "ProgramData"):
        for folder, folders, files in os.walk(os.path.join(drive, top)):
            found.update(os.path.join(folder, name) for name in folders + files)
    for key in ("HKLM\\Software", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"):
        found.update(run_wine(session, display, ["reg", "query", key]).stdout.split("\n"))
    return found


@case(labels=("wine",), timeout=300)
def wine_packages(session):
    """cpack's ZIP holds the program, img/, LICENSE.txt and README.txt, a
    README for Windows users with --help's keys. Its NSIS installer carries
    the program's version and icon, and its name and icon on its pages; run
    with /S it installs under Program Files with the three Start-menu
    entries and an uninstall entry of the kinds Windows reads; the installed
    program, whose resources carry its name, version 1.4, its icon and its
    DPI awareness, shows its textures when started from another folder, at
    150 % scaling in a 1536x1152 window; the
    entry's quiet uninstall command, waited for, has taken everything away
    when it returns, and leaves nothing in the temporary folders. Installed
    over what CPack's earlier installer left, it takes that away. With
    /CurrentUser and a folder whose parent is not there, named with a blank,
    & and other characters cmd.exe reads, it installs for the user alone,
    with nothing in the folders or keys of all users, and the quiet command
    takes that parent away too; Uninstall.exe /S alone takes everything but
    itself and its folders at once, those a moment later, also after an
    install over an earlier one. A folder with a % is refused."""
    packages = session.path("packages")
    # makensis misreads its own Modern UI in a Turkish locale (/IfNDef).
    done = subprocess.run(["cpack", "--config", os.path.join(session.built("windows"), "CPackConfig.cmake"),
                           "-B", packages], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=120, env=dict(os.environ, LC_ALL="C.UTF-8"))
    if done.returncode != 0:
        raise Failure("cpack: %d\n%s" % (done.returncode, done.stdout))
    with zipfile.ZipFile(os.path.join(packages, PACKAGE_NAME + ".zip")) as archive:
        names = set(archive.namelist())
        expected = {PACKAGE_NAME + "/" + path for path in ["kestravin.exe", "README.txt", "LICENSE.txt"] +
                    ["img/" + picture for picture in v.TEXTURE_FILES]}
        if not expected <= names:
            raise Failure("the ZIP lacks %s" % sorted(expected - names))
        check_readme(archive.read(PACKAGE_NAME + "/README.txt"), linux_text(session, "--help")[1])

    # Large enough for the window at 150 %.
    display = session.start_xvfb("2560x1600")
    installer = os.path.join(packages, PACKAGE_NAME + ".exe")
    resources = [line.strip() for line in
                 run_windows_helper(session, display, RESOURCE_INFO, [windows_path(installer)]).splitlines()]
    for line in ("ProductName=Kestravin", "ProductVersion=1.4", "IconSizes=16 24 32 48 64 256",
                 "ExecutionLevel=highestAvailable"):
        if line not in resources:
            raise Failure("%s is not among the installer's resources: %s" % (line, resources))
    check_installer_pages(session, display, installer)

    temporary = temporary_files(session)
    folder = "C:\\Program Files\\Kestravin"
    menu = os.path.join(session.wine_prefix(), "drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu",
                        "Programs", "Kestravin")
    plant_old_installer(session, display, folder, menu)
    session.start_windows_program("installer", display, installer, ["/S"]).expect_exit_code(0, timeout=60)
    old = registry_values(session, display, OLD_INSTALLER_KEY)
    if os.path.exists(os.path.join(menu, "Uninstall.lnk")) or old is not None:
        raise Failure("left of CPack's installer: Uninstall.lnk %s, its key %s"
                      % (os.path.exists(os.path.join(menu, "Uninstall.lnk")), old))
    for path in [os.path.join(in_prefix(session, folder), name) for name in ("kestravin.exe", "README.txt",
                                                                             "LICENSE.txt", "img/pir.bmp")] + [
            os.path.join(menu, entry + ".lnk") for entry in SHORTCUTS]:
        if not os.path.exists(path):
            raise Failure("not installed: %s" % path)
    for entry, option in SHORTCUTS.items():
        with open(os.path.join(menu, entry + ".lnk"), "rb") as link:
            if option and option.encode("utf-16-le") not in link.read():
                raise Failure("\"%s\" does not start the program with %s" % (entry, option))
    key = "HKLM\\" + UNINSTALL_KEY
    values = registry_values(session, display, key) or {}
    check_uninstall_entry(values, folder)

    program = folder + "\\kestravin.exe"
    resources = [line.strip() for line in run_windows_helper(session, display, RESOURCE_INFO, [program]).splitlines()]
    for line in ("ProductName=Kestravin", "ProductVersion=1.4", "IconSizes=16 24 32 48 64 256",
                 "DpiAwareness=PerMonitorV2, PerMonitor", "Dependency=Microsoft.Windows.Common-Controls 6.0.0.0"):
        if line not in resources:
            raise Failure("%s is not among the program's resources: %s" % (line, resources))
    # As the installer's: elevation only where the user has it.
    resources = run_windows_helper(session, display, RESOURCE_INFO, [folder + "\\Uninstall.exe"]).splitlines()
    if "ExecutionLevel=highestAvailable" not in [line.strip() for line in resources]:
        raise Failure("Uninstall.exe's execution level is not highestAvailable: %s" % resources)
    set_log_pixels(session, display, 144)
    elsewhere = session.path("elsewhere")
    os.mkdir(elsewhere)
    viewer = start(session, display, ["--windowed"], cwd=elsewhere, program=program)
    window = expect_window(session, display, viewer, size=(1536, 1152))
    wait_for_scene(display, viewer, window, "installed")
    press(session, display, "Escape")
    viewer.expect_exit_code(27)
    check_uninstall(session, display, key, values["QuietUninstallString"][1], folder, folder, menu, temporary)

    # The command line as it is: /D= takes no quotes, blanks and all.
    machine_wide = machine_wide_traces(session, display)
    code = run_command_line(session, display, '"%s" /S /CurrentUser /D=%s' % (windows_path(installer), ODD_FOLDER))
    user_menu = glob.glob(os.path.join(session.wine_prefix(), "drive_c", "users", "*", "AppData", "Roaming",
                                       "Microsoft", "Windows", "Start Menu", "Programs", "Kestravin"))
    new = sorted(machine_wide_traces(session, display) - machine_wide)
    if code != 0 or not user_menu or new:
        raise Failure("/CurrentUser: exit code %d, the user's Start-menu folder %s, new for all users %s"
                      % (code, user_menu, new))
    key = "HKCU\\" + UNINSTALL_KEY
    values = registry_values(session, display, key) or {}
    check_uninstall_entry(values, ODD_FOLDER)
    check_uninstall(session, display, key, values["QuietUninstallString"][1], ODD_FOLDER,
                    ODD_FOLDER.rsplit("\\", 1)[0], user_menu[0], temporary)

    folder = "C:\\Games\\Kestravin"
    # Installed twice, the second over the first: what the first's
    # uninstaller left running must not take the new Uninstall.exe away.
    for _ in range(2):
        session.start_windows_program("installer", display, installer, ["/S", "/CurrentUser", "/D=" + folder]
                                      ).expect_exit_code(0, timeout=60)
    wait_until(lambda: "cmd.exe" not in running_programs(session, display), 20,
               lambda: "still running: %s" % running_programs(session, display), step=0.5)
    check_uninstall(session, display, key, '"%s\\Uninstall.exe" /S' % folder, folder, "C:\\Games", user_menu[0],
                    temporary, by_itself=True)
    session.start_windows_program("installer", display, installer, ["/S", "/D=C:\\Games\\50%\\Kestravin"]
                                  ).expect_exit_code(2, timeout=60)
    if os.path.exists(in_prefix(session, "C:\\Games")):
        raise Failure("a folder with a %% was installed into: %s" % os.listdir(in_prefix(session, "C:\\Games")))
    return "ZIP %d bytes, installer %d bytes" % tuple(os.path.getsize(os.path.join(packages, PACKAGE_NAME + suffix))
                                                    for suffix in (".zip", ".exe"))


@case(labels=("wine",), timeout=240)
def wine_platform_cases(session):
    """Runs the platform case table on Wine's Win32 (win32_platform_tests.exe),
    on a 1024x768 Xvfb without a window manager, typed at with SendInput."""
    display = session.start_xvfb("1024x768")
    tests = session.start_windows_program("win32_platform_tests", display,
                                          session.built("windows/tests/windows/win32_platform_tests.exe"))
    exit = tests.wait_for_exit(200)
    if exit.code != 0:
        raise Failure("win32_platform_tests: %r\n%s" % (exit, tests.output()))
    return next((line for line in reversed(tests.output().splitlines()) if "PASSED" in line), "")
