#!/usr/bin/python3
"""The shared UID's checksum reckoned independently, on a list of bits.

The UID's UTF-8 bytes are a bit string, bit 0 the most significant bit of the first byte. For each position i while
i < N - 31: W is the 32 bits from i, V = W plus 2**32 when the carry is set, D = V - 0xB2733599 and R = D mod 2**32.
A negative D sets the carry when W's top bit is 1 and leaves the bits alone. Otherwise a set carry clears bit i - 1
and is cleared, the carry becomes R's top bit, and R is written over the 32 bits from i. The checksum is the last R.

Reads UIDs one a line on standard input and prints each checksum as eight upper-case hexadecimal digits.
"""
import sys

DIVISOR = 0xB2733599


def checksum(data):
    bits = [(byte >> (7 - k)) & 1 for byte in data for k in range(8)]
    carry = False
    result = 0
    for i in range(len(bits) - 31):
        word = int("".join(str(b) for b in bits[i:i + 32]), 2)
        difference = word + (1 << 32 if carry else 0) - DIVISOR
        result = difference % (1 << 32)
        if difference < 0:
            carry = bool(word >> 31)
            continue
        if carry:
            bits[i - 1] = 0
            carry = False
        carry = bool(result >> 31)
        bits[i:i + 32] = [(result >> (31 - k)) & 1 for k in range(32)]
    return result


if __name__ == "__main__":
    for line in sys.stdin:
        print(f"{checksum(line.rstrip(chr(10)).encode('utf-8')):08X}")
