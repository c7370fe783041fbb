#!/usr/bin/env python3
"""The questions on a PC's own screen at boot.

Boots the guest of make_guest.sh in QEMU with the standard VGA and no serial
console (the serial line only carries the guest's report), takes a
screendump through QMP while each question waits, and holds the picture to
the questions' text: every cell of the question's two rows must equal,
pixel for pixel, the glyph that GNU Unifont has for the character there
(a kanji's two halves side by side), so that a block, a half out of place
or a glyph of another font fails. After the questions the guest reports
whether the console's font and Unicode map equal those before them.

    console_test.py SETPRIV QEMU KERNEL INITRAMFS ROOT_IMAGE UNIFONT_HEX
                    JAPANESE_HEX WORK_DIR [--helper-killed]
                    [KERNEL_ARGUMENT...]

At the date question an invalid date is typed, which must show with the
message and the question again; the time question is left to its time
limit. With --helper-killed the guest kills askdate-boot during the first
question (askdate-kill.service): the second is never asked, and the font
must come back all the same. Leaves WORK_DIR/date.png, invalid.png and
time.png, the screens of each stage. Ends with status 0 when all holds, 1 when not, 77 when QEMU is
missing.
"""

import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import time
import zlib

# The hardware clock at power-on: Friday 1 January 2027, in UTC (the guest
# has no zone).
RTC_BASE = "2027-01-01T10:00:00"
DATE_SHOWN = "現在の日付は 2027-01-01 (金)"
DATE_PROMPT = "日付を入力してください(年-月-日):"
INVALID_DATE = "無効な日付の指定です."
TIME_SHOWN = re.compile(r"現在の時刻は  \d\d:\d\d:\d\d\.\d\d")
TIME_PROMPT = "時刻を入力してください:"
# Every character the questions show that is not ASCII.
WIDE = set("現在の日付は金を入力してください年月時刻無効な指定です")


def read_hex(path):
    glyphs = {}
    with open(path, encoding="ascii") as hex_file:
        for line in hex_file:
            code, _, digits = line.strip().partition(":")
            if len(digits) in (32, 64):
                glyphs[int(code, 16)] = bytes.fromhex(digits)
    return glyphs


def cell_glyphs(unifont, japanese):
    """Each cell's 16 rows of 8 pixels, to the text it draws: ASCII, and
    the left ("<", char) and right (">", char) halves of the wide ones."""
    cells = {}
    for code in range(0x20, 0x7F):
        cells.setdefault(unifont[code], []).append(chr(code))
    # Some halves are alike (the left ones of て and で): a cell may be
    # either, and its other half tells which.
    for character in sorted(WIDE):
        rows = japanese.get(ord(character)) or unifont[ord(character)]
        assert len(rows) == 32, character
        cells.setdefault(bytes(rows[0::2]), []).append("<" + character)
        cells.setdefault(bytes(rows[1::2]), []).append(">" + character)
    return cells


def read_ppm(path):
    with open(path, "rb") as ppm:
        data = ppm.read()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    return width, height, data[fields.end():]


