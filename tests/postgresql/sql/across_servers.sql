-- Three servers: this one, the coordinator, and two shards (run.sh gives
-- their socket directories). A hash-partitioned table on the coordinator
-- has its partitions on the shards, as postgres_fdw foreign tables; with the
-- foreign servers' option extensions 'json_array_sort', the function runs
-- where the data is, and the answers are those of one server.
\getenv coordinator COORDINATOR_HOST
\getenv shard1 SHARD1_HOST
\getenv shard2 SHARD2_HOST
\set coordinator_db :DBNAME

-- The rows: documents of three objects, some keys shared between rows.
CREATE FUNCTION docs_rows() RETURNS TABLE (id int, doc text)
LANGUAGE sql IMMUTABLE AS $$
  SELECT i, format('[{"k":"%s","v":"a%s"},{"k":"%s","v":"b%s"},{"k":"%s","v":"c%s"}]',
                   md5(i::text), i, i % 13, i, md5((i * 7)::text), i)
  FROM generate_series(1, 3000) AS i $$;

-- Each shard: the extension and an empty table for its partition.
\c postgres postgres :shard1 5432
CREATE EXTENSION json_array_sort;
CREATE TABLE docs_part (id int, doc text);
\c postgres postgres :shard2 5432
CREATE EXTENSION json_array_sort;
CREATE TABLE docs_part (id int, doc text);

\c :coordinator_db postgres :coordinator 5432
CREATE EXTENSION postgres_fdw;
CREATE SERVER shard1 FOREIGN DATA WRAPPER postgres_fdw
  OPTIONS (host :'shard1', port '5432', dbname 'postgres',
           extensions 'json_array_sort');
CREATE SERVER shard2 FOREIGN DATA WRAPPER postgres_fdw
  OPTIONS (host :'shard2', port '5432', dbname 'postgres',
           extensions 'json_array_sort');
CREATE USER MAPPING FOR CURRENT_USER SERVER shard1 OPTIONS (user 'postgres');
CREATE USER MAPPING FOR CURRENT_USER SERVER shard2 OPTIONS (user 'postgres');

CREATE TABLE docs (id int, doc text) PARTITION BY HASH (id);
CREATE FOREIGN TABLE docs_shard1 PARTITION OF docs
  FOR VALUES WITH (MODULUS 2, REMAINDER 0)
  SERVER shard1 OPTIONS (table_name 'docs_part');
CREATE FOREIGN TABLE docs_shard2 PARTITION OF docs
  FOR VALUES WITH (MODULUS 2, REMAINDER 1)
  SERVER shard2 OPTIONS (table_name 'docs_part');
INSERT INTO docs SELECT * FROM docs_rows();
CREATE TABLE docs_here AS SELECT * FROM docs_rows();
SELECT tableoid::regclass AS partition, count(*) FROM docs
GROUP BY 1 ORDER BY 1;

-- The function is in each shard's Remote SQL: the shards run it.
EXPLAIN (VERBOSE, COSTS OFF)
SELECT id FROM docs WHERE json_array_sort(doc, 'k', 'v', 1) LIKE 'b%';
-- In a select list too, once each shard groups its own rows.
SET enable_partitionwise_aggregate = on;
EXPLAIN (VERBOSE, COSTS OFF)
SELECT id, max(json_array_sort(doc, 'k', 'v', -1, true)) FROM docs GROUP BY id;

-- The answers are those of the same rows on one server.
SELECT count(*) AS rows, count(*) FILTER (WHERE s.r IS DISTINCT FROM h.r)
  AS differ
FROM (SELECT id, max(json_array_sort(doc, 'k', 'v', -1, true)) FROM docs
      GROUP BY id) AS s(id, r)
FULL JOIN (SELECT id, json_array_sort(doc, 'k', 'v', -1, true) FROM docs_here)
  AS h(id, r) USING (id);
RESET enable_partitionwise_aggregate;
SELECT count(*) AS rows FROM docs
WHERE json_array_sort(doc, 'k', 'v', 1) LIKE 'b%';
(SELECT id FROM docs WHERE json_array_sort(doc, 'k', 'v', 1) LIKE 'b%'
 EXCEPT
 SELECT id FROM docs_here WHERE json_array_sort(doc, 'k', 'v', 1) LIKE 'b%')
UNION ALL
(SELECT id FROM docs_here WHERE json_array_sort(doc, 'k', 'v', 1) LIKE 'b%'
 EXCEPT
 SELECT id FROM docs WHERE json_array_sort(doc, 'k', 'v', 1) LIKE 'b%');

-- Without the option, postgres_fdw does not ship the function: it fetches
-- the documents and runs it here.
CREATE SERVER shard1_unaware FOREIGN DATA WRAPPER postgres_fdw
  OPTIONS (host :'shard1', port '5432', dbname 'postgres');
CREATE USER MAPPING FOR CURRENT_USER SERVER shard1_unaware
  OPTIONS (user 'postgres');
CREATE FOREIGN TABLE docs_unaware (id int, doc text)
  SERVER shard1_unaware OPTIONS (table_name 'docs_part');
EXPLAIN (VERBOSE, COSTS OFF)
SELECT id FROM docs_unaware WHERE json_array_sort(doc, 'k', 'v', 1) LIKE 'b%';

SET client_min_messages = warning;
DROP TABLE docs, docs_here;
DROP FOREIGN TABLE docs_unaware;
DROP SERVER shard1, shard2, shard1_unaware CASCADE;
DROP FUNCTION docs_rows();
