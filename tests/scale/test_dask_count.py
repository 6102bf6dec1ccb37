#!/usr/bin/python3
"""scale/dask_count.py against a single velmora-cli count of the same corpus.

A generated corpus of a few hundred files (non-ASCII words, capitals, one
empty file) is counted on a two-worker local cluster in shards of ten files
(so the merges form a tree of two levels), and again with other settings on
an existing cluster given by --scheduler; each list must equal the single
count byte for byte. A corpus with an undecodable file must fail the job with
velmora-cli's message and write nothing. An --out that would replace a
corpus file, a missing velmora-cli, and an --out in a missing folder or one
that is a folder are refused before any cluster starts, in one line with exit
status 2; an earlier list in a counted folder is left out of the count.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

WORDS = ['river', 'Stone', 'light', 'café', 'Straße', 'ΟΔΟΣ', 'οδός', 'İstanbul', 'ærø', 'naïve', 'John',
         "John's", "dog's", 'zebra', 'Zebra', 'ЁЛКА', 'ёлка', 'x']


def generate(folder, files, seed):
    rnd = random.Random(seed)
    os.makedirs(os.path.join(folder, 'sub'), exist_ok=True)
    for i in range(files):
        sub = 'sub' if i % 3 == 0 else ''
        text = ' '.join(rnd.choice(WORDS) + rnd.choice(['', '', '.', ',']) for _ in range(rnd.randint(0, 60)))
        if i == 7:
            text = ''
        with open(os.path.join(folder, sub, f'part{i}.txt'), 'w', encoding='utf-8') as f:
            f.write(text + '\n')


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--cli', required=True)
    p.add_argument('--script', required=True)
    a = p.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        corpus = os.path.join(tmp, 'corpus')
        generate(corpus, 240, 16)

        def check(name, options, dask_options):
            single = os.path.join(tmp, name + '-single.txt')
            out = os.path.join(tmp, name + '-dask.txt')
            r = run([a.cli, 'count', '--corpus', corpus, '--out', single, *options])
            if r.returncode != 0:
                failures.append(f'{name}: single count failed: {r.stderr.decode()}')
                return
            r = run([sys.executable, a.script, '--corpus', corpus, '--out', out, '--cli', a.cli, '--shard-files',
                     '10', *dask_options, *options])
            if r.returncode != 0:
                failures.append(f'{name}: dask_count failed ({r.returncode}): {r.stderr.decode()[-2000:]}')
                return
            want = open(single, 'rb').read()
            got = open(out, 'rb').read()
            if got != want:
                failures.append(f'{name}: lists differ\n--- single\n{want[:400]!r}\n--- dask\n{got[:400]!r}')
            elif b'\n# files: 240\n' not in want:
                failures.append(f'{name}: the single count did not take 240 files:\n{want[:300]!r}')
            else:
                print(f'{name}: identical ({len(want)} bytes)')

        check('local', [], ['--workers', '2'])

        def refused(name, args, mentions, unchanged=None):
            before = open(unchanged, 'rb').read() if unchanged else None
            r = run([sys.executable, a.script, *args])
            err = r.stderr.decode()
            if r.returncode != 2 or len(err.splitlines()) != 1 or mentions not in err:
                failures.append(f'{name}: exit {r.returncode}, stderr:\n{err[-2000:]}')
            elif unchanged and open(unchanged, 'rb').read() != before:
                failures.append(f'{name}: {unchanged} was changed')
            else:
                print(f'{name}: refused ({err.strip()})')

        part1, part2 = os.path.join(corpus, 'part1.txt'), os.path.join(corpus, 'part2.txt')
        no_cli = os.path.join(tmp, 'no-such-cli')
        refused('missing velmora-cli', ['--corpus', corpus, '--out', os.path.join(tmp, 'x.txt'), '--cli', no_cli],
                '--cli ' + no_cli)
        refused('--out in a missing folder', ['--corpus', corpus, '--out', os.path.join(tmp, 'none', 'x.txt'),
                                              '--cli', a.cli], 'the folder ' + os.path.join(tmp, 'none'))
        os.mkdir(os.path.join(tmp, 'a folder'))
        refused('--out a folder', ['--corpus', corpus, '--out', os.path.join(tmp, 'a folder'), '--cli', a.cli],
                'not a regular file')
        refused('--out a named corpus file', ['--corpus', part1, part2, '--out', part2, '--cli', a.cli],
                f'--out {part2} would replace the corpus file {part2}', part2)
        refused('--out a corpus file in a counted folder', ['--corpus', corpus, '--out', part2, '--cli', a.cli],
                f'--out {part2} would replace the corpus file {part2}', part2)

        from distributed import LocalCluster
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
            check('scheduler', ['--case-sensitive', '--token-def', r"(\p{L}+)'s|(x)"],
                  ['--scheduler', cluster.scheduler_address])

            # An earlier list in a counted folder: left out, and replaced.
            inside = os.path.join(corpus, 'sub', 'list.txt')
            with open(inside, 'wb') as f:
                f.write(b'# velmora frequency list 1.0\n# token-def: [\\\\p{L}]+\n# case: ignore\n# files: 1\n'
                        b'# tokens: 2\n1\t2\tstale\n')
            r = run([sys.executable, a.script, '--corpus', corpus, '--out', inside, '--cli', a.cli,
                     '--scheduler', cluster.scheduler_address, '--shard-files', '10'])
            err = r.stderr.decode()
            if r.returncode != 0 or 'leaving out ' + inside not in err:
                failures.append(f'list in the corpus: exit {r.returncode}, stderr:\n{err[-2000:]}')
            elif open(inside, 'rb').read() != open(os.path.join(tmp, 'local-single.txt'), 'rb').read():
                failures.append(f'list in the corpus: not the single count:\n{open(inside, "rb").read()[:300]!r}')
            else:
                print('list in the corpus: left out of the count')
            os.remove(inside)

            with open(os.path.join(corpus, 'sub', 'zz-bad.txt'), 'wb') as f:
                f.write(b'\xe9\x41\x81\xdc')
            out = os.path.join(tmp, 'bad.txt')
            r = run([sys.executable, a.script, '--corpus', corpus, '--out', out, '--cli', a.cli,
                     '--scheduler', cluster.scheduler_address, '--shard-files', '10'])
            err = r.stderr.decode()
            if r.returncode != 1 or 'Unable to decode file: ' + os.path.join(corpus, 'sub', 'zz-bad.txt') not in err:
                failures.append(f'failed shard: exit {r.returncode}, stderr:\n{err[-2000:]}')
            elif os.path.exists(out):
                failures.append('failed shard: the list was written')
            else:
                print('failed shard: the job failed with its message')
        leftovers = [n for n in os.listdir(tmp) if n.startswith('.velmora-count-') or '.part-' in n]
        if leftovers:
            failures.append(f'work files left behind: {leftovers}')
    for f in failures:
        print('FAIL:', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