def write_png(path, width, height, pixels):
    raw = b"".join(b"\0" + pixels[y * width * 3:(y + 1) * width * 3]
                   for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" +
                  chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                             0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def screen_rows(width, height, pixels, cells):
    """The text of each row of the screen, cell by cell; a cell that is no
    glyph of the texts (a block, a cursor, a glyph of another font) is
    "?", a half without its other half "?" too."""
    # VGA text mode is 80 columns of 9 pixels, the ninth blank for these
    # glyphs; a framebuffer console's cells are 8 wide.
    cell_width = 9 if width == 720 else 8
    columns, rows = width // cell_width, height // 16
    shown = []
    for row in range(rows):
        parts = []
        for column in range(columns):
            bits = bytearray(16)
            extra = False
            for y in range(16):
                at = ((row * 16 + y) * width + column * cell_width) * 3
                for x in range(cell_width):
                    pixel = pixels[at + 3 * x:at + 3 * x + 3]
                    if sum(pixel) > 3 * 0x50:
                        if x < 8:
                            bits[y] |= 0x80 >> x
                        else:
                            extra = True
            parts.append(["?"] if extra else cells.get(bytes(bits), ["?"]))
        text = ""
        i = 0
        while i < len(parts):
            pair = [part[1] for part in parts[i] if part.startswith("<") and
                    i + 1 < len(parts) and ">" + part[1] in parts[i + 1]]
            if pair:
                text += pair[0]
                i += 2
                continue
            whole = [part for part in parts[i] if len(part) == 1]
            text += whole[0] if whole else "?"
            i += 1
        shown.append(text)
    return shown


def without_cursor(row):
    """The row without its trailing blanks and the cursor after them."""
    row = row.rstrip(" ")
    if row.endswith("?"):
        row = row[:-1].rstrip(" ")
    return row


def shows(rows, expected):
    """Whether rows hold the expected ones, one below the other, the last
    with the cursor after it; each is a text or a pattern."""
    for last in range(len(expected) - 1, len(rows)):
        found = rows[last - len(expected) + 1:last + 1]
        texts = [row.rstrip(" ") for row in found[:-1]]
        texts.append(without_cursor(found[-1]))
        if all(text == want if isinstance(want, str) else
               want.fullmatch(text) for text, want in zip(texts, expected)):
            return True
    return False


class Machine:
    def __init__(self, arguments, work):
        self.work = work
        self.qmp_path = os.path.join(work, "qmp")
        self.serial_path = os.path.join(work, "serial.log")
        for path in (self.qmp_path, self.serial_path):
            if os.path.exists(path):
                os.unlink(path)
        self.process = subprocess.Popen(
            arguments + ["-qmp", "unix:%s,server=on,wait=off" % self.qmp_path,
                         "-serial", "file:" + self.serial_path],
            stdout=open(os.path.join(work, "qemu.log"), "wb"),
            stderr=subprocess.STDOUT)
        self.qmp = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                self.qmp = socket.socket(socket.AF_UNIX)
                self.qmp.connect(self.qmp_path)
                break
            except OSError:
                self.qmp = None
                time.sleep(0.2)
        if self.qmp is None:
            raise RuntimeError("QEMU did not start: see qemu.log")
        self.replies = self.qmp.makefile("r")
        self.replies.readline()  # the greeting
        self.execute("qmp_capabilities")

    def execute(self, command, **arguments):
        self.qmp.sendall(json.dumps({"execute": command,
                                     "arguments": arguments}).encode() + b"\n")
        while True:
            reply = json.loads(self.replies.readline())
            if "return" in reply or "error" in reply:
                return reply

    def screendump(self, path):
        """False when there is no picture; None when QEMU has ended."""
        try:
            reply = self.execute("screendump", filename=path)
        except (OSError, ValueError):
            return None
        return "error" not in reply

    def type_keys(self, text):
        """Types text on the guest's keyboard."""
        names = {"-": "minus", "\r": "ret"}
        for character in text:
            self.execute("send-key", keys=[{
                "type": "qcode", "data": names.get(character, character)}])
            time.sleep(0.2)

    def serial(self):
        try:
            with open(self.serial_path, encoding="utf-8",
                      errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def main():
    if len(sys.argv) < 9:
        print(__doc__, file=sys.stderr)
        return 2
    (setpriv, qemu, kernel, initramfs, image, unifont_hex, japanese_hex,
     work) = sys.argv[1:9]
    options = sys.argv[9:]
    helper_killed = "--helper-killed" in options
    extra = " ".join(o for o in options if o != "--helper-killed")
    if shutil.which(qemu) is None:
        print("QEMU is missing (qemu-system-x86)", file=sys.stderr)
        return 77
    for path in (kernel, initramfs, image):
        if not os.path.exists(path):
            print("guest missing: " + path, file=sys.stderr)
            return 77
    if not os.path.exists(unifont_hex):
        print("GNU Unifont is missing (unifont): the programs have no "
              "console font", file=sys.stderr)
        return 77
    os.makedirs(work, exist_ok=True)
    cells = cell_glyphs(read_hex(unifont_hex), read_hex(japanese_hex))
    arguments = [
        setpriv, "--bounding-set", "-sys_time", "--inh-caps", "-sys_time",
        "--", qemu, "-accel", "tcg", "-machine", "q35", "-m", "512",
        "-nodefaults", "-no-user-config", "-vga", "std", "-display", "none",
        "-monitor", "none", "-rtc", "base=" + RTC_BASE,
        "-kernel", kernel, "-initrd", initramfs,
        "-append", ("console=tty0 loglevel=1 panic=-1 " + extra).strip(),
        "-drive", "file=%s,format=raw,if=virtio,snapshot=on" % image]
    failures = []
    machine = Machine(arguments, work)
    try:
        dump = os.path.join(work, "screen.ppm")
        deadline = time.monotonic() + 400
        # Each stage: its name, the rows it shows, the keys typed then.
        typed = "2027-2-30"
        expected = [("date", [DATE_SHOWN, DATE_PROMPT], typed + "\r"),
                    ("invalid", [DATE_PROMPT + " " + typed, INVALID_DATE,
                                 DATE_PROMPT], ""),
                    ("time", [TIME_SHOWN, TIME_PROMPT], "")]
        if helper_killed:
            expected = expected[:1]
            expected[0] = ("date", [DATE_SHOWN, DATE_PROMPT], "")
        last_rows = []
        while expected and time.monotonic() < deadline:
            if machine.process.poll() is not None:
                break
            time.sleep(1)
            taken = machine.screendump(dump)
            if taken is None:
                break
            if not taken:
                continue
            width, height, pixels = read_ppm(dump)
            last_rows = screen_rows(width, height, pixels, cells)
            name, rows, keys = expected[0]
            if not shows(last_rows, rows):
                continue
            write_png(os.path.join(work, name + ".png"), width, height,
                      pixels)
            print("%s, %dx%d:\n%s" % (name, width, height, "\n".join(
                row.rstrip() for row in last_rows if row.strip())))
            if keys:
                machine.type_keys(keys)
            expected.pop(0)
        if expected:
            failures.append("never saw the %s question; the last screen:\n%s"
                            % (expected[0][0], "\n".join(
                                row.rstrip() for row in last_rows)))
        while time.monotonic() < deadline and "@@ end" not in machine.serial():
            if machine.process.poll() is not None:
                break
            time.sleep(1)
        report = machine.serial()
        if "@@ font saved 0" not in report:
            failures.append("the font was not saved before the questions")
        if "@@ font same" not in report:
            failures.append("the console's font or map after the questions "
                            "differ from those before")
        if helper_killed:
            if "@@ helper killed" not in report:
                failures.append("the helper was not killed")
            if "@@ unit failed" not in report:
                failures.append("the unit with its helper killed did not "
                                "end failed")
        elif "@@ unit active" not in report:
            failures.append("the unit did not end active")
        if "splash" in extra.split() and "@@ plymouth ran" not in report:
            failures.append("plymouth did not run")
        if failures:
            failures.append("the guest's report:\n" + report)
    finally:
        machine.kill()
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
