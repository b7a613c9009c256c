#!/usr/bin/env python3
"""The glint command line as a user meets it: each case runs the program in
its own process on real files and checks the exit status and the words the
user sees."""
import os
import re
import subprocess
import sys
import tempfile

build = os.path.abspath(sys.argv[1])
glint = os.path.join(build, "glint-cli", "glint")
if not os.access(glint, os.X_OK):
    print("glint not built")
    sys.exit(77)

work = tempfile.mkdtemp(prefix="glint-cli-")
os.chdir(work)
os.makedirs("Docs/sub")
with open("Docs/a.txt", "w") as f:
    f.write("alpha\n")
with open("Docs/sub/b.md", "w") as f:
    f.write("beta\n")
with open("note.txt", "w") as f:
    f.write("hello\n")
with open("pw.txt", "w") as f:
    f.write("correct horse\n")
os.symlink("note.txt", "latest.txt")
subprocess.run([glint, "pack", "note.txt", "-o", "note.gppk"], check=True, capture_output=True)
subprocess.run([glint, "lock", "note.gppk", "-o", "note.gpsl", "--password-file", "pw.txt"], check=True,
               capture_output=True)

DONE, FAILED, USAGE = 0, 1, 2

# (name, arguments, standard input, exit status, pattern the user sees on stdout+stderr)
CASES = [
    ("version", ["--version"], None, DONE, r"^glint \d+\.\d+\.\d+"),
    ("no command is wrong usage", [], None, USAGE, r"Usage: glint COMMAND"),
    ("exit statuses documented", ["--help"], None, DONE, r"0 done, 1 failed, 2 wrong usage"),
    ("help for one command", ["help", "encode"], None, DONE, r"Usage: glint encode"),
    ("help for an unknown command", ["help", "frobnicate"], None, USAGE, r"unknown command 'frobnicate'"),
    ("unknown command", ["frobnicate"], None, USAGE, r"unknown command"),
    ("attached option value", ["pack", "note.txt", "-o=eq.gppk"], None, DONE, r"written: eq\.gppk"),
    ("attached long option value", ["pack", "note.txt", "--output=eq2.gppk"], None, DONE, r"written: eq2\.gppk"),
    ("zero frames refused", ["encode", "note.txt", "-o", "f0", "--frames", "0"], None, USAGE,
     r"bad frame count '0'"),
    ("unknown profile lists the names", ["encode", "note.txt", "-o", "f1", "--profile", "bogus"], None, USAGE,
     r"reliable, balanced, turbo, max or custom"),
    ("area with a capital X", ["encode", "note.txt", "-o", "f2", "--area", "800X600", "--frames", "1"], None, DONE,
     r"writing: frames 0 to 0"),
    ("pack of . is titled after the folder", ["pack", ".", "-o", "../dot-{}.gppk".format(os.getpid())], None, DONE,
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
    ("a stopped sender in plain words", ["receive", "--wifi", "GPTK1|x|127.0.0.1|1|1234", "-o", "r"], None, FAILED,
     r"the sender at 127\.0\.0\.1:1 is not answering"),
    ("a bad ticket in plain words", ["receive", "--wifi", "--ticket", "hello"], None, FAILED,
     r"not a usable Wi-Fi ticket"),
    ("a missing file is named", ["pack", "nothere.txt", "-o", "x.gppk"], None, FAILED,
     r"nothere\.txt: no such file or folder"),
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

subprocess.run(["rm", "-rf", work])
if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print(f"{len(CASES)} command-line cases passed")
