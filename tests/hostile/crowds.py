#!/usr/bin/env python3
"""Crowds against the daemon, asked with raw sockets and Python's ssl: many clients asking for
pages at once, groups of addresses holding connections half sent, slow bodies, and requests the
server refuses. Each case checks what was answered and in which order, never how long it took.

Prints one line per finding and exits 1 when a case fails.
Usage: crowds.py CASE [COOKIE]"""
import socket
import ssl
import sys
import threading

HTTP_PORT = 2301
HTTPS_PORT = 2381
# Only an outer limit, for a server that never answers: a case waits for events, not for time.
PATIENCE = 120
CONTEXT = ssl.create_default_context()
CONTEXT.check_hostname = False
CONTEXT.verify_mode = ssl.CERT_NONE


def request(line, headers=(), body_length=None):
    text = line + "\r\nHost: 127.0.0.1:%d\r\n" % HTTPS_PORT
    for header in headers:
        text += header + "\r\n"
    if body_length is not None:
        text += "Content-Length: %d\r\n" % body_length
    return (text + "\r\n").encode()


def connect(port, address="127.0.0.1", tls=None):
    """A connection from the address; over TLS on the HTTPS port unless tls is False."""
    plain = socket.socket()
    plain.settimeout(PATIENCE)
    try:
        plain.bind((address, 0))
        plain.connect(("127.0.0.1", port))
        if tls is False or (tls is None and port != HTTPS_PORT):
            return plain
        return CONTEXT.wrap_socket(plain)
    except BaseException:
        plain.close()
        raise


def read_all(s):
    """Everything the server sends until it closes; a reset ends it too."""
    answer = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    except (OSError, ssl.SSLError):
        pass
    return answer


def ask(raw, port=HTTPS_PORT, address="127.0.0.1"):
    """The whole answer to one request, or None when the connection failed before it was sent."""
    try:
        s = connect(port, address)
    except (OSError, ssl.SSLError):
        return None
    with s:
        try:
            s.sendall(raw)
        except (OSError, ssl.SSLError):
            return None
        return read_all(s)


def status_of(answer):
    first = answer.split(b"\r\n", 1)[0].decode("latin-1") if answer else ""
    return first.split(" ")[1] if first.startswith("HTTP/1.") and " " in first else ""


def report(ok, text):
    print(("ok   " if ok else "FAIL ") + text)
    return 0 if ok else 1


# ---------------------------------------------------------------- many clients at once

def pages(cookie):
    """16 clients ask at once for the login page and the home page, 40 requests each, half of
    them with the administrator's cookie and half without: every answer is the page (or the
    redirect to the login page), none is lost."""
    clients, each = 16, 40
    paths = ("/vlmlogin.htm", "/")
    start = threading.Barrier(clients)
    lock = threading.Lock()
    answers = {}

    def client(headers):
        start.wait()
        for i in range(each):
            path = paths[i % 2]
            got = status_of(ask(request("GET %s HTTP/1.0" % path, headers)) or b"")
            with lock:
                answers[(path, got)] = answers.get((path, got), 0) + 1

    logged = ("Cookie: " + cookie,) if cookie else ()
    threads = [threading.Thread(target=client, args=(logged if n % 2 else (),)) for n in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    served = sum(n for (path, got), n in answers.items() if got in ("200", "302"))
    detail = ", ".join("%s %s: %d" % (path, got or "no answer", n) for (path, got), n in sorted(answers.items()))
    return report(served == clients * each, "%d of %d pages asked at once served (%s)" %
                  (served, clients * each, detail))


CASES = {"pages": pages}

if __name__ == "__main__":
    case = sys.argv[1] if len(sys.argv) > 1 else ""
    if case not in CASES:
        print("usage: crowds.py %s [COOKIE]" % "|".join(CASES))
        sys.exit(2)
    sys.exit(1 if CASES[case](*sys.argv[2:]) else 0)
