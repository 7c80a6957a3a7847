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
    chunks = []
    try:
        chunks.extend(iter(lambda: s.recv(65536), b""))
    except (OSError, ssl.SSLError):
        pass
    return b"".join(chunks)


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


# ---------------------------------------------------------------- groups of addresses

# 127.0.0.2 is one of the addresses of the test machine (webserver/harness/isolated.sh); these are not.
FLOOD_ADDRESSES = ["127.0.0.%d" % n for n in range(3, 9)]
FLOOD_PER_PORT = 16
TRICKLE_EVERY = 3


class Flood:
    """16 connections per port from each of the addresses that send their request (a header
    byte, or a TLS record byte) one byte every 3 s and connect again when the server closes
    them, as a patient client holding connections would."""

    def __init__(self, addresses):
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.connected = 0  # tricklers connected at least once
        self.closed = 0  # connections the server ended
        self.threads = [threading.Thread(target=self.trickle, args=(a, port), daemon=True)
                        for a in addresses for port in (HTTP_PORT, HTTPS_PORT) for _ in range(FLOOD_PER_PORT)]
        self.all_connected = threading.Event()

    def trickle(self, address, port):
        first = True
        while not self.stop.is_set():
            s = socket.socket()
            s.settimeout(TRICKLE_EVERY)
            try:
                s.bind((address, 0))
                s.connect(("127.0.0.1", port))
                if first:
                    first = False
                    with self.lock:
                        self.connected += 1
                        if self.connected == len(self.threads):
                            self.all_connected.set()
                data = b"\x16\x03\x01\x02\x00" if port == HTTPS_PORT else b"GET / HTTP/1.0\r\n"
                for byte in data + b"X" * 100000:
                    if self.stop.is_set():
                        break
                    s.send(bytes([byte]))
                    try:
                        if not s.recv(1):
                            break  # the server closed it
                    except socket.timeout:
                        continue
            except OSError:
                pass
            finally:
                s.close()
            with self.lock:
                self.closed += 1

    def __enter__(self):
        for t in self.threads:
            t.start()
        self.all_connected.wait(PATIENCE)
        return self

    def __exit__(self, *exception):
        self.stop.set()
        for t in self.threads:
            t.join(PATIENCE)


def probes_answered(count):
    """Requests of 127.0.0.1 sent at once over HTTPS and plain HTTP, one after another: the
    answers that were not 200."""
    failed = []
    for i in range(count):
        port = HTTPS_PORT if i % 4 else HTTP_PORT
        path = "/Proxy/version" if port == HTTPS_PORT else "/proxy/statusreport"
        got = status_of(ask(request("GET %s HTTP/1.0" % path), port) or b"")
        if got != "200":
            failed.append("%d on %d: %s" % (i, port, got or "refused or closed"))
    return failed


def groups(cookie=None):
    """With remote access on, six addresses hold 16 half-sent connections on each port; every
    request that 127.0.0.1 sends at once is answered all the while."""
    with Flood(FLOOD_ADDRESSES) as flood:
        failed = probes_answered(60)
    errors = report(flood.all_connected.is_set(), "%d of %d flooding connections made" %
                    (flood.connected, len(flood.threads)))
    errors += report(flood.closed > 0, "%d flooding connections ended by the server" % flood.closed)
    errors += report(not failed, "60 requests of 127.0.0.1 answered while six addresses flood%s" %
                     (": " + ", ".join(failed) if failed else ""))
    return errors


def local_only(cookie=None):
    """With remote access off, another address's whole request is refused unanswered on either
    port, 127.0.0.1 is served, and a flood of other addresses holds nothing of the server."""
    errors = 0
    for address, port, expected in [("127.0.0.3", HTTPS_PORT, ""), ("127.0.0.3", HTTP_PORT, ""),
                                    ("127.0.0.1", HTTPS_PORT, "200"), ("127.0.0.1", HTTP_PORT, "200")]:
        path = "/vlmlogin.htm" if port == HTTPS_PORT else "/proxy/statusreport"
        got = status_of(ask(request("GET %s HTTP/1.0" % path), port, address) or b"")
        errors += report(got == expected, "%s on port %d: %s" % (address, port, got or "refused"))
    with Flood(FLOOD_ADDRESSES) as flood:
        failed = probes_answered(20)
    errors += report(not failed, "20 requests of 127.0.0.1 answered while six other addresses flood%s" %
                     (": " + ", ".join(failed) if failed else ""))
    return errors


