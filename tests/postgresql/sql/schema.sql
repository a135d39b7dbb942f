-- The function where PostgreSQL needs it IMMUTABLE and PARALLEL SAFE: an
-- expression index, a generated column, and a parallel query.
CREATE TABLE orders (
  id int PRIMARY KEY,
  doc jsonb,
  first_item text GENERATED ALWAYS AS
    (json_array_sort(doc, 'placed', 'item', 1)) STORED);
INSERT INTO orders (id, doc)
  SELECT i, jsonb_build_array(
              jsonb_build_object('placed', format('2026-%s', 100000 + i),
                                 'item', 'item' || i),
              jsonb_build_object('placed', format('2025-%s', i),
                                 'item', 'old' || i))
  FROM generate_series(1, 2000) AS i;
CREATE INDEX orders_latest ON orders
  ((json_array_sort(doc, 'placed', 'item', 1, true)));
ANALYZE orders;

SELECT id, doc, first_item FROM orders WHERE id IN (1, 2000) ORDER BY id;
UPDATE orders SET doc = doc || '[{"placed": "2024", "item": "older"}]'
  WHERE id = 1;
SELECT id, first_item FROM orders WHERE id = 1;

EXPLAIN (COSTS OFF)
SELECT id FROM orders
WHERE json_array_sort(doc, 'placed', 'item', 1, true) = 'item1234';
SELECT id FROM orders
WHERE json_array_sort(doc, 'placed', 'item', 1, true) = 'item1234';

-- The same on text.
CREATE TABLE orders_text AS SELECT id, doc::text AS doc FROM orders;
CREATE INDEX orders_text_first ON orders_text
  ((json_array_sort(doc, 'placed', 'item', 1)));
ANALYZE orders_text;
EXPLAIN (COSTS OFF)
SELECT id FROM orders_text
WHERE json_array_sort(doc, 'placed', 'item', 1) = 'old77';
SELECT id FROM orders_text
WHERE json_array_sort(doc, 'placed', 'item', 1) = 'old77';

-- A parallel query launches workers, which run the function, and gives the
-- serial answer.
CREATE TABLE par (id int, doc text) WITH (parallel_workers = 2);
INSERT INTO par
  SELECT i, format('[{"k":"%s","v":"%s"},{"k":"%s","v":"%s"},{"k":"%s","v":"x"}]',
                   md5(i::text), i, md5((i + 1)::text), -i, i % 7)
  FROM generate_series(1, 100000) AS i;
ANALYZE par;
CREATE FUNCTION workers_launched(query text) RETURNS int LANGUAGE plpgsql AS $$
DECLARE
  plan jsonb;
BEGIN
  EXECUTE 'EXPLAIN (ANALYZE, FORMAT JSON) ' || query INTO plan;
  RETURN jsonb_path_query_first(plan, 'strict $.**."Workers Launched"');
END $$;
\set answer 'SELECT count(*) AS n, sum(hashtext(json_array_sort(doc, ''k'', ''v'', 2))) AS asc2, sum(hashtext(json_array_sort(doc::jsonb, ''k'', ''v'', -1, true))) AS desc_all FROM par'

SET max_parallel_workers_per_gather = 0;
:answer \gset serial_
SET max_parallel_workers_per_gather = 2;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
EXPLAIN (VERBOSE, COSTS OFF) :answer;
SELECT workers_launched(:'answer') > 0 AS workers_launched;
SELECT (n, asc2, desc_all) = (:serial_n, :serial_asc2, :serial_desc_all)
  AS serial_answer
FROM (:answer) AS parallel;
RESET max_parallel_workers_per_gather;
RESET parallel_setup_cost;
RESET parallel_tuple_cost;
RESET min_parallel_table_scan_size;

DROP TABLE orders, orders_text, par;
DROP FUNCTION workers_launched(text);
