#!/usr/bin/env python3
"""Independent reference for the generated expected logs of cases.json.

Plain Python (re, str.lower, float arithmetic in the documented order of
evaluation); it shares no code with the C++ engine. Handles the default token
definition only. Run from anywhere: python3 generate.py
"""
import json
import math
import os
import re
from statistics import NormalDist

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TOKEN = re.compile(r'[^\W\d_]+')  # letters: the fixtures hold no other \w characters

THRESHOLDS = {'0.05': 0.05, '0.01': 0.01, '0.001': 0.001, '0.0001': 0.0001,
              '0.00001': 0.00001, '0.000001': 0.000001}


def read_text(path):
    return open(os.path.join(ROOT, path), 'rb').read().decode('utf-8-sig')


def count(path, list_format, ignore_case, counts):
    text = read_text(path)
    total = 0
    if list_format:
        for line in text.splitlines():
            line = line.rstrip('\t')
            if line.startswith('#'):
                continue
            rank, freq, typ = line.split('\t', 2)
            f = int(freq)
            total += f
            counts[typ] = counts.get(typ, 0) + f
        return total
    if ignore_case:
        text = text.lower()
    for tok in TOKEN.findall(text):
        counts[tok] = counts.get(tok, 0) + 1
        total += 1
    return total


def ll(o11, o21, r1, r2, form):
    o12, o22 = r1 - o11, r2 - o21
    c1, c2, n = o11 + o21, o12 + o22, r1 + r2
    if not (o11 / r1 >= o21 / r2):
        return None

    def term(o, e):
        try:
            return o * math.log(o / e)
        except (ZeroDivisionError, ValueError):
            return 0
    e11, e21, e12, e22 = (r1 * c1) / n, (r2 * c1) / n, (r1 * c2) / n, (r2 * c2) / n
    t11, t21 = term(o11, e11), term(o21, e21)
    if form == 'LL4':
        return 2 * (((t11 + t21) + term(o12, e12)) + term(o22, e22))
    return 2 * (t11 + t21)


def effect(label, o11, o21, r1, r2):
    if label == 'Ratio of relative frequencies (RRF)':
        o21 = o21 or 0.5
        return (r2 * o11) / (r1 * o21)
    if label == '%Diff':
        o21 = o21 or 0.5
        return (100 * (r2 * o11)) / (r1 * o21) - 100
    if label == 'Log Ratio':
        o21 = o21 or 0.5
        return math.log((r2 * o11) / (r1 * o21)) / math.log(2)
    raise ValueError(label)


def threshold(label, types):
    label = label.strip()
    bonf = label.endswith('+ Bonferroni')
    q = THRESHOLDS.get(label.replace(' + Bonferroni', ''))
    if q is None:
        return None
    if bonf:
        q = q / types
    z = NormalDist().inv_cdf(1 - q / 2)
    return z * z


def fmt(x):
    if isinstance(x, float):
        return repr(x)
    return str(x)


def base(path):
    return path.rsplit('/', 1)[-1]


def run(case):
    ignore_case = case.get('ignoreCase', True)
    form = 'LL2' if case.get('keyness') == 'Log Likelihood (2-term)' else 'LL4'
    eff = case.get('effect', 'Ratio of relative frequencies (RRF)')
    label = case.get('threshold', '0.05 + Bonferroni')
    ref, tar = {}, {}
    r2 = sum(count(p, case.get('refList', False), ignore_case, ref) for p in case['ref'])
    keywords, effects = {}, {}
    r1 = 0

    def one_pass():
        thr = threshold(label, len(tar))
        for t, o11 in tar.items():
            k = ll(o11, ref.get(t, 0), r1, r2, form)
            if k is None or (thr is not None and not k > thr):
                continue
            if t not in keywords or k > keywords[t]:
                keywords[t] = k
        for t in keywords:
            e = effect(eff, tar[t], ref.get(t, 0), r1, r2)
            if t not in effects or e > effects[t]:
                effects[t] = e

    for p in case['tar']:
        r1 += count(p, case.get('tarList', False), ignore_case, tar)
        if case.get('separate'):
            one_pass()
    if not case.get('separate'):
        one_pass()

    sort = case.get('sort', 'effect_size')
    rev = case.get('reverse', True)
    if sort == 'keyness':
        entries = sorted(keywords, key=lambda t: keywords[t], reverse=False)
        entries = [t for t in keywords]
        entries = stable(entries, lambda t: keywords[t], rev)
    elif sort == 'effect_size':
        entries = stable(list(effects), lambda t: effects[t], rev)
    elif sort == 'freq':
        entries = [t for t in stable(list(tar), lambda t: tar[t], rev) if t in keywords]
    else:
        entries = stable(list(keywords), lambda t: [ord(c) for c in t], rev)
    cutoff = case.get('cutoff', 1000)
    kept = [t for i, t in enumerate(entries, 1) if cutoff == -1 or i <= cutoff]
    kw_log = ''.join(f'{t}\t{tar[t]}\t{fmt(keywords[t])}\t{fmt(effects[t])}\n' for t in kept)

    norm = case.get('norm', 1000)
    fk = 'Word\tKeywords\n'
    st = 'File\tKeyTypes\tKeyTokens\tNormKeyTypes\tNormKeyTokens\tAllTypes\tAllTokens\n'
    for p in case['tar']:
        c = {}
        tokens = count(p, case.get('tarList', False), ignore_case, c)
        kt = [t for t in c if t in kept]
        ktok = sum(c[t] for t in kt)
        nt = (len(kt) / len(c)) * norm if len(c) else 0.0
        nk = (ktok / tokens) * norm if tokens else 0.0
        fk += base(p) + '\t' + '\t'.join(t for t in kept if t in c) + '\n'
        st += f'{base(p)}\t{len(kt)}\t{ktok}\t{nt:.1f}\t{nk:.1f}\t{len(c)}\t{tokens}\n'
    return kw_log, fk, st


def stable(items, key, descending):
    # Python's sort is stable; with reverse=True it keeps equal keys in order too.
    return sorted(items, key=key, reverse=descending)


def main():
    cases = json.load(open(os.path.join(HERE, 'cases.json')))
    for case in cases:
        if not case.get('generated'):
            continue
        out = os.path.join(HERE, case['name'])
        os.makedirs(out, exist_ok=True)
        for name, text in zip(('keywords.txt', 'file_keywords.txt', 'stats.txt'), run(case)):
            with open(os.path.join(out, name), 'w', encoding='utf-8', newline='\n') as f:
                f.write(text)


if __name__ == '__main__':
    main()
