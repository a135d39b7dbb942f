-- json_array_sort on each type of document, with its defaults, NULL
-- arguments, and documents that are not JSON arrays.
\pset null NULL

CREATE TABLE docs (name text PRIMARY KEY, doc text);
INSERT INTO docs VALUES
  ('three', '[{"k":"b","v":"2"},{"k":"a","v":"1"},{"k":"c","v":"3"}]'),
  ('first of equal keys', '[{"k":"a","v":"1"},{"k":"a","v":"2"}]'),
  ('keys as bytes', '[{"k":"a","v":"a"},{"k":"B","v":"B"},{"k":"9","v":"9"},{"k":"10","v":"10"}]'),
  ('skipped elements', '[{"k":"b","v":"x,y"},{"k":"c"},7,{"k":"d","v":4},"s",null,[{"k":"0","v":"0"}],{"k":"a","v":"1"}]'),
  ('escapes', '[{"k":"b","v":"tab\tin"},{"k":"a","v":"caf\u00e9 \ud83d\ude00"},{"k":"c","v":"\"q\""}]'),
  ('empty key and value', '[{"k":"","v":"e"},{"k":"a","v":""}]'),
  ('duplicate fields', '[{"k":"z","k":"a","v":"1"},{"k":"m","v":"2"},{"v":"3","k":"n","v":"4"}]'),
  ('blanks', E' [ {"k" : "b" , "v" : "2"} ,\n {"k":"a","v":"1"} ] '),
  ('empty array', '[]'),
  ('fault mid-array', '[{"k":"b","v":"2"},{"k":"a","v":"1"} {"k":"c","v":"3"}]'),
  ('object', '{"k":"a","v":"1"}'),
  ('string', '"[]"'),
  ('empty text', ''),
  ('blank text', E' \t\n'),
  ('not JSON', 'hello'),
  ('cut after a comma', '[{"k":"a","v":"1"},'),
  ('array and a word', '[{"k":"a","v":"1"}] x');

-- Text: all values, the first two, the last two, in each order.
SELECT name, json_array_sort(doc, 'k', 'v') AS "all",
       json_array_sort(doc, 'k', 'v', 2) AS first2,
       json_array_sort(doc, 'k', 'v', 2, true) AS last2,
       json_array_sort(doc, 'k', 'v', -1, true) AS all_desc
FROM docs ORDER BY name;

-- json gives text's answers; jsonb those of its own text, where each object
-- holds the last of its duplicate keys.
SELECT name, json_array_sort(doc, 'k', 'v') AS "text",
       json_array_sort(doc::json, 'k', 'v') AS "json",
       json_array_sort(doc::jsonb, 'k', 'v') AS "jsonb",
       doc::jsonb::text AS jsonb_text
FROM docs
WHERE name IN ('three', 'first of equal keys', 'escapes', 'duplicate fields',
               'blanks', 'empty array', 'object')
ORDER BY name;

-- Rejected text is the empty text, not NULL.
SELECT json_array_sort('{}', 'k', 'v') = '' AS is_empty,
       json_array_sort('{}', 'k', 'v') IS NULL AS is_null,
       json_array_sort('{}'::jsonb, 'k', 'v') = '' AS jsonb_is_empty;

-- n is a count read as unsigned: every negative means all.
SELECT n, json_array_sort(doc, 'k', 'v', n) AS asc,
       json_array_sort(doc, 'k', 'v', n, true) AS desc
FROM docs, (VALUES (0), (1), (3), (4), (2147483647), (-1), (-2),
                   (-2147483648)) AS counts(n)
WHERE name = 'three' ORDER BY n;

-- n is bigint, as count(*) and clients' large integers are: each integer
-- type, and an untyped n (a literal, a parameter of no declared type), finds
-- the one function; a value of the 32-bit range is read as integer's.
SELECT n, json_array_sort(doc, 'k', 'v', n) AS asc,
       json_array_sort(doc::json, 'k', 'v', n, true) AS json_desc,
       json_array_sort(doc::jsonb, 'k', 'v', n, true) AS jsonb_desc
FROM docs, (VALUES (0::bigint), (2), (2147483647), (-1), (-2147483648))
             AS counts(n)
