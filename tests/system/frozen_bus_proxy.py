#!/usr/bin/python3
"""A scripted stand-in for a bus daemon that freezes right after a client has logged in, which
a real dbus-daemon cannot be made to do on demand (stopping it with SIGSTOP catches it before
the login or after whole conversations, never in between).

It listens on a socket of its own and passes each client through to the real bus, but of what
the bus sends back it passes only the login and the first message (the reply to the client's
Hello); everything after that it holds back for good, as a frozen daemon would. Prints "ready"
once it listens.

Usage: frozen_bus_proxy.py --listen SOCKET --bus SOCKET
"""

import argparse
import socket
import struct
import sys
import threading


def messageLength(buffer):
    """The length of the D-Bus message at the start of `buffer`, or None if its fixed header is
    not all there yet."""
    if len(buffer) < 16:
        return None
    order = "<" if buffer[0:1] == b"l" else ">"
    bodyLength, _, fieldsLength = struct.unpack(order + "III", buffer[4:16])
    header = 16 + fieldsLength
    return header + (-header % 8) + bodyLength


def clientToBus(client, bus):
    try:
        while data := client.recv(65536):
            bus.sendall(data)
    except OSError:
        pass


def busToClient(bus, client):
    """Passes the login's text lines and the first message, then swallows the rest."""
    buffer = b""
    passedMessage = False
    try:
        while data := bus.recv(65536):
            if passedMessage:
                continue
            buffer += data
            # The login's answers are text lines in capitals; messages start with "l" or "B".
            while buffer[:1].isupper() and b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                client.sendall(line + b"\r\n")
            length = messageLength(buffer)
            if length is not None and len(buffer) >= length:
                client.sendall(buffer[:length])
                passedMessage = True
    except OSError:
        pass


def serve(client, busPath):
    bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    bus.connect(busPath)
    threading.Thread(target=clientToBus, args=(client, bus), daemon=True).start()
    busToClient(bus, client)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", required=True)
    parser.add_argument("--bus", required=True)
    args = parser.parse_args()
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(args.listen)
    listener.listen()
    print("ready", flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, args.bus), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
