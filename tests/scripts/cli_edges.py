#!/usr/bin/env python3
"""The glint command line as a user meets it: each case runs the program in
its own process on real files and checks the exit status and the words the
user sees."""
import os
import pty
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

build = os.path.abspath(sys.argv[1])
glint = os.path.join(build, "glint-cli", "glint")
if not os.access(glint, os.X_OK):
    print("glint not built")
    sys.exit(77)

work = tempfile.mkdtemp(prefix="glint-cli-")
os.chdir(work)
os.makedirs("Docs/sub")
os.makedirs("Docs/.git")
os.makedirs("Inbox")
os.makedirs("Shelf")
for name, text in [("Docs/a.txt", "alpha\n"), ("Docs/sub/b.md", "beta\n"), ("Docs/c.bin", "gamma\n"),
                   ("Docs/sub/d.bin", "delta\n"), ("Docs/.git/HEAD", "ref\n")]:
    with open(name, "w") as f:
        f.write(text)
with open("note.txt", "w") as f:
    f.write("hello\n")
with open("pw.txt", "w") as f:
    f.write("correct horse\n")
os.symlink("note.txt", "latest.txt")
# Names a pack cannot hold as they are: a backslash and bytes that are not UTF-8.
os.makedirs("Odd")
for name in [b"Odd/bs\\name.txt", b"Odd/caf\xe9.txt"]:
    with open(name, "wb") as f:
        f.write(b"odd\n")
# Metadata a pack keeps: an executable script, an old time, an empty folder;
# a named pipe has no contents and is left out.
os.makedirs("Meta/empty")
with open("Meta/run.sh", "w") as f:
    f.write("#!/bin/sh\necho ran\n")
os.chmod("Meta/run.sh", 0o755)
os.utime("Meta/run.sh", (1000000000, 1000000000))
os.mkfifo("Meta/pipe")
subprocess.run([glint, "pack", "note.txt", "-o", "note.gppk"], check=True, capture_output=True)
subprocess.run([glint, "lock", "note.gppk", "-o", "note.gpsl", "--password-file", "pw.txt"], check=True,
               capture_output=True)

# Frames of a send of several codes each, and a picture without any code.
with open("data.bin", "wb") as f:
    f.write(os.urandom(20000))
subprocess.run([glint, "encode", "data.bin", "-o", "frames", "--profile", "turbo"], check=True, capture_output=True)
subprocess.run([glint, "pack", "--text", "-o", "said.gppk"], input=b"spoken words\n", check=True, capture_output=True)
subprocess.run([glint, "encode", "said.gppk", "-o", "text-frames", "--profile", "turbo"], check=True,
               capture_output=True)


def write_grey_png(path, width, height, level):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([level]) * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


write_grey_png("blank.png", 64, 48, 200)


