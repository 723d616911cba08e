#!/usr/bin/env python3
"""The plain SQLite peer of the retrieval benchmark.

Builds unencrypted FTS4 and FTS5 databases of the corpus the benchmark
hands over (one row a line: docid, a tab, the row's index tokens), then
answers queries from stdin, one a line: "fts4" or "fts5", a tab, the MATCH
expression in FTS4's standard syntax (OR binds tighter than the implicit
AND), a tab, the same with parentheses and AND, which FTS5 and FTS4's
enhanced syntax (SQLITE_ENABLE_FTS3_PARENTHESIS, where AND binds tighter)
need for the same meaning. Each answer is the query's own time in nanoseconds and the
number of rows it gave, tab-separated. FTS4 fetches every matching row with
its matchinfo and ranks nothing; FTS5 ranks by its built-in bm25 and gives
the best 20.
"""

import os
import sqlite3
import sys
import time


def build(path, create, corpus):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute(create)
    db.execute("BEGIN")
    with open(corpus, encoding="utf-8") as rows:
        db.executemany(
            "INSERT INTO s (rowid, tokens) VALUES (?, ?)",
            ((int(docid), tokens) for docid, tokens in (line.rstrip("\n").split("\t", 1) for line in rows)),
        )
    db.execute("COMMIT")
    return db


def main():
    corpus, folder = sys.argv[1], sys.argv[2]
    fts4 = build(os.path.join(folder, "fts4.db"), "CREATE VIRTUAL TABLE s USING fts4(tokens)", corpus)
    fts5 = build(os.path.join(folder, "fts5.db"), "CREATE VIRTUAL TABLE s USING fts5(tokens, tokenize='ascii')", corpus)
    queries = {
        "fts4": (fts4, "SELECT docid, matchinfo(s, 'pcnalx') FROM s WHERE s MATCH ?"),
        "fts5": (fts5, "SELECT rowid, bm25(s) FROM s WHERE s MATCH ? ORDER BY bm25(s) LIMIT 20"),
    }
    enhanced = any("ENABLE_FTS3_PARENTHESIS" in option for (option,) in fts4.execute("PRAGMA compile_options"))
    print("ready", flush=True)
    for line in sys.stdin:
        kind, standard, parenthesized = line.rstrip("\n").split("\t", 2)
        db, sql = queries[kind]
        expression = standard if kind == "fts4" and not enhanced else parenthesized
        start = time.perf_counter_ns()
        count = len(db.execute(sql, (expression,)).fetchall())
        elapsed = time.perf_counter_ns() - start
        print(f"{elapsed}\t{count}", flush=True)


if __name__ == "__main__":
    main()
