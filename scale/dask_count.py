#!/usr/bin/python3
"""Counts a corpus into a frequency list on a Dask cluster.

Splits the corpus's file list into shards, runs `velmora-cli count` on each
shard as a Dask task on the cluster's workers, and sums the shard lists with a
tree of `velmora-cli merge` tasks into one list file: byte for byte the list
that a single `velmora-cli count` of the whole corpus writes with the same
settings.

Without --scheduler it starts a local cluster (processes, one worker per core
unless --workers says otherwise). With --scheduler tcp://HOST:8786 it uses an
existing cluster; every worker then needs velmora-cli on its PATH (or at the
path --cli gives) and the corpus, the output folder and the work folder on a
shared file system under the same paths.

Progress is Dask's own progress bar. A shard or merge that fails fails the
whole job with velmora-cli's message; nothing is written to --out then.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

FAN_IN = 8  # lists per merge task


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog='dask_count.py',
        description='Count a corpus into a velmora frequency list on a Dask cluster.',
        epilog='Workers need velmora-cli on their PATH and the corpus, --out and --work-dir on a '
               'shared file system under the same paths.')
    p.add_argument('--corpus', nargs='+', required=True, metavar='PATH',
                   help='corpus files or folders, as velmora-cli count --corpus takes them')
    p.add_argument('--out', required=True, metavar='FILE', help='the frequency list to write')
    p.add_argument('--scheduler', metavar='ADDRESS',
                   help='an existing cluster, e.g. tcp://HOST:8786 (default: a local cluster)')
    p.add_argument('--workers', type=int, metavar='N',
                   help='workers of the local cluster (default: one per core)')
    p.add_argument('--shard-files', type=int, metavar='N',
                   help='files per shard (default: about four shards per worker, at most 2000 files)')
    p.add_argument('--format', choices=['raw', 'list'], default='raw', help='corpus format (default raw)')
    p.add_argument('--case-sensitive', action='store_true', help='do not lower-case the texts')
    p.add_argument('--token-def', metavar='REGEX', help='token definition (default [\\p{L}]+)')
    p.add_argument('--cli', default='velmora-cli', metavar='PATH',
                   help='velmora-cli as the workers find it (default: velmora-cli on their PATH)')
    p.add_argument('--work-dir', metavar='DIR',
                   help='shared folder for the shard lists (default: a new folder beside --out, removed after)')
    a = p.parse_args(argv)
    if a.workers is not None and a.workers < 1:
        p.error('--workers must be at least 1')
    if a.shard_files is not None and a.shard_files < 1:
        p.error('--shard-files must be at least 1')
    if a.scheduler and a.workers:
        p.error('--workers is for the local cluster; an existing cluster has its own')
    return a


class VelmoraFailed(Exception):
    """velmora-cli failed in a task; the text is what it said."""


def run_cli(args):
    """Runs velmora-cli on a worker; raises VelmoraFailed with its message."""
    r = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise VelmoraFailed(r.stderr.decode('utf-8', 'replace').strip() or f'exit status {r.returncode}')


def count_shard(cli, options, files, out):
    run_cli([cli, 'count', '--corpus', *files, '--out', out, *options])
    return out


def merge_lists(cli, lists, out):
    run_cli([cli, 'merge', *lists, '--out', out])
    return out


def corpus_files(cli, corpus, out, options):
    """The corpus files exactly as velmora-cli count would take them.

    With --out, so that velmora-cli refuses an --out that would replace a
    corpus file and leaves an earlier list in a counted folder out.
    """
    r = subprocess.run([cli, 'count', '--corpus', *corpus, '--out', out, '--list-files', *options],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    said = r.stderr.decode('utf-8', 'replace').strip()
    if said:
        print(said, file=sys.stderr)
    if r.returncode != 0:
        sys.exit(r.returncode)
    # Absolute: a worker's working folder is not ours.
    return [os.path.abspath(f) for f in r.stdout.decode('utf-8', 'surrogateescape').split('\0') if f]


def count_options(a):
    options = ['--format', a.format]
    if a.case_sensitive:
        options.append('--case-sensitive')
    if a.token_def is not None:
        options += ['--token-def', a.token_def]
    return options


def refuse(message):
    """A usage error found before the cluster starts: one line, exit 2."""
    print(f'dask_count: {message}', file=sys.stderr)
    return 2


def main(argv):
    a = parse_args(argv)
    # Checked before the cluster starts, which takes a while and would bury
    # the reason in a traceback.
    if shutil.which(a.cli) is None:
        return refuse(f'--cli {a.cli}: no such program (or not executable)')
    out = os.path.abspath(a.out)
    if not os.path.isdir(os.path.dirname(out)):
        return refuse(f'--out {a.out}: the folder {os.path.dirname(out)} does not exist')
    if os.path.exists(out) and not os.path.isfile(out):
        return refuse(f'--out {a.out}: not a regular file')
    from distributed import Client, LocalCluster, progress

    options = count_options(a)
    files = corpus_files(a.cli, a.corpus, out, options)
    if not files:
        sys.exit('No corpus files loaded.')

    cluster = None
    if a.scheduler:
        client = Client(a.scheduler)
    else:
        cluster = LocalCluster(n_workers=a.workers or os.cpu_count() or 1, threads_per_worker=1,
                               processes=True, dashboard_address=None)
        client = Client(cluster)
    workers = max(1, len(client.scheduler_info()['workers']))
    per_shard = a.shard_files or max(1, min(2000, -(-len(files) // (4 * workers))))
    shards = [files[i:i + per_shard] for i in range(0, len(files), per_shard)]

    work = a.work_dir or tempfile.mkdtemp(prefix='.velmora-count-', dir=os.path.dirname(out))
    os.makedirs(work, exist_ok=True)
    try:
        level = [client.submit(count_shard, a.cli, options, shard, os.path.join(work, f'shard-{k:06d}.txt'),
                               pure=False)
                 for k, shard in enumerate(shards)]
        tasks = list(level)
        depth = 0
        # A tree of merges; the last one writes --out.
        while True:
            depth += 1
            groups = [level[i:i + FAN_IN] for i in range(0, len(level), FAN_IN)]
            last = len(groups) == 1
            level = [client.submit(merge_lists, a.cli, group,
                                   out if last else os.path.join(work, f'merge-{depth}-{k:06d}.txt'), pure=False)
                     for k, group in enumerate(groups)]
            tasks += level
            if last:
                break
        print(f'dask_count: {len(files)} files in {len(shards)} shards on {workers} workers', file=sys.stderr)
        progress(tasks)
        print(file=sys.stderr)
        try:
            level[0].result()
        except Exception as e:  # the failing task's own exception, as the worker raised it
            client.cancel(tasks)
            print(f'dask_count: failed: {e}', file=sys.stderr)
            return 1
        print(f'dask_count: list in {a.out}', file=sys.stderr)
        return 0
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
        if not a.work_dir:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
