#!/usr/bin/env python3
"""Reads capture files the way a standard ini reader would.

The text (Latin-1, since device texts may hold any byte) is cut before each
line whose key is Action, Controller, Array or LogicalDrive; each piece gets a
header line "[n]" and is read by configparser with no interpolation, "=" as
the only delimiter, ";" comments and case kept. The reader must raise nothing
(no key twice in a piece), and every key line must read back as its value
with blanks trimmed. Exits 1 with a message on the first failure.
"""
import configparser
import sys

SECTION_KEYS = ("Action", "Controller", "Array", "LogicalDrive")


def key_of(line):
    if line.startswith(";") or "=" not in line:
        return None
    return line.split("=", 1)[0].strip()


def pieces(text):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    current = []
    for line in lines:
        if key_of(line) in SECTION_KEYS and current:
            yield current
            current = []
        current.append(line)
    if current:
        yield current


def check(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    for n, piece in enumerate(pieces(text)):
        parser = configparser.ConfigParser(strict=True, interpolation=None, delimiters=("=",),
                                           comment_prefixes=(";",))
        parser.optionxform = str
        name = str(n)
        parser.read_string("[%s]\n" % name + "\n".join(piece) + "\n", source=path)
        expected = {}
        for line in piece:
            key = key_of(line)
            if key is not None:
                expected[key] = line.split("=", 1)[1].strip(" \t")
        got = dict(parser[name])
        if got != expected:
            raise ValueError("piece %d reads %r, its lines say %r" % (n, got, expected))


def main():
    try:
        for path in sys.argv[1:]:
            check(path)
    except (configparser.Error, ValueError, OSError) as error:
        print("%s: %s" % (type(error).__name__, error))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
