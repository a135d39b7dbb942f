-- Documents of over 100 MB, stored out of line: compressed (the default
-- storage of text and jsonb) and not. The keys that decide the answer sit
-- at the far end, so all of each document must be read.
CREATE TABLE big (name text, doc text);
CREATE FUNCTION big_document() RETURNS text LANGUAGE sql AS $$
  SELECT '[' || repeat(format('{"k":"b","pad":"%s","v":"2"},', repeat('x', 40)),
                       1700000)
             || '{"k":"c","v":"3"},{"k":"a","v":"1"}]' $$;
INSERT INTO big VALUES ('compressed', big_document());
ALTER TABLE big ALTER COLUMN doc SET STORAGE EXTERNAL;
INSERT INTO big VALUES ('out of line', big_document());

SELECT name, octet_length(doc) > 100000000 AS over_100mb,
       pg_column_size(doc) < octet_length(doc) / 10 AS compressed,
       pg_column_compression(doc) AS method,
       json_array_sort(doc, 'k', 'v') AS "all",
       json_array_sort(doc, 'k', 'v', 2, true) AS last2
FROM big ORDER BY name;

-- As jsonb, from its own text form.
CREATE TABLE big_jsonb AS SELECT doc::jsonb AS doc FROM big
  WHERE name = 'compressed';
SELECT pg_column_compression(doc) AS method,
       json_array_sort(doc, 'k', 'v') AS "all",
       json_array_sort(doc, 'k', 'v', 1, true) AS last
FROM big_jsonb;

DROP TABLE big, big_jsonb;
DROP FUNCTION big_document();
