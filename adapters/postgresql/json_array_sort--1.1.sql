-- json_array_sort 1.1: the UDF json_array_sort as SQL functions of text, json
-- and jsonb documents. The result is the values under value_field, ordered by
-- the text under sort_field (bytes; the first element wins for equal keys),
-- cut to n (negative: all) and joined with ','. A bigint n outside the 32-bit
-- range is an error naming json_array_sort.

\echo Use "CREATE EXTENSION json_array_sort" to load this file. \quit

CREATE FUNCTION json_array_sort(json_array text, sort_field text,
                                value_field text, n bigint DEFAULT -1,
                                descending boolean DEFAULT false)
RETURNS text
AS 'MODULE_PATHNAME', 'json_array_sort_text_int8'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- json keeps the document's text as it was written.
CREATE FUNCTION json_array_sort(json_array json, sort_field text,
                                value_field text, n bigint DEFAULT -1,
                                descending boolean DEFAULT false)
RETURNS text
AS 'MODULE_PATHNAME', 'json_array_sort_text_int8'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- jsonb is read through its own text form, in which duplicate keys are
-- already collapsed to the last and the fields of each object reordered.
CREATE FUNCTION json_array_sort(json_array jsonb, sort_field text,
                                value_field text, n bigint DEFAULT -1,
                                descending boolean DEFAULT false)
RETURNS text
AS 'MODULE_PATHNAME', 'json_array_sort_jsonb_int8'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- Version 1.0's integer forms, under the name that updating to 1.1 gives
-- them (json_array_sort--1.0--1.1.sql), so that the views, indexes and
-- generated columns built on them in 1.0 restore here.
CREATE FUNCTION json_array_sort_int4(json_array text, sort_field text,
                                     value_field text, n integer DEFAULT -1,
                                     descending boolean DEFAULT false)
RETURNS text
AS 'MODULE_PATHNAME', 'json_array_sort_text'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE FUNCTION json_array_sort_int4(json_array json, sort_field text,
                                     value_field text, n integer DEFAULT -1,
                                     descending boolean DEFAULT false)
RETURNS text
AS 'MODULE_PATHNAME', 'json_array_sort_text'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE FUNCTION json_array_sort_int4(json_array jsonb, sort_field text,
                                     value_field text, n integer DEFAULT -1,
                                     descending boolean DEFAULT false)
RETURNS text
AS 'MODULE_PATHNAME', 'json_array_sort_jsonb'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
