#!/usr/bin/env python3
"""Independent model of the MD digest and the MAC, written from their
definitions (not from the C++ code). It prints md_frozen.txt and
mac_frozen.txt, the known answers that freeze the toolkit's permutation."""
import hashlib


def permutation():
    # Fisher-Yates over 0..255 with bytes of SHA-1("veska MD permutation" || c),
    # c = 0, 1, ... as 4 big-endian bytes; biased bytes are skipped.
    stream, c, p = [], 0, list(range(256))
    for i in range(255, 0, -1):
        n = i + 1
        while True:
            if not stream:
                stream.extend(hashlib.sha1(b"veska MD permutation" + c.to_bytes(4, "big")).digest())
                c += 1
            b = stream.pop(0)
            if b < 256 - 256 % n:
                break
        j = b % n
        p[i], p[j] = p[j], p[i]
    return p


P = permutation()


def md(msg):
    x, cks = [0] * 16, [0] * 16
    n = 16 - len(msg) % 16
    msg = bytes(msg) + bytes([n]) * n

    def compress(m):
        nonlocal x
        w = x + list(m) + [x[i] ^ m[i] for i in range(16)]
        t = 0
        for _ in range(18):
            for k in range(48):
                w[k] ^= P[(t + 48 - k) % 256]
                t = w[k]
        x = w[:16]
        last = cks[15]
        for j in range(16):
            cks[j] ^= P[m[j] ^ last]
            last = cks[j]

    for i in range(0, len(msg), 16):
        compress(msg[i:i + 16])
    compress(bytes(cks))
    return bytes(x)


def mac(msg, length):
    st, p = [0] * length, 0
    for d in msg:
        nxt = p + 1 if p + 1 < length else 0
        st[p] = d ^ P[st[p] ^ st[nxt]]
        p = nxt
    return bytes(st[p:] + st[:p])


def quoted(s):
    return '"%s"' % s


MESSAGES = [(1, ""), (1, "a"), (1, "abc"), (1, "message digest"),
            (1, "abcdefghijklmnopqrstuvwxyz"), (16, "\x10"), (8, "1234567890"), (1000, "veska")]


def text(reps, s):
    return (s * reps).encode("latin-1")


def token(s):
    if all(32 <= ord(ch) < 127 and ch != '"' for ch in s):
        return quoted(s)
    return "hex:" + s.encode("latin-1").hex()


if __name__ == "__main__":
    print("# MD and MAC known answers: frozen outputs of the toolkit's own digest and MAC,")
    print("# computed by tests/engines/data/md_mac_model.py, an independent model written")
    print("# from their definitions. They fix the permutation for good.")
    print("# MD lines: md, repeat count, message (quoted ASCII or hex:...), digest in hex.")
    print("# MAC lines: mac, MAC length, repeat count, message, MAC in hex.")
    print("# perm line: the first 32 entries of the permutation.")
    print("perm", bytes(P[:32]).hex())
    for reps, s in MESSAGES:
        print("md", reps, token(s), md(text(reps, s)).hex())
    for length in (2, 3, 16, 20):
        for reps, s in [(1, "\x00"), (1, "abc"), (1, "message digest"), (8, "1234567890")]:
            print("mac", length, reps, token(s), mac(text(reps, s), length).hex())
