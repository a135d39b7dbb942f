-- Each SQL type of the binding as an argument and as a result, from the
-- example UDFs' C++ types, and NULLs. Time values are read and shown in UTC.
SET TimeZone = 'UTC';
SET DateStyle = 'ISO, YMD';
SET extra_float_digits = 0;
\pset null '(null)'

-- The functions as the extensions create them: an int32_t argument is a
-- bigint; every function is IMMUTABLE, STRICT and PARALLEL SAFE and calls
-- its zelvora_pg_ symbol.
\df public.*
SELECT proname, provolatile, proisstrict, proparallel, prosrc
FROM pg_proc WHERE pronamespace = 'public'::regnamespace ORDER BY proname;

-- text and bigint (int32_t) and boolean in, text out
SELECT repeat_text('ab', 3, false) AS repeated,
       repeat_text('ab', 2, true) AS upper,
       repeat_text('é', 2, true) AS utf8,
       repeat_text('ab', 0, true) AS none,
       repeat_text('ab', -2147483648, false) AS least,
       length(repeat_text('a', 100000, false)) AS long;
-- an integer and count(*), a bigint, as an int32_t
SELECT repeat_text('x', n, false) AS from_integer FROM (VALUES (3)) AS t(n);
SELECT repeat_text('x', count(*), false) AS from_count
FROM generate_series(1, 4);

-- bigint (int64_t) in and out
SELECT clamp(9223372036854775807, -1, 5) AS high,
       clamp(-9223372036854775808, -9223372036854775808, 0) AS int64_min,
       clamp(3, 1, 5) AS inside;
-- bigint in, integer (int32_t) out; bigint in, boolean out
SELECT digit_count(-9223372036854775808) AS int64_min_digits,
       digit_count(0) AS zero_digits,
       is_even(4) AS four_even, is_even(-3) AS minus_three_even;
-- double precision in and out
SELECT scale(1.5, 2) AS double, scale(-0.25, -2147483648) AS least,
       scale('Infinity', 2) AS infinity, scale('NaN', 1) AS nan,
       scale(1e308, 10) AS overflows;

-- date in, integer out; date and bigint in, date out
SELECT days_between('2024-01-01', '2024-03-01') AS leap_year,
       days_between('0001-01-01', '9999-12-31') AS widest,
       days_between('2000-01-01', '1999-12-31') AS back;
SELECT add_days('2024-02-28', 1) AS leap_day, add_days('9999-12-30', 1) AS last,
       add_days('0001-01-02', -1) AS first, add_days('1970-01-01', -1) AS before;
-- timestamptz in, date out; date in, timestamptz out
SELECT date_of('1970-01-01 00:00:00+00') AS first,
       date_of('2024-06-30 23:59:59.999999+00') AS day_end,
       date_of('2024-06-30 23:30-02') AS next_day_in_utc,
       date_of('9999-12-31 23:59:59.999999+00') AS last;
SELECT at_noon('1970-01-01') AS first, at_noon('2024-02-29') AS leap_day,
       at_noon('9999-12-31') AS last;
SELECT edge_timestamp(0) AS first, edge_timestamp(1) AS micro,
       edge_timestamp(253402300799999999) AS last;

-- A NULL in any argument gives NULL, and the function is not called (a
-- call of add_days on no date would be an error).
SELECT "trim"(NULL) AS "trim",
       repeat_text(NULL, 1, true) AS arg1, repeat_text('a', NULL, true) AS arg2,
       repeat_text('a', 1, NULL) AS arg3, clamp(1, 2, NULL) AS clamp,
       scale(NULL, 1) AS scale, is_even(NULL) AS is_even,
       digit_count(NULL) AS digit_count, days_between('2024-01-01', NULL) AS days,
       date_of(NULL) AS date_of, add_days(NULL, 1) AS add_days,
       at_noon(NULL) AS at_noon, edge_text(NULL) AS edge_text;
-- also when the function is declared to take NULLs
ALTER FUNCTION add_days(date, bigint) CALLED ON NULL INPUT;
SELECT add_days(NULL, 1) AS called_on_null, add_days('2024-01-01', NULL);
ALTER FUNCTION add_days(date, bigint) STRICT;
-- and only for the rows that hold one
SELECT n, add_days('2024-01-01', n) FROM (VALUES (1), (NULL), (-1)) AS t(n);
