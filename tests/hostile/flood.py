#!/usr/bin/env python3
"""Connections from one address that trickle a byte every few seconds to the
plain and the TLS port, while another address asks for a page over HTTPS.

Prints one line per finding and exits 1 when a probe was not answered or a
trickled connection outlived twice the headers deadline without the server
ending it. The limits are outer ones, for a server that never answers: a busy
machine may be slow, but it is never that slow."""
import socket
import ssl
import sys
import threading
import time

FLOOD_ADDRESS = "127.0.0.2"
PORTS = (2301, 2381)
CONNECTIONS = 80  # split between the ports
TRICKLE_SECONDS = 5
PROBE_EVERY = 0.5
PROBE_LIMIT = 60.0  # a probe with no answer by then was not served
OUTLIVED = 20.0  # twice the headers deadline
RUN_SECONDS = float(sys.argv[1]) if len(sys.argv) > 1 else 25

stop = threading.Event()
lock = threading.Lock()
held = []  # seconds each accepted trickler was kept open by the server
refused = [0]
open_since = {}  # thread -> when its connection was opened, while it is open


def trickler(port):
    # A connection the server accepts is held until the server ends it; a
    # refused one is opened again, as a flooding client would.
    while not stop.is_set():
        opened = time.monotonic()
        with lock:
            open_since[threading.get_ident()] = opened
        s = socket.socket()
        s.settimeout(1)
        try:
            s.bind((FLOOD_ADDRESS, 0))
            s.connect(("127.0.0.1", port))
            # TLS record header of a handshake, then the rest one byte at a time.
            data = b"\x16\x03\x01\x02\x00" if port == 2381 else b"GET / HTTP/1.0\r\n"
            data += b"X" * 1000
            for byte in data:
                s.send(bytes([byte]))
                got = b""
                end = time.monotonic() + TRICKLE_SECONDS
                while not stop.is_set() and time.monotonic() < end:
                    try:
                        got = s.recv(1)
                        break
                    except socket.timeout:
                        continue
                else:
                    continue
                break  # the server answered or closed
        except OSError:
            pass
        finally:
            s.close()
        lasted = time.monotonic() - opened
        with lock:
            open_since.pop(threading.get_ident(), None)
            if stop.is_set():
                pass  # ended by us, not by the server
            elif lasted > 1.5:
                held.append(lasted)
            else:
                refused[0] += 1
        if not stop.is_set():
            time.sleep(0.2)


def probe():
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", 2381), timeout=PROBE_LIMIT) as raw:
            raw.settimeout(PROBE_LIMIT)
            with context.wrap_socket(raw) as s:
                s.sendall(b"GET /Proxy/version HTTP/1.1\r\nHost: 127.0.0.1:2381\r\nConnection: close\r\n\r\n")
                answer = b""
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    answer += chunk
    except (OSError, ssl.SSLError) as error:
        return None, str(error)
    took = time.monotonic() - start
    if not answer.startswith(b"HTTP/1.") or b" 200 " not in answer.split(b"\r\n", 1)[0]:
        return None, repr(answer[:80])
    return took, ""


threads = [threading.Thread(target=trickler, args=(PORTS[i % 2],), daemon=True) for i in range(CONNECTIONS)]
for t in threads:
    t.start()
time.sleep(1)
probes = 0
failed = 0
slowest = 0.0
end = time.monotonic() + RUN_SECONDS
while time.monotonic() < end:
    probes += 1
    took, why = probe()
    if took is None:
        failed += 1
        print(f"probe {probes} not served: {why}")
    else:
        slowest = max(slowest, took)
    time.sleep(PROBE_EVERY)
with lock:
    now = time.monotonic()
    outlived = [now - since for since in open_since.values() if now - since > OUTLIVED]
stop.set()
for t in threads:
    t.join(10)
longest = max(held) if held else 0.0
print(f"{probes} probes, {failed} not served in time, slowest {slowest:.2f} s")
print(f"{len(held)} trickling connections held, longest {longest:.1f} s; {refused[0]} refused at once")
if outlived:
    print(f"{len(outlived)} trickling connections still open after {OUTLIVED} s, the oldest {max(outlived):.1f} s")
ok = failed == 0 and not outlived and refused[0] > 0
sys.exit(0 if ok else 1)
