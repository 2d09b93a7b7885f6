#!/usr/bin/env python3
"""Scores the keys a decoder gave against the keys sent, for the comparison scripts.

    score_keys.py EXPECTED GOT  ->  "found missed extra wrong"

The two key strings are aligned by edit distance: a key in both at an aligned place is found
(or wrong, if it differs), a sent key with no partner is missed, a reported one is extra.
"""
import sys


def score(e, g):
    n, m = len(e), len(g)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j - 1] + (e[i - 1] != g[j - 1]), d[i - 1][j] + 1, d[i][j - 1] + 1)
    i, j, found, missed, extra, wrong = n, m, 0, 0, 0, 0
    while i > 0 or j > 0:
        if i > 0 and j > 0 and d[i][j] == d[i - 1][j - 1] + (e[i - 1] != g[j - 1]):
            if e[i - 1] == g[j - 1]:
                found += 1
            else:
                wrong += 1
            i, j = i - 1, j - 1
        elif i > 0 and d[i][j] == d[i - 1][j] + 1:
            missed += 1
            i -= 1
        else:
            extra += 1
            j -= 1
    return found, missed, extra, wrong


if __name__ == "__main__":
    print(*score(sys.argv[1], sys.argv[2]))
