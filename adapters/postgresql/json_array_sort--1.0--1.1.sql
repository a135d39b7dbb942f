-- json_array_sort 1.0 to 1.1: n becomes bigint, for clients and expressions
-- whose counts are bigint (count(*), psycopg's large integers); a bigint n
-- outside the 32-bit range is an error naming json_array_sort.
--
-- The integer forms of 1.0 are kept, renamed json_array_sort_int4, for the
-- views, indexes and generated columns built on them, which name them by
-- oid. Left beside the bigint forms under one name, they would make every
-- call with a smallint or an untyped n (NULL, '5', a parameter of no
-- declared type) ambiguous, as PostgreSQL prefers neither form for it.

\echo Use "ALTER EXTENSION json_array_sort UPDATE TO '1.1'" to load this file. \quit

ALTER FUNCTION json_array_sort(text, text, text, integer, boolean)
  RENAME TO json_array_sort_int4;
ALTER FUNCTION json_array_sort(json, text, text, integer, boolean)
  RENAME TO json_array_sort_int4;
ALTER FUNCTION json_array_sort(jsonb, text, text, integer, boolean)
  RENAME TO json_array_sort_int4;

CREATE FUNCTION json_array_sort(json_array text, sort_field text,
                                value_field text, n bigint DEFAULT -1,
                                descending boolean DEFAULT false)
RETURNS text
AS 'MODULE_PATHNAME', 'json_array_sort_text_int8'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE FUNCTION json_array_sort(json_array json, sort_field text,
                                value_field text, n bigint DEFAULT -1,
                                descending boolean DEFAULT false)
RETURNS text
AS 'MODULE_PATHNAME', 'json_array_sort_text_int8'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE FUNCTION json_array_sort(json_array jsonb, sort_field text,
                                value_field text, n bigint DEFAULT -1,
                                descending boolean DEFAULT false)
RETURNS text
AS 'MODULE_PATHNAME', 'json_array_sort_jsonb_int8'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
