#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/NAME/) from a real
session with the simulated analyser: the frames of a capture, a saved
configuration and the item order of `zorqlt describe --json`.

    fuzz/make_seeds.py build/src/cli/zorqlt
"""
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PCAP_HEADER = 24
RECORD_HEADER = 16
IP_UDP_HEADERS = 28
HART_IP_HEADER = 8
PREAMBLES = b"\xff" * 5


def run(zorqlt, *args):
    return subprocess.run([zorqlt, *args], check=True, capture_output=True).stdout


def hart_ip_messages(pcap):
    data = open(pcap, "rb").read()
    at = PCAP_HEADER
    while at < len(data):
        length = struct.unpack("<I", data[at + 8:at + 12])[0]
        yield data[at + RECORD_HEADER + IP_UDP_HEADERS:at + RECORD_HEADER + length]
        at += RECORD_HEADER + length


def hart_ip(message_type, message_id, sequence, body):
    return struct.pack(">BBBBHH", 1, message_type, message_id, 0, sequence, HART_IP_HEADER + len(body)) + body


def write(corpus, name, seeds):
    folder = os.path.join(HERE, "corpus", name)
    os.makedirs(folder, exist_ok=True)  # seeds already there (inputs of past findings) stay
    for seed in seeds:
        with open(os.path.join(folder, hashlib.sha1(seed).hexdigest()), "wb") as f:
            f.write(seed)
    corpus[name] = len(seeds)


def main():
    zorqlt = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        pcap = os.path.join(tmp, "session.pcap")
        config = os.path.join(tmp, "config.json")
        run(zorqlt, "read", "v_zellkonstante", "v_pv_unit", "v_diagnosecode", "--capture", pcap)
        run(zorqlt, "save", config)
        messages = list(hart_ip_messages(pcap))
        configuration = open(config, "rb").read()
    items = json.loads(run(zorqlt, "describe", "--json"))
    numbers = sorted(item["number"] for item in items if item["kind"] == "command")
    variables = [item["name"] for item in items if item["kind"] == "variable"]
    names = [item["name"] for item in items]

    requests = [m[HART_IP_HEADER:] for m in messages if m[1] == 0]
    replies = [m[HART_IP_HEADER:] for m in messages if m[1] == 1]
    corpus = {}

    # reply_decoding: command index, 0 and the frame; command index, 1 and the reply's data.
    seeds = []
    for reply in replies[:12]:
        long = reply[0] == 0x86
        command, count = reply[6 if long else 2], reply[7 if long else 3]
        data = reply[8 if long else 4:][:count]
        seeds.append(bytes([numbers.index(command), 0]) + PREAMBLES + reply)
        seeds.append(bytes([numbers.index(command), 1]) + data)
    write(corpus, "reply_decoding", seeds)

    # analyser_requests: a sequence of command, count, data; one whole frame.
    sequence = b"\x00"
    for request in requests[1:12]:
        command, count = request[6], request[7]
        sequence += bytes([command, count]) + request[8:8 + count]
    write(corpus, "analyser_requests", [sequence, b"\x01" + PREAMBLES + requests[0], b"\x00\x80\x00\x8a\x01\x03"])

    write(corpus, "hart_ip_messages", messages[:8] + [messages[0] + messages[1]])

    initiate = hart_ip(0, 0, 1, b"\x01\x00\x00\xea\x60")
    passthrough = [hart_ip(0, 3, 2 + i, PREAMBLES + r) for i, r in enumerate(requests[:4])]
    close = hart_ip(0, 1, 9, b"")
    datagrams = b"\x02" + b"".join(bytes([len(m)]) + m for m in [initiate, *passthrough, close])
    write(corpus, "hart_ip_server", [datagrams, b"\x01" + initiate + b"".join(passthrough) + close,
                                     b"\x02" + bytes([len(hart_ip(0, 2, 1, b""))]) + hart_ip(0, 2, 1, b"")])

    write(corpus, "serial_framing", [PREAMBLES + requests[1] + PREAMBLES + replies[1],
                                     b"\x00\x13" + PREAMBLES + replies[2] + b"\xff\xff\x86"])

    write(corpus, "configuration_file", [configuration])

    def value(variable, kind, payload):
        return struct.pack(">H", variables.index(variable)) + bytes([kind]) + payload

    def item(name):
        return struct.pack(">H", names.index(name))

    write(corpus, "compute_items", [
        b"\x01" + value("v_ao_simulation", 7, b"\x01x") + item("v_ao_simulation_value"),
        b"\x02" + value("v_pv_unit", 2, b"\x42") + value("variable_array_index", 3, b"\x00\x15") +
        item("read_unit_parameter"),
        b"\x01" + value("v_state_operation_mode", 5, b"\x7f\xc0\x00\x00") + item("root_menu"),
        b"\x00" + item("v_pv_unit"),
    ])
    write_io_system_seeds(corpus)
    for name, count in corpus.items():
        print(f"{name}: {count} seeds")


def write_io_system_seeds(corpus):
    """The I/O system's targets: made by hand from the commands' layouts."""
    tag = b"LF-101".ljust(32, b" ")
    summary = b"\x00\x01\x00\x00\x00\x4f\x00\x8e\x04\xd2\xe2\x05" + tag + b"\x02\x01\x00\x4f"
    identity = b"\xfe\x4f\xe7\x05\x07\x01\x01\x00\x00\x00\xa0\x01"
    capabilities = b"\x01\x02\x01\x00\x03\x08\x01\x03"
    device_frame = b"\x86\x80\x8e\x04\xd2\xe2\x00\x0e\x00\x00" + b"\xfe\x4f\x8e\x05\x05\x02\x01\x00\x00\x04\xd2\xe2"

    def answer(code, data, status=0):  # how (the response code, shifted), count, data, device status
        return bytes([code << 1, len(data)]) + data + bytes([status])

    listing = answer(0, identity) + answer(0, capabilities) + answer(0, summary)
    forwarded = b"\x00\x00" + device_frame
    write(corpus, "io_system_replies", [
        bytes([len(summary)]) + summary + b"\x00" + listing + b"\x00\x00" + answer(33, b"\x00\x00") +
        answer(34, b"\x00\x00") + answer(0, forwarded),
        bytes([len(capabilities)]) + capabilities + b"\x01" + listing + b"\x0d\x00" + answer(35, b"\x00\x00"),
        b"\x00\x00" + listing + b"\x00\x00" + answer(32, b"") * 3 + answer(0, b""),
    ])

    embedded = b"\x02\x80\x00\x00"  # command 0 to polling address 0
    send = b"\x02\x10" + bytes([3 + len(embedded)]) + b"\x00\x00\x05" + embedded
    again = b"\x02\x40" + bytes([3 + len(embedded)]) + b"\x00\x00\x05" + embedded
    write(corpus, "io_system_requests", [
        b"\x01" + send + send + again + again,
        b"\x00" + send + b"\x00\x00\x4a\x00" + b"\x00\x00\x54\x02\x00\x01" + b"\x00\x00\x6a\x00",
        b"\x01" + b"\x01\x00\x0a" + b"\xff" * 5 + b"\x02\x80\x00\x00\x82",
    ])


if __name__ == "__main__":
    main()
