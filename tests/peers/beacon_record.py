#!/usr/bin/python3
"""An independent reader of the analytics SDK's binary records, with struct (every number big-endian).

  string       2-byte length N, then N bytes of UTF-8
  short data   2-byte length N, then N bytes
  event        ushort log id, string name, ushort parameter count, that many (string key, string value) pairs,
               long start offset (ms from the session's start), long duration (ms)

  beacon_record.py event HEX   prints the event record HEX (the whole of it) as JSON
"""
import json
import struct
import sys


class Reader:
    """Reads one record's fields in order; each read fails when the record is too short."""

    def __init__(self, data):
        self.data = bytes(data)
        self.at = 0

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError(f"record ends at {len(self.data)}, {count} bytes wanted at {self.at}")
        part = self.data[self.at:self.at + count]
        self.at += count
        return part

    def unpack(self, fmt):
        return struct.unpack(">" + fmt, self.take(struct.calcsize(">" + fmt)))[0]

    def boolean(self):
        return self.unpack("?")

    def byte(self):
        return self.unpack("b")

    def ushort(self):
        return self.unpack("H")

    def int(self):
        return self.unpack("i")

    def long(self):
        return self.unpack("q")

    def float(self):
        return self.unpack("f")

    def double(self):
        return self.unpack("d")

    def string(self):
        return self.take(self.ushort()).decode("utf-8")

    def short_data(self):
        return self.take(self.ushort())

    def tiny_data(self):
        return self.take(self.unpack("B"))

    def at_end(self):
        return self.at == len(self.data)


def read_event(reader):
    event = {"logId": reader.ushort(), "name": reader.string()}
    count = reader.ushort()
    event["parameters"] = [[reader.string(), reader.string()] for _ in range(count)]
    event["startOffset"] = reader.long()
    event["duration"] = reader.long()
    return event


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "event":
        sys.exit(__doc__)
    reader = Reader(bytes.fromhex(sys.argv[2]))
    event = read_event(reader)
    if not reader.at_end():
        sys.exit(f"{len(reader.data) - reader.at} bytes after the event")
    print(json.dumps(event, ensure_ascii=False, sort_keys=True))
