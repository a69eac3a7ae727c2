#!/usr/bin/env python3
"""Known answers for the real and complex functions, from Python's decimal
module at 160 significant digits (about 530 bits, twice what the answers
keep). Prints real_kat.txt.

Each line: kind P pin in_re in_im out_re out_im. Inputs are signed hex
integers scaled by 2^(32 pin), outputs signed hex integers scaled by
2^(32 P) and rounded to nearest. Kinds: exp (e^x), ln (ln n, n = in_re),
qroot (x^(1/4)), expimg (e^(i theta), theta = in_re), cexp (e^z)."""
from decimal import Decimal, getcontext

getcontext().prec = 160


def cos_sin(x):
    c, s, term, k = Decimal(1), Decimal(0), Decimal(1), 0
    while True:
        k += 1
        term = term * x / k
        if abs(term) < Decimal(10) ** -155:
            break
        r = k % 4
        if r == 1:
            s += term
        elif r == 2:
            c -= term
        elif r == 3:
            s -= term
        else:
            c += term
    return c, s


def fixed(x, words):
    return int((x * (Decimal(2) ** (32 * words))).to_integral_value())


def hexs(v):
    return ("-" if v < 0 else "") + "%x" % abs(v)


def dyadic(v, words):
    """v as a Decimal and as an integer scaled by 2^(32 words)."""
    scaled = int(Decimal(v) * (Decimal(2) ** (32 * words)))
    return Decimal(scaled) / (Decimal(2) ** (32 * words)), scaled


def line(kind, P, pin, ire, iim, ore, oim):
    print(kind, P, pin, hexs(ire), hexs(iim), hexs(fixed(ore, P)), hexs(fixed(oim, P)))


def main():
    for P in (3, 8):
        for v in ("1.5", "-29", "0.375", "40", "-0.8125"):
            x, s = dyadic(v, 1)
            line("exp", P, 1, s, 0, x.exp(), 0)
        for n in (1, 2, 10, 1000):
            line("ln", P, 0, n, 0, Decimal(n).ln(), 0)
        for v in ("2", "5", "0.0625", "1000000.75"):
            x, s = dyadic(v, 1)
            line("qroot", P, 1, s, 0, x.sqrt().sqrt(), 0)
        for v in ("0.5", "0.25", "-0.1875", "1.75"):
            t, s = dyadic(v, 1)
            c, sn = cos_sin(t)
            line("expimg", P, 1, s, 0, c, sn)
        for re, im in (("1.25", "0.75"), ("-3.5", "2"), ("0.0625", "-0.1875"), ("10", "-7.5")):
            a, sa = dyadic(re, 1)
            b, sb = dyadic(im, 1)
            c, sn = cos_sin(b)
            m = a.exp()
            line("cexp", P, 1, sa, sb, m * c, m * sn)


if __name__ == "__main__":
    main()
