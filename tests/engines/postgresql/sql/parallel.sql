-- PARALLEL SAFE: the functions run in parallel workers, several backends at
-- once, and give the answers of PostgreSQL's own expressions.
CREATE TABLE parallel_rows AS SELECT g AS n FROM generate_series(1, 200000) g;
ANALYZE parallel_rows;
SET max_parallel_workers_per_gather = 4;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
EXPLAIN (COSTS OFF)
SELECT count(*) FILTER (WHERE is_even(n)) FROM parallel_rows;
SELECT count(*) FILTER (WHERE is_even(n) <> (n % 2 = 0)) AS is_even,
       count(*) FILTER (WHERE digit_count(n) <> length(n::text)) AS digits,
       count(*) FILTER (WHERE "trim"(' ' || n || E'\t') <> n::text) AS "trim",
       count(*) FILTER (WHERE add_days('2000-01-01', n)
                              <> date '2000-01-01' + n) AS add_days,
       count(*) AS rows
FROM parallel_rows;
DROP TABLE parallel_rows;