# ---------------------------------------------------------------- slow bodies

def slow_body(cookie=None):
    """A login post whose 100000-byte body comes one byte a second (each byte well inside the
    receive timeout) is closed by the server long before the body is whole; a body sent at once
    is answered."""
    errors = 0
    head = request("POST /Proxy/SSLLogin HTTP/1.0", ("Content-Type: application/x-www-form-urlencoded",),
                   100000)
    s = connect(HTTPS_PORT)
    sent = 0
    ended = False  # by the server: a close, a reset or an answer before the body is whole
    with s:
        s.sendall(head)
        s.settimeout(1)
        # The outer limit stands for a server that never ends it; the body would take a day.
        while not ended and sent < PATIENCE:
            try:
                s.send(b"x")
                sent += 1
                s.recv(1)
                ended = True
            except socket.timeout:
                continue
            except (OSError, ssl.SSLError):
                ended = True
    errors += report(ended and sent < 100000, "a body trickled a byte a second ended by the server after %d of "
                     "100000 bytes" % sent)
    body = b"user=administrator&password=wrong&redirecturl=SBX-QN/SBX.HTM"
    raw = request("POST /Proxy/SSLLogin HTTP/1.0", ("Content-Type: application/x-www-form-urlencoded",),
                  len(body)) + body
    got = status_of(ask(raw) or b"")
    errors += report(got != "", "a login post sent at once is answered: %s" % (got or "nothing"))
    return errors


# ---------------------------------------------------------------- refused requests

def refused(cookie=None):
    """Methods the server does not know get 405; posts the application refuses are closed with no
    status line; a body beyond the server's limit gets 412 without being sent."""
    errors = 0
    for line in ["DELETE / HTTP/1.1", "TRACE / HTTP/1.1", "CONNECT 127.0.0.1:2381 HTTP/1.1",
                 "DELETE /SBX-QN/SBX.HTM HTTP/1.0"]:
        answer = ask(request(line)) or b""
        first = answer.split(b"\r\n", 1)[0]
        errors += report(first.endswith(b" 405 Method Not Allowed"), "%s: %r" % (line, first))
    logged = ("Cookie: " + cookie,) if cookie else ()
    for length in (1 << 20, 15 << 20):
        s = connect(HTTPS_PORT)
        with s:
            s.sendall(request("POST /SBX-QN/CC-00.htm HTTP/1.0", logged, length))
            piece = b"SOURCE=CC-00&" + b"x" * 65536
            left = length
            try:
                while left > 0:
                    n = min(left, len(piece))
                    s.sendall(piece[:n])
                    left -= n
            except (OSError, ssl.SSLError):
                pass
            answer = read_all(s)
        errors += report(answer == b"", "a post of %d bytes to an application page: %s" %
                         (length, repr(answer[:40]) if answer else "closed unanswered"))
    s = connect(HTTPS_PORT)
    with s:
        s.sendall(request("POST /SBX-QN/CC-00.htm HTTP/1.0", logged, 17 << 20))
        first = read_all(s).split(b"\r\n", 1)[0]
    errors += report(first.endswith(b" 412 Request Entity Too Large"), "a body announced beyond the limit: %r" % first)
    return errors


CASES = {"pages": pages, "groups": groups, "local_only": local_only, "slow_body": slow_body, "refused": refused}

if __name__ == "__main__":
    case = sys.argv[1] if len(sys.argv) > 1 else ""
    if case not in CASES:
        print("usage: crowds.py %s [COOKIE]" % "|".join(CASES))
        sys.exit(2)
    sys.exit(1 if CASES[case](*sys.argv[2:]) else 0)
