-- ARGUMENTS of zelvora_add_udf() in the extensions (tests/engines/
-- CMakeLists.txt): the SQL names, the DEFAULTs of trailing arguments, the
-- json and jsonb forms of a string of family json; and an int32_t argument
-- that a script of the author's declares integer or smallint.
SET TimeZone = 'Pacific/Kiritimati';
SET DateStyle = 'ISO, YMD';
\pset null '(null)'

SELECT p.oid::regprocedure AS function, pg_get_function_arguments(p.oid),
       prosrc
FROM pg_proc p
WHERE proname IN ('repeat_text', 'add_days', 'date_of')
ORDER BY 1::text;

-- A default fills what the call leaves out; names may be given.
SELECT repeat_text('ab', 2) AS upper_false, add_days('2024-02-28') AS n_1,
       repeat_text(times => 3, s => 'x', upper => true) AS named;
-- A timestamp's default is its instant in UTC, whatever the session's zone.
SELECT date_of() AS "1970-01-02";

-- json is its text as written; jsonb is jsonb's own text (its keys sorted,
-- its blanks its own).
SELECT repeat_text('{"b":1,  "a":2}'::json, 1) AS json,
       repeat_text('{"b":1,  "a":2}'::jsonb, 1) AS jsonb,
       repeat_text('"é"'::jsonb, 2, true) AS jsonb_string,
       repeat_text(NULL::jsonb, 2) AS jsonb_null;

-- The errors name an argument by its SQL name.
SELECT repeat_text('x', 2147483648);
SELECT add_days('infinity');

-- An int32_t is read as its declaration types it.
CREATE FUNCTION repeat_int4(text, integer, boolean) RETURNS text
  AS '$libdir/numbers', 'zelvora_pg_repeat_text'
  LANGUAGE C IMMUTABLE STRICT;
CREATE FUNCTION repeat_int2(text, smallint, boolean) RETURNS text
  AS '$libdir/numbers', 'zelvora_pg_repeat_text'
  LANGUAGE C IMMUTABLE STRICT;
SELECT repeat_int4('ab', 2, false) AS int4, repeat_int2('ab', 3::smallint, true) AS int2,
       repeat_int4('ab', -2147483648, false) AS least,
       repeat_int4('ab', n, false) AS column_value
FROM (VALUES (1)) AS t(n);
DROP FUNCTION repeat_int4, repeat_int2;
