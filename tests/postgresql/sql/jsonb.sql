-- jsonb is read through a text that the module writes from jsonb's binary
-- form (adapters/postgresql/jsonb_text.h): its answers are those of jsonb's
-- own text form, doc::text, for documents of every kind of value.

-- Calls json_array_sort on the jsonb and on its text, for each field pair,
-- count and direction; returns the calls whose answers differ.
CREATE FUNCTION differences(docs jsonb[])
RETURNS TABLE (doc jsonb, sort_field text, value_field text, n int,
               descending bool, from_jsonb text, from_text text)
LANGUAGE sql AS $$
  SELECT d, f.o, f.c, n, descending,
         json_array_sort(d, f.o, f.c, n, descending),
         json_array_sort(d::text, f.o, f.c, n, descending)
  FROM unnest(docs) AS d,
       (VALUES ('k', 'v'), ('v', 'k'), ('k', 'k'), ('', 'v'), ('x', 'v'),
               ('k\"q', 'v\n'), ('k\\', 'v'), ('k":"a', 'k'), ('k', 'v":"1'),
               ('k\', 'v'), ('k\"q\', 'v'))
         AS f(o, c),
       (VALUES (-1), (0), (3)) AS counts(n),
       (VALUES (false), (true)) AS directions(descending)
  WHERE json_array_sort(d, f.o, f.c, n, descending)
        IS DISTINCT FROM json_array_sort(d::text, f.o, f.c, n, descending) $$;

CREATE TABLE cases (name text, doc jsonb);
INSERT INTO cases VALUES
  ('escapes', '[{"k":"a","v":"\"\\\/\b\f\n\r\t"},{"k":"b\n","v":"\u0001\u001f\u007f"},{"k":"c","v":"é😀 ☃"}]'),
  ('not strings', '[{"k":"a","v":1.5e300},{"k":2,"v":"two"},{"k":"c","v":true},{"k":"d","v":null},{"k":"e","v":false},{"k":"f","v":-0.000}]'),
  ('nested values', '[{"k":"a","v":[1,"x",{"k":"z","v":"no"}]},{"k":"b","v":{"k":"c","v":"no"}},{"k":"d","v":[]},{"k":"e","v":{}},{"k":"f","v":"yes"}]'),
  ('elements not objects', '[1,"s",null,true,[{"k":"a","v":"no"}],[],{},{"k":"b","v":"yes"}]'),
  ('padding before containers', '[{"k":"a","x":"1","v":[1]},{"k":"bb","xx":"22","v":"x"},{"k":"ccc","x":"333","y":{"a":[true]},"v":"y"}]'),
  ('duplicate keys', '[{"k":"z","k":"a","v":"1","v":"2"},{"v":"3","k":"m"}]'),
  ('empty names and values', '[{"":"e","k":"","v":""},{"k":"a","v":"","":"x"}]'),
  ('keys with escapes', '[{"k\"q":"b","v\n":"1","k":"a","v":"2"},{"k\"q":"a","v\n":"3","x":"4"}]'),
  ('keys with backslashes', '[{"k\\":"b","v":"1"},{"k\"q":"a","v":"2"},{"k":"a","v":"1"}]'),
  ('empty array', '[]'),
  ('object', '{"k":"a","v":"1"}'),
  ('string', '"[{\"k\":\"a\",\"v\":\"1\"}]"'),
  ('number', '5'),
  ('null', 'null');
-- Past 32 children, a container's entries hold offsets as well as lengths.
INSERT INTO cases
  SELECT 'many elements', jsonb_agg(jsonb_build_object('k', md5(i::text),
                                                       'v', i::text))
  FROM generate_series(1, 100) AS i;
INSERT INTO cases
  SELECT 'many fields', jsonb_agg(o)
  FROM (SELECT jsonb_object_agg('f' || j, repeat('x', j))
               || jsonb_build_object('k', md5(i::text), 'v', i::text) AS o
        FROM generate_series(1, 5) AS i, generate_series(1, 70) AS j
        GROUP BY i) AS objects;
INSERT INTO cases
  SELECT 'long strings', jsonb_build_array(
           jsonb_build_object('k', repeat('b', 5000), 'v', repeat('\', 3000)),
           jsonb_build_object('k', repeat('a', 70000), 'v', repeat(E'\n', 9000)));

SELECT name, json_array_sort(doc, 'k', 'v') AS "all",
       json_array_sort(doc, 'k', 'v', 1, true) AS last
FROM cases WHERE name NOT IN ('many fields', 'many elements', 'long strings')
ORDER BY name;
SELECT name, length(json_array_sort(doc, 'k', 'v', 3)) AS first3_length,
       md5(json_array_sort(doc, 'k', 'v', -1, true)) AS all_desc_md5
FROM cases WHERE name IN ('many fields', 'many elements', 'long strings')
ORDER BY name;
SELECT * FROM differences(ARRAY(SELECT doc FROM cases));
-- A name that no key's text can hold, with a " that no backslash escapes or
-- ending in a lone backslash, matches nothing, however the text runs on
-- after a key (jsonb's text for the function has no blank after ':').
SELECT o, c, json_array_sort(d, o, c) AS from_jsonb,
       json_array_sort(d::text, o, c) AS from_text
FROM (VALUES ('[{"a":"b","v":"1"},{"a":"c","v":"2"}]'::jsonb)) AS docs(d),
     (VALUES ('a":"b', 'a'), ('a', 'v":"1'), ('a\', 'v'), ('a', 'v')) AS f(o, c);
SELECT json_array_sort('[{"a\"b":"x","v":"1"},{"a\"b":"w","v":"2"}]'::jsonb,
                       'a\', 'v') AS lone_backslash,
       json_array_sort('[{"a\"b":"x","v":"1"},{"a\"b":"w","v":"2"}]'::jsonb,
                       'a\"b', 'v') AS escaped_quote;

-- An element and a field nested 40,000 deep, stored under a larger stack
-- limit, are skipped like any other under the default one, also on the
-- text that the module writes for a name that needs an escape (which keeps
-- the fields whose keys need one).
SET max_stack_depth = '6MB';
CREATE TABLE deep AS
  SELECT ('[' || repeat('[', 40000) || repeat(']', 40000) ||
          ',{"k\"":"b","v":"1","x\n":' || repeat('[', 40000) ||
          repeat(']', 40000) || '},{"k\"":"a","v":"2"}]')::jsonb AS doc;
RESET max_stack_depth;
SELECT json_array_sort(doc, 'k\"', 'v') AS escaped_name,
       json_array_sort(doc::text, 'k\"', 'v') AS text_escaped_name,
       json_array_sort(doc, 'v', 'v') AS plain_name
FROM deep;
DROP TABLE deep;

-- Generated documents: elements of every kind, objects whose fields come in
-- any order with values of every type, strings holding escapes and
-- multi-byte characters, and containers nested three deep.
SELECT setseed(0.25);
CREATE TABLE generated AS
WITH strings AS (
  SELECT array_agg(to_json(s)::text) AS s
  FROM (SELECT string_agg((ARRAY['a', 'b', 'c', 'é', '😀', '"', '\', E'\n',
                                 E'\t', chr(1), '/', ' ', 'k', 'v'])
                            [1 + floor(random() * 14)::int], '') AS s
        FROM generate_series(1, 200) AS i,
             generate_series(0, floor(random() * 4)::int + i * 0)
        GROUP BY i) AS t),
elements AS (
  SELECT d, e, random() < 0.85 AS is_object,
         floor(random() * 6)::int AS last_field
  FROM generate_series(1, 1500) AS d,
       generate_series(1, floor(random() * 40)::int + d * 0) AS e),
fields AS (
  SELECT d, e, is_object, f,
         (ARRAY['k', 'v', 'x', 'k', 'v', ''])[1 + floor(random() * 6)::int]
           AS name,
         floor(random() * 12)::int AS kind,
         s[1 + floor(random() * 200)::int] AS s1,
         s[1 + floor(random() * 200)::int] AS s2,
         s[1 + floor(random() * 200)::int] AS s3
  FROM strings, elements, generate_series(0, last_field) AS f),
values AS (
  SELECT d, e, is_object, f, name,
         CASE WHEN kind < 6 THEN s1
              WHEN kind = 6 THEN (ARRAY['0', '-17', '1.25e-7', '1e300'])
                                   [1 + floor(random() * 4)::int]
              WHEN kind = 7 THEN 'true'
              WHEN kind = 8 THEN 'false'
              WHEN kind = 9 THEN 'null'
              WHEN kind = 10 THEN '[' || s1 || ',{"k":' || s2 || ',"v":[' || s3
                                      || ',1.5,{}]},[]]'
              ELSE '{"v":' || s1 || ',"k":' || s2 || ',"x":{"k":[' || s3
                           || ']}}' END AS value
  FROM fields),
texts AS (
  SELECT d, e,
         CASE WHEN is_object
              THEN '{' || string_agg(to_json(name)::text || ':' || value, ','
                                     ORDER BY f) || '}'
              ELSE (array_agg(value ORDER BY f))[1] END AS text
  FROM values GROUP BY d, e, is_object)
SELECT d, ('[' || string_agg(text, ',' ORDER BY e) || ']')::jsonb AS doc
FROM texts GROUP BY d;
SELECT count(*) AS documents,
       count(*) FILTER (WHERE json_array_sort(doc, 'k', 'v') <> '') AS answered
FROM generated;
SELECT count(*) AS differences
FROM differences(ARRAY(SELECT doc FROM generated));

DROP TABLE cases, generated;
DROP FUNCTION differences(jsonb[]);