def free_port():
    """A port of 127.0.0.1 that nothing listens on just now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


closed_port = free_port()
# Packing the work folder itself writes the pack beside it.
dot_pack = os.path.join(os.path.dirname(work), "dot-{}.gppk".format(os.getpid()))

DONE, FAILED, USAGE, INPUT, EXISTS, SECRET, DAMAGED, INCOMPLETE, PEER, NOSPACE = range(10)

with open("wrong.txt", "w") as f:
    f.write("wrong horse\n")
# A pack whose payload was changed after it was made.
damaged = bytearray(open("note.gppk", "rb").read())
damaged[-2] ^= 0x20
with open("damaged.gppk", "wb") as f:
    f.write(damaged)
# A picture cut short, and the start of an MP4 recording that never got its
# index (what a recording stopped before it was finished looks like).
with open("torn.png", "wb") as f:
    f.write(open("blank.png", "rb").read()[:60])
with open("cut.mp4", "wb") as f:
    f.write(struct.pack(">I", 24) + b"ftypisom" + b"\0\0\x02\0" + b"isomiso2" +
            struct.pack(">I", 4096) + b"mdat" + os.urandom(2000))
os.makedirs("Empty")

# (name, arguments, standard input, exit status, pattern the user sees on stdout+stderr)
CASES = [
    ("version", ["--version"], None, DONE, r"^glint \d+\.\d+\.\d+"),
    ("no command is wrong usage", [], None, USAGE, r"Usage: glint COMMAND"),
    ("exit statuses documented", ["--help"], None, DONE,
     r"^Exit status:$.*^  0  done$.*^  2  wrong usage.*^  4  the output already exists.*^  9  no space left"),
    ("help for one command", ["help", "encode"], None, DONE, r"Usage: glint encode"),
    ("help for an unknown command", ["help", "frobnicate"], None, USAGE, r"unknown command 'frobnicate'"),
    ("unknown command", ["frobnicate"], None, USAGE, r"unknown command"),
    ("attached option value", ["pack", "note.txt", "-o=eq.gppk"], None, DONE, r"written: eq\.gppk"),
    ("attached long option value", ["pack", "note.txt", "--output=eq2.gppk"], None, DONE, r"written: eq2\.gppk"),
    ("an option's value is never a shared option", ["pack", "note.txt", "-o", "-q"], None, DONE, r"written: -q"),
    ("an option's value is never --help", ["pack", "note.txt", "-o", "--help"], None, DONE, r"written: --help"),
    ("zero frames refused", ["encode", "note.txt", "-o", "f0", "--frames", "0"], None, USAGE,
     r"bad frame count '0'"),
    ("unknown profile lists the names", ["encode", "note.txt", "-o", "f1", "--profile", "bogus"], None, USAGE,
     r"reliable, balanced, turbo, max or custom"),
    ("area with a capital X", ["encode", "note.txt", "-o", "f2", "--area", "800X600", "--frames", "1"], None, DONE,
     r"writing: frames 0 to 0"),
    ("pack of . is titled after the folder", ["pack", ".", "-o", dot_pack], None, DONE,
     r"title: " + re.escape(os.path.basename(work))),
    ("a4 and letter together", ["paper", "note.txt", "--a4", "--letter"], None, USAGE, r"exclude each other"),
    ("a typed link is followed", ["pack", "latest.txt", "-o", "link.gppk"], None, DONE, r"files: 1"),
    ("a pack is sent as it is", ["encode", "note.gppk", "-o", "f3", "--frames", "1"], None, DONE,
     r"already a pack: sending it as it is"),
    ("--as-is refuses other bytes", ["encode", "--as-is", "note.txt", "-o", "f4"], None, FAILED,
     r"neither a pack nor a password-protected payload"),
    ("lock refuses a protected file", ["lock", "note.gpsl", "-o", "twice.gpsl", "--password-file", "pw.txt"],
     None, FAILED, r"already protected"),
    ("lock refuses a short password", ["lock", "note.gppk", "-o", "short.gpsl", "--password-file", "/dev/null"],
     None, FAILED, r"at least 6 characters"),
    ("unlock with a password file", ["unlock", "note.gpsl", "-o", "back.gppk", "--password-file", "pw.txt"], None,
     DONE, r"back\.gppk: \d+ bytes"),
    ("paper refuses protecting twice", ["paper", "note.gpsl", "--password-file", "pw.txt", "-o", "p.pdf"], None,
     FAILED, r"already protected"),
    ("unpack needs two arguments", ["unpack", "note.gppk"], None, USAGE, r"need PACK and DIR"),
    ("a stopped sender in plain words", ["receive", "--wifi", f"GPTK1|x|127.0.0.1|{closed_port}|1234", "-o", "r"], None,
     PEER, rf"the sender at 127\.0\.0\.1:{closed_port} is not answering"),
    ("a ticket copied with spaces around it", ["receive", "--wifi", f" GPTK1|x|127.0.0.1|{closed_port}|1234 ", "-o", "r"],
     None, PEER, rf"the sender at 127\.0\.0\.1:{closed_port} is not answering"),
    ("and given with --ticket", ["receive", "--wifi", "--ticket", f"GPTK1|x|127.0.0.1|{closed_port}|1234\n", "-o", "r"],
     None, PEER, rf"the sender at 127\.0\.0\.1:{closed_port} is not answering"),
    ("a bad ticket in plain words", ["receive", "--wifi", "--ticket", "hello"], None, USAGE,
     r"not a usable Wi-Fi ticket"),
    ("an incomplete decode says what is missing and what helps", ["decode", "frames/frame-00000.png"], None, INCOMPLETE,
     r"read \d+ of the \d+ packets needed \(\d+ missing, about \d+ more frames? of \d+ codes\).*"
     r"film the screen for longer.*--from-frame \d+"),
    ("packets without the count", ["decode", "frames/frame-00001.png"], None, INCOMPLETE,
     r"read \d+ packets but not the code that says how many are needed"),
    ("decode of a pack says to unpack it", ["decode", "note.gppk"], None, FAILED,
     r"note\.gppk is a pack, not pictures or a video of codes: unpack it with: glint unpack note\.gppk DIR"),
    ("decode of a protected payload says to unlock it", ["decode", "note.gpsl"], None, FAILED,
     r"note\.gpsl is a password-protected payload.*glint unlock note\.gpsl -o PACK"),
    ("unpack of a protected payload says to unlock it", ["unpack", "note.gpsl", "unpacked"], None, FAILED,
     r"note\.gpsl is protected with a password: open it first with: glint unlock note\.gpsl -o PACK"),
    ("a picture without codes", ["decode", "blank.png"], None, INCOMPLETE,
     r"found no codes in 1 picture or frame"),
    ("--quiet leaves out the summary", ["pack", "note.txt", "-o", "quiet.gppk", "--quiet"], None, DONE, r"\A\Z"),
    ("--json gives the summary as one object", ["pack", "note.txt", "-o", "json.gppk", "--json"], None, DONE,
     r'\A\{"result":"packed","title":"note\.txt","kind":"file","files":1,"skipped":0,.*"written":"json\.gppk"\}\n\Z'),
    ("--json inspect is one line", ["inspect", "note.gppk", "--json"], None, DONE,
     r'\A\{"result":"inspected","format":"pack","fingerprint":"[0-9a-f]{64}","manifest":\{.*\}\}\n\Z'),
    ("--json failure is a result too", ["inspect", "note.txt", "--json"], None, FAILED,
     r'^\{"result":"failed","error":"note\.txt: not a Glintpost pack.*","format":"unknown"\}$'),
    ("--json decode of a file", ["decode", "frames", "-o", "json-out", "--json"], None, DONE,
     r'^\{"result":"received","kind":"file","bytes":\d+,"path":"[^"]*json-out","title":"data\.bin","files":1\}$'),
    ("--json incomplete decode counts the packets", ["decode", "frames/frame-00000.png", "--json"], None, INCOMPLETE,
     r'^\{"result":"failed","error":"the input ended.*","packets_read":\d+,"packets_needed":\d+\}$'),
    ("--json only where there are results", ["lock", "note.gppk", "-o", "j.gpsl", "--json"], None, USAGE,
     r"lock: --json is for decode, inspect, pack, receive and send"),
    # Not a terminal: plain progress lines, no carriage returns, no colour.
    ("encode shows its progress", ["encode", "note.txt", "-o", "f5", "--frames", "3"], None, DONE,
     r"\A(?!.*[\r\x1b]).*^frame 3 of 3 \(100%\)"),
    ("decode progress in plain lines", ["decode", "frames", "-o", "plain-out"], None, DONE,
     r"\A(?!.*[\r\x1b]).*^100%  \d+ of \d+ packets"),
    ("--quiet decode shows no progress", ["decode", "frames", "-o", "quiet-out", "-q"], None, DONE, r"\A\Z"),
    ("a missing file is named", ["pack", "nothere.txt", "-o", "x.gppk"], None, INPUT,
     r"nothere\.txt: no such file or folder"),
    # Never waste or lose a transfer: the output is checked before the first frame is read.
    ("decode refuses an existing output before reading", ["decode", "frames", "--as-is", "-o", "note.txt"], None,
     EXISTS, r"\A(?!.*packets).*note\.txt already exists and is never replaced"),
    ("decode refuses an output under a file", ["decode", "frames", "-o", "note.txt/inside"], None, FAILED,
     r"\A(?!.*packets).*note\.txt is not a folder"),
    ("decode makes no file named -", ["decode", "frames", "-o", "-"], None, USAGE, r"-o needs a file or folder"),
    ("one file is saved as that file", ["decode", "frames"], None, DONE, r"Received data\.bin: saved as data \(2\)\.bin"),
    ("and again under the next free name", ["decode", "frames"], None, DONE, r"saved as data \(3\)\.bin"),
    ("--quiet still says where a free name took it", ["decode", "frames", "-q"], None, DONE, r"\Adata \(4\)\.bin\n\Z"),
    ("one file into an existing folder", ["decode", "frames", "-o", "Shelf"], None, DONE,
     r"saved as Shelf/data\.bin"),
    ("a new folder typed with a slash is made and saved into", ["decode", "frames", "-o", "New/"], None, DONE,
     r"\A(?!.*warning).*saved as New/data\.bin"),
    ("pack into a new folder typed with a slash", ["pack", "note.txt", "-o", "PackInto/"], None, DONE,
     r"^written: PackInto/note\.txt\.gppk$"),
    ("and into it again under a free name", ["pack", "note.txt", "-o", "PackInto"], None, DONE,
     r"^written: PackInto/note\.txt \(2\)\.gppk$"),
    ("a text honours -o", ["decode", "text-frames", "-o", "said.txt"], None, DONE,
     r"Received a text: saved as said\.txt"),
    # Each kind of failure has its own exit status, and the words name the file and the next step.
    ("a wrong password", ["unlock", "note.gpsl", "-o", "no.gppk", "--password-file", "wrong.txt"], None, SECRET,
     r"password"),
    ("a damaged pack", ["unpack", "damaged.gppk", "DamagedOut"], None, DAMAGED, r"damaged"),
    ("pack never replaces its output, named as typed", ["pack", "note.txt", "-o", "note.gppk"], None, EXISTS,
     r"^glint: note\.gppk already exists and is never replaced: name a new file, or a folder"),
    ("unpack into a file", ["unpack", "note.gppk", "note.txt"], None, EXISTS,
     r"note\.txt is a file, not a folder: name a new folder, or an existing one, to unpack into"),
    ("a folder and a file together", ["pack", "Docs", "note.txt", "-o", "mix.gppk"], None, USAGE,
     r"Docs is a folder: a folder is packed alone, so put the files and folders to send together in one folder"),
    ("a name too long", ["pack", "note.txt", "-o", "n" * 300 + ".gppk"], None, FAILED,
     r"the name is too long for the file system \(at most 255 bytes a name\): choose a shorter one"),
    ("--listen on an address this machine lacks", ["send", "--wifi", "note.txt", "--listen", "10.255.255.254",
                                                   "--no-nearby"], None, USAGE,
     r"--listen 10\.255\.255\.254: this machine has no such address: give one of its own"),
    ("a cut-off video is said to be cut off", ["decode", "cut.mp4"], None, DAMAGED,
     r"\A(?!.*moov).*^glint: cut\.mp4: the video is cut off or damaged, so it cannot be read: copy or record it again"),
    ("a bad picture is named", ["decode", "torn.png"], None, DAMAGED, r"torn\.png"),
    # '-' stands for standard input wherever a file is read.
    ("lock reads standard input", ["lock", "-", "-o", "piped.gpsl", "--password-file", "pw.txt"],
     open("note.gppk", "rb").read(), DONE, r"piped\.gpsl: \d+ bytes sealed"),
    ("unlock reads standard input", ["unlock", "-", "-o", "piped.gppk", "--password-file", "pw.txt"],
     open("note.gpsl", "rb").read(), DONE, r"piped\.gppk: \d+ bytes"),
    ("the password from standard input", ["lock", "note.gppk", "-o", "pwin.gpsl", "--password-file", "-"],
     b"correct horse\n", DONE, r"pwin\.gpsl: \d+ bytes sealed"),
    ("encode reads standard input", ["encode", "-", "-o", "f7", "--frames", "1"], b"words on a pipe\n", DONE,
     r"writing: frames 0 to 0"),
    ("paper reads standard input", ["paper", "-", "-o", "piped.pdf"], b"words on paper\n", DONE, r"piped\.pdf"),
    ("decode reads a picture from standard input", ["decode", "-"], open("blank.png", "rb").read(), INCOMPLETE,
     r"found no codes in 1 picture or frame"),
    ("a text is titled by its first line", ["pack", "-", "-o", "titled.gppk"], b"\n  Shopping list  \nmilk\n", DONE,
     r"^title: Shopping list$"),
    ("a stream is packed alone", ["pack", "-", "note.txt", "-o", "both.gppk"], b"x", USAGE,
     r"standard input is a stream: it can only be sent alone"),
    # An empty folder is sent as such, with a warning.
    ("paper of an empty folder warns", ["paper", "Empty", "-o", "empty.pdf"], None, DONE,
     r"glint: warning: the pack holds no files"),
    # What pack leaves out, and why.
    ("--exclude takes shell patterns", ["pack", "Docs", "-o", "ex1.gppk", "--exclude", "*.bin"], None, DONE,
     r"^files: 2$.*^skipped: 3$(?=.*^  2 excluded by '\*\.bin'$)"
     r"(?=.*^  1 always left out \(\.git, Thumbs\.db, node_modules\)$)"),
    ("--verbose names what is left out", ["pack", "Docs", "-o", "ex2.gppk", "--exclude", "*.bin", "-v"], None, DONE,
     r"(?=.*^  c\.bin: excluded by '\*\.bin'$)(?=.*^  sub/d\.bin: excluded by '\*\.bin'$)"
     r"(?=.*^  \.git/: always left out)"),
    ("a pattern with a slash matches the path", ["pack", "Docs", "-o", "ex3.gppk", "--exclude", "sub/*.bin"], None,
     DONE, r"^files: 3$.*^  1 excluded by 'sub/\*\.bin'$"),
    ("a pattern that matched nothing is warned about", ["pack", "Docs", "-o", "ex4.gppk", "--exclude", "*.none"],
     None, DONE, r"glint: warning: --exclude '\*\.none' matched nothing"),
    ("an empty pack is written with a warning", ["pack", "Docs", "-o", "ex5.gppk", "--exclude", "*"], None, DONE,
     r"(?=.*glint: warning: the pack holds no files)(?=.*^files: 0$)(?=.*^written: ex5\.gppk$)"),
    # Names the format cannot keep are changed, and the sender is told which and how.
    ("a backslash and a non-UTF-8 name are warned about", ["pack", "Odd", "-o", "odd.gppk"], None, DONE,
     r"(?=.*^glint: warning: Odd/bs\\name\.txt will be called bs_name\.txt on the other side \(\"\\\" separates)"
     r"(?=.*^glint: warning: Odd/caf\\xE9\.txt will be called caf\ufffd\.txt on the other side "
     r"\(names in a pack are UTF-8\)$)"),
    ("--json lists the names changed", ["pack", "Odd", "-o", "odd2.gppk", "--json"], None, DONE,
     r'"renamed":\[\{"path":"bs\\\\name\.txt","as":"bs_name\.txt"\},\{"path":"caf\\\\xE9\.txt","as":"caf\\ufffd\.txt"\}\]'),
    ("a send warns before it starts", ["encode", "Odd", "-o", "f6", "--frames", "1"], None, DONE,
     r"glint: warning: Odd/bs\\name\.txt will be called bs_name\.txt"),
    ("a pipe is left out of a folder", ["pack", "Meta", "-o", "meta.gppk", "-v"], None, DONE,
     r"^  pipe: a named pipe, socket or device, not packed$"),
    ("--json lists what is left out", ["pack", "Docs", "-o", "ex6.gppk", "--exclude", "*.bin", "--json"], None, DONE,
     r'"left_out":\[.*\{"path":"c\.bin","reason":"excluded","pattern":"\*\.bin"\}.*\],"warnings":\[\],"written"'),
]


def run(args, stdin):
    return subprocess.run([glint] + args, input=stdin, capture_output=True, timeout=60)


failures = []
for name, args, stdin, status, pattern in CASES:
    result = run(args, stdin)
    seen = (result.stdout + result.stderr).decode("utf-8", "replace")
    if status is not None and result.returncode != status:
        failures.append(f"{name}: exit {result.returncode}, want {status}\n{seen}")
    elif not re.search(pattern, seen, re.M | re.S):
        failures.append(f"{name}: output does not match {pattern!r}\n{seen}")

# A shell's process substitution is a pipe behind a link: read like '-'.
SHELL_CASES = [
    # (name, command line for bash, exit status, pattern)
    ("pack of a process substitution", f'"{glint}" pack <(printf "said in a pipe\\n") -o procsub.gppk', DONE,
     r"^kind: text/plain$"),
    ("bytes from a process substitution are a file", f'"{glint}" pack <(cat data.bin) -o procsub2.gppk', DONE,
     r"^title: stdin$.*^files: 1$"),
    ("and encode takes one too", f'"{glint}" encode <(cat note.gppk) -o f8 --frames 1', DONE,
     r"already a pack: sending it as it is"),
    ("no space left is its own status", f'"{glint}" lock note.gppk -o - --password-file pw.txt > /dev/full', NOSPACE,
     r"standard output: no space left on the device"),
]
for name, line, status, pattern in SHELL_CASES:
    result = subprocess.run(["bash", "-c", line], capture_output=True, timeout=60)
    seen = (result.stdout + result.stderr).decode("utf-8", "replace")
    if result.returncode != status or not re.search(pattern, seen, re.M | re.S):
        failures.append(f"{name}: exit {result.returncode}, want {status}\n{seen}")


# Ctrl-C at the password prompt ends the command and gives the terminal its
# echo back: the prompt runs on a pseudo-terminal that is its controlling one.
def interrupted_prompt():
    import fcntl
    import signal
    import termios
    main, side = pty.openpty()

    def take_terminal():
        os.setsid()
        fcntl.ioctl(side, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([glint, "lock", "note.gppk", "-o", "interrupted.gpsl"], stdin=side, stdout=side,
                               stderr=side, preexec_fn=take_terminal, env={k: v for k, v in os.environ.items()
                                                                           if k != "GLINTPOST_PASSWORD"})
    seen = b""
    deadline = time.time() + 30
    while b"Password:" not in seen and time.time() < deadline:
        seen += os.read(main, 1024)
    echo_while_asking = termios.tcgetattr(side)[3] & termios.ECHO
    os.write(main, b"\x03")
    process.wait(timeout=30)
    echo_after = termios.tcgetattr(side)[3] & termios.ECHO
    os.close(main)
    os.close(side)
    problems = []
    if b"Password:" not in seen:
        problems.append(f"no prompt: {seen!r}")
    if echo_while_asking:
        problems.append("the echo was on while the password was typed")
    if not echo_after:
        problems.append("the echo stayed off after Ctrl-C")
    if process.returncode != -signal.SIGINT:
        problems.append(f"ended with {process.returncode}, not by the interrupt")
    if os.path.exists("interrupted.gpsl"):
        problems.append("an output was written")
    return problems


for problem in interrupted_prompt():
    failures.append(f"Ctrl-C at the password prompt: {problem}")

# Files the cases above left behind.
AFTERWARDS = [
    # (name, path, content it must hold)
    ("a single file is a file", "data (2).bin", open("data.bin", "rb").read()),
    ("inside the named folder", "Shelf/data.bin", open("data.bin", "rb").read()),
    ("the text in its file", "said.txt", b"spoken words\n"),
    ("inside the folder typed with a slash", "New/data.bin", open("data.bin", "rb").read()),
    ("the pack inside the folder typed with a slash", "PackInto/note.txt.gppk", open("note.gppk", "rb").read()),
]
for name, path, content in AFTERWARDS:
    if not os.path.isfile(path) or open(path, "rb").read() != content:
        failures.append(f"{name}: {path} is not the file expected")
# A pack keeps the executable bit, the time and the empty folders; the
# backslash name arrives as a file, not as a folder "bs".
for pack, folder in [("meta.gppk", "MetaBack"), ("odd.gppk", "OddBack")]:
    done = run(["unpack", pack, folder], None)
    if done.returncode != 0:
        failures.append(f"unpack {pack}: {done.returncode} {done.stderr!r}")
script = os.path.join("MetaBack", "run.sh")
if not os.path.isfile(script) or not os.access(script, os.X_OK) or os.stat(script).st_mtime != 1000000000:
    failures.append(f"run.sh came back without its executable bit or time: {os.stat(script) if os.path.exists(script) else 'missing'}")
elif subprocess.run([script], capture_output=True).stdout != b"ran\n":
    failures.append("the unpacked script does not run")
if not os.path.isdir("MetaBack/empty") or os.path.exists("MetaBack/pipe"):
    failures.append(f"unpacked Meta holds {sorted(os.listdir('MetaBack'))}")
if sorted(os.listdir("OddBack")) != ["bs_name.txt", "caf\ufffd.txt"]:
    failures.append(f"unpacked Odd holds {sorted(os.listdir('OddBack'))}")
for pack in ["ex5.gppk", "piped.gpsl", "piped.pdf"]:
    if not os.path.isfile(pack):
        failures.append(f"{pack} was not written")


# Wi-Fi on 127.0.0.1: each case starts its own send and runs one receive.
def start_send(args):
    out = open("send.out", "w")
    given = open("data.bin", "rb") if args == ["-"] else subprocess.DEVNULL
    sender = subprocess.Popen([glint, "send", "--wifi", *args, "--listen", "127.0.0.1", "--no-nearby"], stdout=out,
                              stderr=subprocess.STDOUT, stdin=given)
    for _ in range(300):
        found = re.search(r"^ticket: (.*)$", open("send.out").read(), re.M)
        if found:
            return sender, found.group(1)
        time.sleep(0.1)
    sender.kill()
    return sender, None


WIFI_CASES = [
    # (name, what is sent, receive's options, exit status, pattern, whether the send ends as sent)
    ("an existing output is refused before anything is fetched", ["data.bin"], ["-o", "note.txt"], EXISTS,
     r"note\.txt already exists and is never replaced", False),
    ("one file received is that file", ["data.bin"], ["-o", "Inbox"], DONE, r"saved as Inbox/data\.bin", True),
    ("and again under a free name", ["data.bin"], ["-o", "Inbox"], DONE, r"saved as Inbox/data \(2\)\.bin", True),
    ("a received text honours -o", ["said.gppk"], ["-o", "heard.txt"], DONE, r"saved as heard\.txt", True),
    ("a new folder typed with a slash takes the file", ["data.bin"], ["-o", "WifiNew/"], DONE,
     r"\A(?!.*warning).*saved as WifiNew/data\.bin", True),
    ("send reads standard input", ["-"], ["-o", "FromPipe/"], DONE, r"saved as FromPipe/stdin", True),
]
for name, sent, options, status, pattern, ends in WIFI_CASES:
    sender, ticket = start_send(sent)
    if ticket is None:
        failures.append(f"{name}: the send showed no ticket\n{open('send.out').read()}")
        continue
    result = run(["receive", "--wifi", ticket, *options], None)
    seen = (result.stdout + result.stderr).decode("utf-8", "replace")
    if result.returncode != status or not re.search(pattern, seen, re.M | re.S):
        failures.append(f"{name}: exit {result.returncode}, want {status}\n{seen}")
    if ends:
        sender.wait(timeout=60)
    else:
        time.sleep(0.5)
        if sender.poll() is not None:
            failures.append(f"{name}: the send ended, so it was told something")
        sender.kill()
        sender.wait()
    told = "sent:" in open("send.out").read()
    if told != ends:
        failures.append(f"{name}: the send {'was' if told else 'was not'} told it was received")
for path, content in [("Inbox/data.bin", open("data.bin", "rb").read()),
                      ("Inbox/data (2).bin", open("data.bin", "rb").read()), ("heard.txt", b"spoken words\n"),
                      ("WifiNew/data.bin", open("data.bin", "rb").read()),
                      ("FromPipe/stdin", open("data.bin", "rb").read())]:
    if not os.path.isfile(path) or open(path, "rb").read() != content:
        failures.append(f"Wi-Fi: {path} is not the file expected")


# Across a restart, a busy sender and a sender gone mid-way. A proxy on
# 127.0.0.1 slows what the sender sends to about 4 MB/s, so that a receive
# can be stopped part of the way; `--peer` through it names the same sender
# each time.
class SlowProxy:
    def __init__(self, target_port):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.target_port = target_port
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(("127.0.0.1", self.target_port), timeout=10)
            except OSError:
                client.close()
                continue
            threading.Thread(target=self.pump, args=(client, server, 0), daemon=True).start()
            threading.Thread(target=self.pump, args=(server, client, 0.016), daemon=True).start()

    @staticmethod
    def pump(source, sink, pause):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
                time.sleep(pause)
        except OSError:
            pass
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.listener.close()


def start_send_with_pin(path):
    """A send of `path` on 127.0.0.1: the process, its port and its PIN."""
    sender, ticket = start_send([path])
    if ticket is None:
        return sender, None, None
    _, _, _, port, pin = ticket.split("|")
    return sender, int(port), pin


def kept_bytes(folder):
    kept = os.path.join(folder, ".glint-partial")
    if not os.path.isdir(kept):
        return 0
    return sum(os.path.getsize(os.path.join(kept, name)) for name in os.listdir(kept))


def wait_for_kept(folder, at_least, limit=60):
    end = time.time() + limit
    while time.time() < end:
        if kept_bytes(folder) >= at_least:
            return True
        time.sleep(0.02)
    return False


def holds(path, content):
    return os.path.isfile(path) and open(path, "rb").read() == content


with open("slow.bin", "wb") as f:
    f.write(os.urandom(8 << 20))
slow = open("slow.bin", "rb").read()
# Existing folders: what a receive keeps goes beside where it saves.
for folder in ["Again", "Served", "Waiting", "Cut"]:
    os.makedirs(folder)

# Ctrl-C at about a fifth, then the same command again: it picks up there.
sender, port, pin = start_send_with_pin("slow.bin")
proxy = SlowProxy(port)
command = [glint, "receive", "--wifi", "--peer", f"127.0.0.1:{proxy.port}", "--pin", pin, "-o", "Again"]
first = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
if not wait_for_kept("Again", len(slow) // 5):
    failures.append("restart: nothing was kept while the first receive ran")
first.send_signal(signal.SIGINT)
first.wait(timeout=60)
kept_at_stop = kept_bytes("Again")
modes = {os.stat(os.path.join("Again", ".glint-partial")).st_mode & 0o777} | {
    os.stat(os.path.join("Again", ".glint-partial", name)).st_mode & 0o777
    for name in os.listdir(os.path.join("Again", ".glint-partial"))}
if modes != {0o700, 0o600}:
    failures.append(f"restart: what is kept is not the user's alone: {sorted(oct(m) for m in modes)}")
if any(pin in name for name in os.listdir(os.path.join("Again", ".glint-partial"))):
    failures.append("restart: the PIN is in a kept file's name")
again = subprocess.run(command, capture_output=True, timeout=120)
seen = (again.stdout + again.stderr).decode("utf-8", "replace")
resumed = re.search(r"^glint: resuming at (\d+) %", seen, re.M)
if again.returncode != DONE or not resumed or int(resumed.group(1)) < 15:
    failures.append(f"restart: exit {again.returncode}, kept {kept_at_stop} bytes\n{seen}")
if not holds(os.path.join("Again", "slow.bin"), slow):
    failures.append("restart: the file received in two runs is not the file sent")
if os.path.exists(os.path.join("Again", ".glint-partial")):
    failures.append("restart: the kept part was left behind after the receive")
sender.wait(timeout=60)
proxy.close()

# A second receiver while the first is served is told so.
sender, port, pin = start_send_with_pin("slow.bin")
proxy = SlowProxy(port)
first = subprocess.Popen([glint, "receive", "--wifi", "--peer", f"127.0.0.1:{proxy.port}", "--pin", pin, "-o",
                          "Served"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wait_for_kept("Served", 1 << 20)
second = run(["receive", "--wifi", "--peer", f"127.0.0.1:{port}", "--pin", pin, "-o", "Waiting"], None)
seen = (second.stdout + second.stderr).decode("utf-8", "replace")
if second.returncode != FAILED or not re.search(r"the sender at 127\.0\.0\.1:\d+ is busy with another receiver",
                                                seen):
    failures.append(f"busy: exit {second.returncode}\n{seen}")
if first.wait(timeout=120) != DONE or not holds("Served/slow.bin", slow):
    failures.append("busy: the first receiver did not get the file")
sender.wait(timeout=60)
proxy.close()

# A sender killed mid-way: the receiver says how far it got and keeps that.
sender, port, pin = start_send_with_pin("slow.bin")
proxy = SlowProxy(port)
receiver = subprocess.Popen([glint, "receive", "--wifi", "--peer", f"127.0.0.1:{proxy.port}", "--pin", pin, "-o",
                             "Cut"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
wait_for_kept("Cut", len(slow) // 5)
sender.kill()
sender.wait()
proxy.close()
out, _ = receiver.communicate(timeout=120)
seen = out.decode("utf-8", "replace")
if receiver.returncode != PEER or not re.search(
        r"the sender at 127\.0\.0\.1:\d+ stopped at [1-9]\d? %; what arrived is kept in Cut/\.glint-partial: run "
        r"the same command again to resume", seen):
    failures.append(f"killed sender: exit {receiver.returncode}\n{seen}")
if kept_bytes("Cut") == 0:
    failures.append("killed sender: nothing was kept to resume from")

# What cannot be read is left out and named, the pack is written without it,
# and the command fails after it, as tar does. Root reads every file, so as
# root these run as nobody, in a folder of their own nobody may use.
locked = tempfile.mkdtemp(prefix="glint-locked-")
os.chmod(locked, 0o777)
os.makedirs(os.path.join(locked, "Tree/shut"))
for name in ["Tree/open.txt", "Tree/locked.txt", "Tree/shut/inside.txt"]:
    with open(os.path.join(locked, name), "w") as f:
        f.write("words\n")
os.chmod(os.path.join(locked, "Tree/locked.txt"), 0)
os.chmod(os.path.join(locked, "Tree/shut"), 0)
as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.geteuid() == 0 else []
UNREADABLE_CASES = [
    # (name, arguments, pattern, the pack written)
    ("an unreadable file and folder are named", ["pack", "Tree", "-o", "t1.gppk"],
     r"(?=.*^glint: warning: Tree/locked\.txt: could not be read, left out$)"
     r"(?=.*^glint: warning: Tree/shut/: could not be read, left out$)(?=.*^files: 1$)"
     r"(?=.*^glint: the pack was written without 2 entries that could not be read$)", "t1.gppk"),
    ("--verbose lists them with the rest", ["pack", "Tree", "-o", "t2.gppk", "-v"],
     r"^  locked\.txt: could not be read$", "t2.gppk"),
    ("--json gives them as unreadable", ["pack", "Tree", "-o", "t3.gppk", "--json"],
     r'"left_out":\[.*\{"path":"locked\.txt","reason":"unreadable"\}', "t3.gppk"),
    ("among several files", ["pack", "Tree/open.txt", "Tree/locked.txt", "-o", "t4.gppk"],
     r"^glint: warning: locked\.txt: could not be read, left out$", "t4.gppk"),
]
for name, args, pattern, written in UNREADABLE_CASES:
    result = subprocess.run(as_user + [glint] + args, capture_output=True, timeout=60, cwd=locked)
    seen = (result.stdout + result.stderr).decode("utf-8", "replace")
    if result.returncode != FAILED or not re.search(pattern, seen, re.M | re.S):
        failures.append(f"{name}: exit {result.returncode}, want {FAILED}\n{seen}")
    shown = run(["inspect", os.path.join(locked, written), "--json"], None)
    if b'"path":"open.txt"' not in shown.stdout or b"locked" in shown.stdout:
        failures.append(f"{name}: the pack written does not hold just open.txt\n{shown.stdout!r}")
subprocess.run(["chmod", "-R", "u+rwx", locked])
subprocess.run(["rm", "-rf", locked])

# Standard input and output stand for files: a pack made from a pipe and
# written to a pipe unpacks to the same text.
made = subprocess.run([glint, "pack", "-", "-o", "-"], input=b"piped words\n", capture_output=True, timeout=60)
if made.returncode != 0 or not made.stdout.startswith(b"GPPK") or b"written: standard output" not in made.stderr:
    failures.append(f"pack - -o -: {made.returncode} {made.stderr!r}")
else:
    shown = subprocess.run([glint, "inspect", "-"], input=made.stdout, capture_output=True, timeout=60)
    if shown.returncode != 0 or b'"kind"' not in shown.stdout:
        failures.append(f"inspect -: {shown.returncode} {shown.stderr!r}")
    if os.path.exists("-"):
        failures.append("-o - created a file named '-'")

# On a terminal: the error's "glint:" in colour unless NO_COLOR is set, and
# progress redrawn in place. Standard error is a pseudo-terminal here.
def run_on_terminal(args, env_extra):
    main, side = pty.openpty()
    env = {key: value for key, value in os.environ.items() if key != "NO_COLOR"}
    env.update(env_extra)
    process = subprocess.Popen([glint] + args, stdout=subprocess.DEVNULL, stderr=side, env=env)
    os.close(side)
    seen = b""
    while True:
        try:
            chunk = os.read(main, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    process.wait(timeout=60)
    os.close(main)
    return seen.decode("utf-8", "replace")


TERMINAL_CASES = [
    # (name, arguments, environment, pattern that must be found, pattern that must not)
    ("an error in colour", ["pack", "nothere.txt", "-o", "x.gppk"], {"TERM": "xterm"}, r"\x1b\[1;31mglint:", None),
    ("NO_COLOR is honoured", ["pack", "nothere.txt", "-o", "x.gppk"], {"TERM": "xterm", "NO_COLOR": "1"},
     r"glint: nothere", r"\x1b"),
    ("progress in place", ["decode", "frames", "-o", "tty-out"], {"TERM": "xterm"}, r"\r100%  \d+ of \d+ packets",
     None),
]
for name, args, env_extra, wanted, unwanted in TERMINAL_CASES:
    seen = run_on_terminal(args, env_extra)
    if not re.search(wanted, seen) or (unwanted and re.search(unwanted, seen)):
        failures.append(f"{name}: on a terminal {seen!r}")

# The shell completion offers every command `glint --help` lists, and for
# each command exactly the options its help names.
completion = os.path.join(build, "glint-cli", "completion", "glint.bash")


def complete(*words):
    script = 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _glint; echo "${COMPREPLY[*]}"'
    done = subprocess.run(["bash", "-c", script, "_", completion, "glint", *words], capture_output=True, text=True)
    return set(done.stdout.split())


commands_block = run(["--help"], None).stdout.decode().split("Commands:\n", 1)[1].split("\n\n", 1)[0]
listed = set(re.findall(r"^  (\w+) ", commands_block, re.M))
if complete("") - {"--help", "--version", "help"} != listed:
    failures.append(f"completion commands {sorted(complete(''))} differ from glint --help {sorted(listed)}")
for command in sorted(listed):
    shown = run(["help", command], None).stdout.decode()
    named = set(re.findall(r"(?<![\w-])(--?[a-z][a-z0-9-]*)", shown)) - {"-h", "--json"}
    offered = complete(command, "-") - {"--quiet", "--help", "--json"}
    if named != offered:
        failures.append(f"completion of {command}: offers {sorted(offered)}, its help names {sorted(named)}")

subprocess.run(["rm", "-rf", work, dot_pack])
if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("command-line cases passed")
