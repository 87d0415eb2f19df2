#!/usr/bin/env python3
"""Decodes an outbound packet file with struct, the way `orb --dump FILE` shows it.

An independent decoder written from the file layouts, for two uses only: the benchmark
times `orb --dump` against this loop on the same file, and the tests compare the two
outputs byte for byte. It knows the packet format alone (request records, e-mail, node
lists, raw payloads) and writes the plain form.

    python3 dump_packets.py FILE > FILE.txt
"""
import struct
import sys
import time

HEADER = struct.Struct("<7HIIH")  # 24 bytes
REQUEST = struct.Struct("<13s2H59s3Hh2H60s16s2H16s4H16s")  # 208 bytes
HANDLERS = {0: "e-mail", 600: "FDL add or drop", 601: "file sent", 602: "file request"}
KINDS = {0: "FDL add or drop", 1: "FDL post", 2: "file list", 4: "file or public key",
         9: "file send"}

# Each byte as the plain form shows it: printable ASCII itself, control bytes as \xNN,
# 0x80-0xFF as their code page 437 glyphs.
GLYPH = [("\\x%02X" % b if b < 0x20 or b == 0x7F else bytes([b]).decode("cp437")).encode()
         for b in range(256)]


PRINTABLE = bytes(range(0x20, 0x7F))


def quoted(raw):
    if not raw.translate(None, PRINTABLE):
        return b'"' + raw + b'"'
    return b'"' + b"".join(GLYPH[b] for b in raw) + b'"'


def field(raw):
    end = raw.find(b"\0")
    return quoted(raw if end < 0 else raw[:end])


def local_time(seconds):
    return time.strftime("%Y-%m-%d %H:%M:%S %z", time.localtime(seconds)).encode()


def count(n):
    return "%d byte%s" % (n, "" if n == 1 else "s")


def lines(out, pad, body):
    if not body:
        out.append(pad + b"lines: []\n")
        return
    out.append(pad + b"lines:\n")
    at = 0
    while at < len(body):
        end = body.find(b"\n", at)
        last = end < 0
        end = len(body) if last else end
        line = body[at:end]
        if line.endswith(b"\r"):
            line = line[:-1]
        out.append(pad + b"  " + quoted(line) + b"\n")
        at = end if last else end + 1


def email(out, body):
    out.append(b"    email:\n")
    nul = body.find(b"\0")
    sender_end = -1 if nul < 0 else body.find(b"\r\n", nul + 1)
    date_end = -1 if sender_end < 0 else body.find(b"\r", sender_end + 2)
    if date_end < 0:
        lines(out, b"      ", body)
        return
    out.append(b"      title: " + quoted(body[:nul]) + b"\n")
    out.append(b"      sender: " + quoted(body[nul + 1:sender_end]) + b"\n")
    out.append(b"      date: " + quoted(body[sender_end + 2:date_end]) + b"\n")
    start = date_end + 1
    if body[start:start + 1] == b"\n":
        start += 1
    lines(out, b"      ", body[start:])


def request(out, raw):
    (name, w13, w15, desc, w76, w78, kind, fdl, fdl_add, w86, bbs, to_net, to_node, to_user,
     from_net, from_node, from_user, code, key, extra) = REQUEST.unpack(raw)
    out.append(b"    request:\n")
    out.append(b"".join((
        b"      file_name: ", field(name), b"\n",
        b"      word_13: %d\n      word_15: %d\n" % (w13, w15),
        b"      description: ", field(desc), b"\n",
        b"      word_76: %d\n      word_78: %d\n      kind: %d\n" % (w76, w78, kind),
        b'      kind_name: "%s"\n' % KINDS.get(kind, "unknown").encode(),
        b"      fdl: %d\n      fdl_add: %d\n      word_86: %d\n" % (fdl, fdl_add, w86),
        b"      bbs_name: ", field(bbs), b"\n",
        b"      to_network: ", field(to_net), b"\n",
        b"      to_node: %d\n      to_user: %d\n" % (to_node, to_user),
        b"      from_network: ", field(from_net), b"\n",
        b"      from_node: %d\n      from_user: %d\n" % (from_node, from_user),
        b"      request_code: %d\n      key_request: %d\n" % (code, key),
        b"      extra_text: ", field(extra), b"\n")))


def main():
    path = sys.argv[1]
    data = open(path, "rb").read()
    sink = sys.stdout.buffer
    out = [b'file: ' + quoted(path.encode()) + b'\nformat: "packets"\nsize: %d\n' % len(data)]
    problems = []
    at = 0
    index = 0
    while at < len(data):
        left = len(data) - at
        if left < HEADER.size:
            problems.append((at, "torn: a packet header needs 24 bytes, %s remain" % count(left)))
            break
        if not any(data[at:at + HEADER.size]):
            zeros = len(data) - at - len(data[at:].lstrip(b"\0"))
            problems.append((at, "zeros: %s of zero bytes where a packet header should be%s" % (
                count(zeros), ", to the end of the file" if at + zeros == len(data)
                else "; the rest of the file is not decoded")))
            break
        (to_node, to_user, from_node, from_user, main_type, minor_type, list_length, created,
         payload_length, handler) = HEADER.unpack_from(data, at)
        out.append(b"".join((
            b"packets[%d]:\n  offset: %d\n  header:\n" % (index, at),
            b"    to_node: %d\n    to_user: %d\n    from_node: %d\n    from_user: %d\n" % (
                to_node, to_user, from_node, from_user),
            b"    main_type: %d\n    minor_type: %d\n    list_length: %d\n" % (
                main_type, minor_type, list_length),
            b"    created: %d\n    created_time: \"%s\"\n" % (created, local_time(created)),
            b"    payload_length: %d\n    handler: %d\n" % (payload_length, handler),
            b'    handler_name: "%s"\n' % HANDLERS.get(handler, "unknown").encode())))
        size = HEADER.size + 2 * list_length + payload_length
        index += 1
        if size > left:
            problems.append((at, "torn: the packet's header gives %s, %s remain" % (
                count(size), count(left))))
            break
        nodes = struct.unpack_from("<%dH" % list_length, data, at + HEADER.size)
        out.append(b"  nodes: [" + ", ".join(map(str, nodes)).encode() + b"]\n  payload:\n")
        start = at + HEADER.size + 2 * list_length
        payload = data[start:start + payload_length]
        if payload_length == REQUEST.size and handler in (600, 601, 602):
            request(out, payload)
        elif handler == 0:
            email(out, payload)
        else:
            out.append(b"    bytes: [" + ", ".join(map(str, payload)).encode() + b"]\n")
        at += size
        if len(out) > 4096:
            sink.write(b"".join(out))
            out.clear()
    for offset, text in problems:
        out.append(b"problem: at offset %d: %s\n" % (offset, text.encode()))
    sink.write(b"".join(out))
    return 3 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
