-- Where the UDF's bytes meet PostgreSQL's text: a 0 byte in the result,
-- databases whose encoding is not UTF-8, and the memory of many calls.
\set test_db :DBNAME

-- A selected value holding \u0000 cannot be text: an error of the class that
-- PostgreSQL's own JSON functions raise, never a result cut short.
SELECT json_array_sort('[{"k":"a","v":"x\u0000y"}]', 'k', 'v');
SELECT json_array_sort('[{"k":"a","v":"x\u0000y"}]'::json, 'k', 'v', 1, true);
SELECT '["\u0000"]'::jsonb ->> 0;
DO $$
BEGIN
  PERFORM json_array_sort('[{"k":"b","v":"\u0000"}]', 'k', 'v');
EXCEPTION WHEN untranslatable_character THEN
  RAISE NOTICE 'untranslatable_character: %', SQLERRM;
END $$;
-- In a key, or in a value that is not selected, it is no error.
SELECT json_array_sort('[{"k":"a\u0000","v":"1"},{"k":"b","v":"\u0000"}]',
                       'k', 'v', 1) AS result;

-- A LATIN1 database: the text is converted to UTF-8 for the function and the
-- result back, field names included.
CREATE DATABASE json_array_sort_latin1 ENCODING 'LATIN1' LOCALE 'C'
  TEMPLATE template0;
\c json_array_sort_latin1
CREATE EXTENSION json_array_sort;
SELECT r, convert_to(r, 'LATIN1') AS latin1_bytes
FROM (VALUES
  (json_array_sort('[{"k":"é","v":"ü"},{"k":"a","v":"ö"}]', 'k', 'v')),
  (json_array_sort('[{"k":"é","v":"ü"},{"k":"a","v":"ö"}]'::json, 'k', 'v')),
  (json_array_sort('[{"k":"é","v":"ü"},{"k":"a","v":"ö"}]'::jsonb, 'k', 'v')),
  (json_array_sort('[{"k":"a","v":"\u00e9t\u00e9"}]', 'k', 'v')),
  (json_array_sort('[{"clé":"a","valeur":"ça"}]', 'clé', 'valeur')),
  (json_array_sort('[{"clé":"a","valeur":"ça","x":"1"}]'::jsonb, 'clé',
                   'valeur'))) AS t(r);
-- A value that LATIN1 cannot hold is refused.
SELECT json_array_sort('[{"k":"a","v":"\u4e2d"}]', 'k', 'v');
SELECT json_array_sort('[{"k":"a","v":"\u4e2d"}]'::json, 'k', 'v');
-- jsonb is read from its own text here, made with no recursion: an element
-- and a field nested 40,000 deep, stored under a larger stack limit, are
-- skipped under the default one.
SET max_stack_depth = '6MB';
CREATE TABLE deep AS
  SELECT ('[' || repeat('[', 40000) || repeat(']', 40000) ||
          ',{"k":"b","v":"1","x\n":' || repeat('[', 40000) ||
          repeat(']', 40000) || '},{"k":"a","v":"2"}]')::jsonb AS doc;
RESET max_stack_depth;
SELECT json_array_sort(doc, 'k', 'v') AS jsonb,
       json_array_sort(doc::text, 'k', 'v') AS text
FROM deep;

-- A SQL_ASCII database holds any bytes: the function takes them as UTF-8,
-- and bytes that are not UTF-8 are refused.
CREATE DATABASE json_array_sort_ascii ENCODING 'SQL_ASCII' LOCALE 'C'
  TEMPLATE template0;
\c json_array_sort_ascii
CREATE EXTENSION json_array_sort;
SELECT json_array_sort('[{"k":"b","v":"ü"},{"k":"a","v":"ö"}]', 'k', 'v');
SELECT json_array_sort(convert_from('\x5b7b226b223a2261222c2276223a22e9227d5d',
                                    'SQL_ASCII'), 'k', 'v');
-- So are they in a field that no call reads, as jsonb as well as text.
CREATE TABLE unread (doc text);
INSERT INTO unread VALUES (convert_from(
  '\x5b7b226b223a2262222c2276223a2231222c2278223a22e9227d2c7b226b223a2261222c2276223a2232227d5d',
  'SQL_ASCII'));
SELECT json_array_sort(doc, 'k', 'v') FROM unread;
SELECT json_array_sort(doc::jsonb, 'k', 'v') FROM unread;
SELECT json_array_sort(doc::jsonb::text, 'k', 'v') FROM unread;

\c :test_db
DROP DATABASE json_array_sort_latin1;
DROP DATABASE json_array_sort_ascii;

-- Nothing stays behind from a call: the backend's own memory does not grow
-- over 20,000 calls on a 30 KB document, nor over 3,000 calls that fail
-- once their result of some 10 KB is made.
CREATE FUNCTION backend_anon_kb() RETURNS bigint LANGUAGE sql AS $$
  SELECT (regexp_match(pg_read_file('/proc/self/status'),
                       'RssAnon:\s+(\d+)'))[1]::bigint $$;
CREATE FUNCTION growth_since(before bigint) RETURNS text LANGUAGE sql AS $$
  SELECT CASE WHEN backend_anon_kb() - before < 10240 THEN 'under 10 MB'
              ELSE (backend_anon_kb() - before) || ' kB' END $$;
CREATE TABLE doc30k (name text, doc text);
INSERT INTO doc30k
  SELECT 'plain', '[' || string_agg(format('{"k":"%s","pad":"%s","v":"%s"}',
                                           md5(i::text), repeat('x', 20), i),
                                    ',') || ']'
  FROM generate_series(1, 400) AS i;
INSERT INTO doc30k
  SELECT 'nul', replace(doc, '"v":"', '"v":"\u0000' || repeat('y', 40))
  FROM doc30k;
SELECT name, length(doc) > 30000 AS over_30k FROM doc30k ORDER BY name;
-- Calls the function times times on the document of that name; returns how
-- many of the calls failed.
CREATE FUNCTION calls(name text, times int) RETURNS int LANGUAGE plpgsql AS $$
DECLARE
  errors int := 0;
BEGIN
  FOR i IN 1 .. times LOOP
    BEGIN
      PERFORM json_array_sort(doc, 'k', 'v', 1 + i % 500, i % 2 = 0)
        FROM doc30k WHERE doc30k.name = calls.name;
    EXCEPTION WHEN untranslatable_character THEN
      errors := errors + 1;
    END;
  END LOOP;
  RETURN errors;
END $$;
SELECT calls('plain', 100) AS warm_up, calls('nul', 100) AS warm_up_errors;
SELECT backend_anon_kb() AS before \gset
SELECT calls('plain', 20000) AS errors;
SELECT growth_since(:before) AS growth;
SELECT backend_anon_kb() AS before \gset
SELECT calls('nul', 3000) AS errors;
SELECT growth_since(:before) AS growth;

DROP TABLE doc30k;
DROP FUNCTION calls(text, int), growth_since(bigint), backend_anon_kb();
