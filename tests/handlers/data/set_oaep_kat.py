#!/usr/bin/env python3
"""SET OAEP blocks laid out independently of the library, over hashlib's SHA-1.

Block of k bytes for data D of k - 25 bytes and a 16-byte seed:
  b, 0x03, D[0], seven 0x00, D[1..], seed
Bytes 1 .. k-17 are XORed with the first k-17 bytes of the stream
SHA1(seed || 0) || SHA1(seed || 1) || ...; b is the next stream byte that is
neither 0x00 nor 0x80, top bit cleared. The seed is then XORed with the last
16 bytes of SHA1(masked bytes 1 .. k-17).
"""
import hashlib


def stream(seed):
    counter = 0
    while True:
        yield from hashlib.sha1(seed + bytes([counter])).digest()
        counter += 1


def block(k, data, seed):
    assert len(data) == k - 25 and len(seed) == 16
    body = bytes([0x03, data[0]]) + bytes(7) + data[1:]  # bytes 1 .. k-17
    s = stream(seed)
    mask = bytes(next(s) for _ in range(k - 17))
    skipped = 0
    while True:
        b = next(s)
        if b not in (0x00, 0x80):
            break
        skipped += 1
    masked = bytes(x ^ y for x, y in zip(body, mask))
    h = hashlib.sha1(masked).digest()[-16:]
    return bytes([b & 0x7F]) + masked + bytes(x ^ y for x, y in zip(seed, h)), skipped


def corrupt(k, data, seed, where, value):
    """A block whose byte `where` (before masking; 0 after it) is `value`."""
    body = bytearray([0x03, data[0]]) + bytearray(7) + bytearray(data[1:])
    if where != 0:
        body[where - 1] = value
    s = stream(seed)
    mask = bytes(next(s) for _ in range(k - 17))
    b = next(b for b in s if b not in (0x00, 0x80))
    masked = bytes(x ^ y for x, y in zip(body, mask))
    h = hashlib.sha1(masked).digest()[-16:]
    first = value if where == 0 else b & 0x7F
    return bytes([first]) + masked + bytes(x ^ y for x, y in zip(seed, h))


if __name__ == "__main__":
    print("# SET OAEP blocks laid out by tests/handlers/data/set_oaep_kat.py over Python's hashlib SHA-1.")
    print("# Data byte i is 5i + 1 (k - 25 bytes); the seed is 16 copies of one byte.")
    print("# k, seed byte, status (0: encrypts to the block; else decrypting it gives the status), block")
    for k, fill, note in ((64, 0x00, "no candidate skipped"), (64, 0x2F, "a 0x00 candidate skipped"),
                          (128, 0x3B, "a 0x80 candidate skipped")):
        data = bytes((i * 5 + 1) & 0xFF for i in range(k - 25))
        out, skipped = block(k, data, bytes([fill]) * 16)
        print(f"# {note}")
        print(f"{k} {fill:02x} 0 {out.hex()}")
    k, fill = 64, 0x00
    data = bytes((i * 5 + 1) & 0xFF for i in range(k - 25))
    for where, value, note in ((0, 0x00, "byte 0 is 0x00"), (1, 0x02, "byte 1 is 0x02"),
                               (3, 0x01, "byte 3 is not zero"), (9, 0x80, "byte 9 is not zero")):
        print(f"# {note}")
        print(f"{k} {fill:02x} 524 {corrupt(k, data, bytes([fill]) * 16, where, value).hex()}")
