-- Every table of the schema refuses, on insert and update, the values its column types refuse
-- (numbers, lengths, dates), with Oracle's errors.

SELECT ORA_SCHEMA_COLUMN_CHECKS('KORVA_VEN');
