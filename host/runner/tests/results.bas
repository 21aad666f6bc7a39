REM Script functions returning each result type, read through the RETURNED commands
REM and as the value of CALL FUNCTION PTR.
CALL FUNCTION PTR GET PTR TO FUNCTION("int_result"), -7
PRINT "integer:        "; RETURNED INTEGER(); " (as dword "; RETURNED DWORD(); ")"
CALL FUNCTION NAME "dword_result"
PRINT "dword:          "; RETURNED DWORD(); " (as integer "; RETURNED INTEGER(); ")"
PRINT "byte, word:     "; RETURNED BYTE(); " "; RETURNED WORD(); " (the whole register)"
CALL FUNCTION NAME "float_result", 1.5
PRINT "float:          "; RETURNED FLOAT(); " (its bits "; RETURNED INTEGER(); ")"
CALL FUNCTION NAME "double_integer_result", 3
PRINT "double integer: "; RETURNED DOUBLE INTEGER()
CALL FUNCTION NAME "double_float_result"
PRINT "double float:   "; RETURNED DOUBLE FLOAT()
CALL FUNCTION NAME "string_result", "abc", 3
PRINT "string:         "; RETURNED STRING$()
CALL FUNCTION NAME "boolean_result", 5
PRINT "boolean:        "; RETURNED BOOLEAN()
CALL FUNCTION NAME "no_result"
PRINT "no result:      "; RETURNED INTEGER()
REM The value of the call, taken as the type it is given to.
n = CALL FUNCTION PTR(GET PTR TO FUNCTION("int_result"), 20)
f# = CALL FUNCTION NAME("float_result", 0.25)
s$ = CALL FUNCTION NAME("string_result", "xy", 2)
PRINT "values:         "; n; " "; f#; " "; s$; " "; CALL FUNCTION NAME("int_result", 1) + 100
REM A double float and a double integer argument take two words each.
CALL FUNCTION NAME "double_float_result"
CALL FUNCTION NAME "halves", RETURNED DOUBLE FLOAT(), 5000000000
PRINT "two-word args:  "; RETURNED INTEGER()

FUNCTION int_result(n)
ENDFUNCTION n * 3

FUNCTION dword_result()
ENDFUNCTION 4000000000

FUNCTION float_result(x#)
ENDFUNCTION x# * 2.5

FUNCTION double_integer_result(n)
ENDFUNCTION 5000000000 * n

FUNCTION double_float_result()
ENDFUNCTION VAL("0.1") * 3

FUNCTION string_result(s$, times)
  r$ = ""
  FOR i = 1 TO times : r$ = r$ + s$ : NEXT i
ENDFUNCTION r$ + "!"

FUNCTION boolean_result(n)
ENDFUNCTION n > 3

FUNCTION no_result()
  PRINT "no_result runs"
ENDFUNCTION

REM Called with a double float (two words) and a double integer (two words): four words.
FUNCTION halves(a, b, c, d)
ENDFUNCTION (a <> 0) + (b <> 0) + (c <> 0) + (d <> 0)
