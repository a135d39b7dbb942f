-- Version 1.0 still installs, and ALTER EXTENSION json_array_sort UPDATE
-- takes a database from 1.0 to 1.1: what was built on 1.0 keeps its
-- answers, the bigint forms answer, and the functions are those of a
-- database that installs 1.1 at once.
\set test_db :DBNAME
\pset null NULL
CREATE DATABASE json_array_sort_upgrade;
\c json_array_sort_upgrade
CREATE EXTENSION json_array_sort VERSION '1.0';
SELECT extversion FROM pg_extension WHERE extname = 'json_array_sort';

CREATE TABLE docs (id int PRIMARY KEY, doc jsonb, n int);
INSERT INTO docs VALUES
  (1, '[{"k":"b","v":"2"},{"k":"a","v":"1"},{"k":"c","v":"3"}]', 2),
  (2, '[{"k":"z","v":"9"},{"k":"y","v":"8"}]', -1);
CREATE VIEW firsts AS
  SELECT id, json_array_sort(doc::text, 'k', 'v', n) AS "text",
         json_array_sort(doc::json, 'k', 'v', n, true) AS "json",
         json_array_sort(doc, 'k', 'v') AS "jsonb",
         json_array_sort(doc, 'k', 'v', NULL) AS null_n
  FROM docs;
CREATE INDEX docs_first ON docs ((json_array_sort(doc, 'k', 'v', 1)));
SELECT * FROM firsts ORDER BY id;
-- 1.0 has no bigint form.
SELECT json_array_sort('[]', 'k', 'v', 5::bigint, true);

ALTER EXTENSION json_array_sort UPDATE;
SELECT extversion FROM pg_extension WHERE extname = 'json_array_sort';

-- The view and the index keep their functions, now named
-- json_array_sort_int4, and their answers. A query written as on 1.0 calls
-- the bigint form: its answers are the same, but only a query that names
-- json_array_sort_int4 matches the index built on 1.0.
SELECT * FROM firsts ORDER BY id;
SELECT pg_get_viewdef('firsts');
SET enable_seqscan = off;
EXPLAIN (COSTS OFF)
SELECT id FROM docs WHERE json_array_sort_int4(doc, 'k', 'v', 1) = '8';
SELECT id FROM docs WHERE json_array_sort_int4(doc, 'k', 'v', 1) = '8';
EXPLAIN (COSTS OFF)
SELECT id FROM docs WHERE json_array_sort(doc, 'k', 'v', 1) = '8';
SELECT id FROM docs WHERE json_array_sort(doc, 'k', 'v', 1) = '8';
RESET enable_seqscan;

-- The bigint forms answer, and refuse a count beyond 32 bits.
SELECT json_array_sort(doc::text, 'k', 'v', n::bigint) AS "text",
       json_array_sort(doc::json, 'k', 'v', count(*) OVER (), true) AS "json",
       json_array_sort(doc, 'k', 'v', 1::bigint) AS "jsonb",
       json_array_sort(doc, 'k', 'v', NULL) AS null_n
FROM docs ORDER BY id;
SELECT json_array_sort(doc, 'k', 'v', 2147483648) FROM docs;

-- A dump of the updated database restores into a database that installs
-- 1.1 at once, the view built on 1.0 included.
CREATE DATABASE json_array_sort_restored;
\! "$PG_BINDIR/pg_dump" -d json_array_sort_upgrade | "$PG_BINDIR/psql" -X -q -v ON_ERROR_STOP=1 -d json_array_sort_restored >/dev/null
\c json_array_sort_restored
SELECT extversion FROM pg_extension WHERE extname = 'json_array_sort';
SELECT * FROM firsts ORDER BY id;
\c json_array_sort_upgrade

-- The same functions as where 1.1 was installed at once.
SELECT string_agg(format('%s %s %s %s%s%s', p.oid::regprocedure,
                         pg_get_function_arguments(p.oid), p.prosrc,
                         p.provolatile, p.proparallel, p.proisstrict),
                  E'\n' ORDER BY p.oid::regprocedure::text) AS functions
FROM pg_proc p
JOIN pg_depend d ON d.classid = 'pg_proc'::regclass AND d.objid = p.oid
JOIN pg_extension e ON d.refclassid = 'pg_extension'::regclass
                   AND d.refobjid = e.oid AND d.deptype = 'e'
WHERE e.extname = 'json_array_sort' \gset updated_
\echo :updated_functions
\c :test_db
SELECT extversion FROM pg_extension WHERE extname = 'json_array_sort';
SELECT string_agg(format('%s %s %s %s%s%s', p.oid::regprocedure,
                         pg_get_function_arguments(p.oid), p.prosrc,
                         p.provolatile, p.proparallel, p.proisstrict),
                  E'\n' ORDER BY p.oid::regprocedure::text)
       = :'updated_functions' AS same_functions
FROM pg_proc p
JOIN pg_depend d ON d.classid = 'pg_proc'::regclass AND d.objid = p.oid
JOIN pg_extension e ON d.refclassid = 'pg_extension'::regclass
                   AND d.refobjid = e.oid AND d.deptype = 'e'
WHERE e.extname = 'json_array_sort';

DROP DATABASE json_array_sort_upgrade;
DROP DATABASE json_array_sort_restored;
