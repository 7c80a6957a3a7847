#!/usr/bin/env python3
"""Raw requests to the daemon's HTTPS port whose answers must say what happened: the status,
a body as long as the length it announces, and a close at once where the request is over.

Prints one line per case and exits 1 when one fails. Usage: answers.py COOKIE"""
import socket
import ssl
import sys
import time

COOKIE = sys.argv[1] if len(sys.argv) > 1 else ""
CONTEXT = ssl.create_default_context()
CONTEXT.check_hostname = False
CONTEXT.verify_mode = ssl.CERT_NONE


def ask(raw, wait=30):
    """The whole answer and the seconds until the server closed."""
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", 2381), timeout=wait) as plain:
        with CONTEXT.wrap_socket(plain) as s:
            s.sendall(raw)
            answer = b""
            try:
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    answer += chunk
            except (OSError, ssl.SSLError):
                pass
    return answer, time.monotonic() - start


def parts(answer):
    head, _, body = answer.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = lines[0].split(" ")[1] if lines and " " in lines[0] else ""
    length = None
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value)
    return status, length, body


def request(line, headers=(), body=b""):
    text = line + "\r\nHost: 127.0.0.1:2381\r\n"
    for header in headers:
        text += header + "\r\n"
    if body:
        text += "Content-Length: %d\r\n" % len(body)
    return text.encode() + b"\r\n" + body


logged = ("Cookie: " + COOKIE,) if COOKIE else ()
cases = [
    # name, raw request, status, body as announced (None: no body and no length)
    ("another agent's URL no extension takes", request("GET /Proxy/127_0_0_1/49400/x HTTP/1.0", logged), "404",
     True),
    ("the same with ..", request("GET /Proxy/1_2_3_4/5/../x HTTP/1.0", logged), None, True),
    ("the same, anonymous", request("GET /Proxy/127_0_0_1/49400/x HTTP/1.0"), "404", True),
    ("PUT", request("PUT / HTTP/1.0"), "405", True),
    ("HEAD", request("HEAD / HTTP/1.0"), "405", False),
    ("OPTIONS no extension handles", request("OPTIONS /nothing HTTP/1.0"), "510", None),
    ("foreign-origin application post",
     request("POST /SBX-QN/CC-00.htm HTTP/1.0", logged + ("Origin: https://elsewhere.example",),
             b"SOURCE=CC-00"), "403", True),
]
failures = 0
for name, raw, status, body in cases:
    answer, _ = ask(raw)
    got, length, content = parts(answer)
    ok = status is None and got in ("403", "404") or got == status
    if body is True:
        ok = ok and length is not None and length == len(content) and length > 0
    elif body is False:
        ok = ok and content == b""
    else:
        ok = ok and (length in (None, 0)) and content == b""
    print(("ok   " if ok else "FAIL ") + "%s: %s, length %s, %d body bytes" % (name, got, length, len(content)))
    failures += 0 if ok else 1

# Requests that are over: the server closes at once instead of waiting for more, sooner than it
# closes, in the same run, a request whose headers never end.
_, unfinished = ask(b"GET /Proxy/version HTTP/1.0\r\n", wait=120)
for name, raw in [
    ("a request line without a version", b"GET /Proxy/version\r\n"),
    ("a posted body holding a NUL", request("POST /SBX-QN/CC-00.htm HTTP/1.0", logged, b"SOURCE=CC\x0000")),
]:
    _, seconds = ask(raw, wait=120)
    ok = seconds < unfinished
    print(("ok   " if ok else "FAIL ") + "%s: closed after %.1f s, unfinished headers after %.1f s" % (
        name, seconds, unfinished))
    failures += 0 if ok else 1
sys.exit(1 if failures else 0)