WHERE name = 'three' ORDER BY n;
SELECT json_array_sort(doc, 'k', 'v', 2::smallint) AS "smallint",
       json_array_sort(doc, 'k', 'v', '2') AS "untyped",
       json_array_sort(doc::jsonb, 'k', 'v', '2', true) AS jsonb_untyped,
       json_array_sort(doc, 'k', 'v', count(*)) AS "count(*)"
FROM docs WHERE name = 'three' GROUP BY doc;
PREPARE untyped AS SELECT json_array_sort($1, $2, $3, $4, $5);
EXECUTE untyped('[{"k":"b","v":"2"},{"k":"a","v":"1"}]', 'k', 'v', '1', 'true');
DEALLOCATE untyped;
-- As a client that binds a large integer as bigint calls it.
SELECT json_array_sort('[{"k":"b","v":"2"},{"k":"a","v":"1"}]', 'k', 'v',
                       1::bigint, true);

-- n outside the 32-bit range is an error naming the function, for each type
-- of document, never a count cut to 32 bits.
SELECT json_array_sort('[{"k":"a","v":"1"}]', 'k', 'v', 4294967297);
DO $$
DECLARE
  n bigint;
  type text;
BEGIN
  FOREACH n IN ARRAY ARRAY[2147483648, -2147483649, 4294967295, 4294967297,
                           9223372036854775807, -9223372036854775808] LOOP
    FOREACH type IN ARRAY ARRAY['text', 'json', 'jsonb'] LOOP
      BEGIN
        EXECUTE format('SELECT json_array_sort(%L::%s, ''k'', ''v'', $1)',
                       '[{"k":"a","v":"1"}]', type) USING n;
        RAISE NOTICE '% %: no error', type, n;
      EXCEPTION WHEN numeric_value_out_of_range THEN
        RAISE NOTICE '% %: % (%)', type, n, SQLERRM, SQLSTATE;
      END;
    END LOOP;
  END LOOP;
END $$;

-- Named arguments and the defaults: n = -1, descending = false.
SELECT json_array_sort(json_array => doc, sort_field => 'k',
                       value_field => 'v') AS by_name,
       json_array_sort(doc, 'k', 'v', descending => true) AS desc_all,
       json_array_sort(value_field => 'v', sort_field => 'k',
                       json_array => doc::jsonb, n => 1) AS jsonb_first
FROM docs WHERE name = 'three';

-- Field names from other columns and other string types; the same field as
-- sort and value field.
SELECT o, c, json_array_sort(doc, o, c) AS result
FROM docs, (VALUES ('k', 'v'), ('v', 'k'), ('k', 'k'), ('x', 'v')) AS f(o, c)
WHERE name = 'three' ORDER BY o, c;
SELECT json_array_sort(doc::varchar, 'k'::varchar, 'v'::name, 2::smallint)
FROM docs WHERE name = 'three';

-- A NULL in any argument gives NULL, for each type of document.
SELECT json_array_sort(NULL::text, 'k', 'v') AS doc,
       json_array_sort('[]', NULL, 'v') AS sort_field,
       json_array_sort('[]', 'k', NULL) AS value_field,
       json_array_sort('[]', 'k', 'v', NULL) AS n,
       json_array_sort('[]', 'k', 'v', 1, NULL) AS descending;
SELECT json_array_sort(NULL::json, 'k', 'v') AS json_doc,
       json_array_sort('[]'::json, 'k', 'v', NULL) AS json_n,
       json_array_sort(NULL::jsonb, 'k', 'v') AS jsonb_doc,
       json_array_sort('[]'::jsonb, NULL, 'v') AS jsonb_sort_field,
       json_array_sort('[]'::jsonb, 'k', 'v', 1, NULL) AS jsonb_descending;

-- Other types of document have no function.
SELECT json_array_sort(1, 'k', 'v');
SELECT json_array_sort('[]'::bytea, 'k', 'v');

-- The sample data: items by customer, customers of the three latest orders.
\set orders `cat "$SAMPLES_DIR/orders.json"`
SELECT json_array_sort(:'orders', 'customer', 'item') AS by_customer,
       json_array_sort(:'orders', 'placed', 'customer', 3, true) AS latest;
SELECT json_array_sort(:'orders'::jsonb, 'customer', 'item') AS by_customer,
       json_array_sort(:'orders'::jsonb, 'placed', 'customer', 3, true) AS latest;

DROP TABLE docs;
