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
