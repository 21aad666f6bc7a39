REM The pack at work on the stand-in host: each section uses one plug-in.

REM ---- Strings (BrenvikUtil_16) ----
PRINT "== Strings"
line$ = "Ada Lovelace, 'London, England', 1815 ,mathematician"
PRINT "CSV line:    "; line$
SPLIT CSV STRING line$, ",", "'"
PRINT "fields:      "; SPLIT COUNT()
PRINT "  1: ["; SPLIT WORD$(1); "]"
PRINT "  2: ["; SPLIT WORD$(2); "]"
PRINT "  3: ["; SPLIT WORD$(3); "]"
PRINT "  4: ["; SPLIT WORD$(4); "]"
place$ = SPLIT WORD$(2)
PRINT "as CSV:      "; DELIMIT CSV$(place$)
path$ = "C:/games/albion/save/slot1.sav"
SPLIT STRING path$, "/"
PRINT "path parts:  "; SPLIT COUNT(); ", file "; SPLIT WORD$(5); " at "; SPLIT WORD POS(5)
PRINT "replaced:    "; REPLACE ALL$("the cat and the hat", "the", "a")
PRINT "padded:      ["; PADLEFT$("42", "0", 6); "] ["; PADRIGHT$("ok", 6); "]"
PRINT "trimmed:     ["; TRIM$("   spaced out   "); "] ["; TRIM$("--==title==--", "-="); "]"
PRINT "found:       "; INSTR("hello world", "o"); " "; LAST INSTR("hello world", "o"); " "; STRING COUNT("banana", "an")
PRINT "cut:         "; MID$("hello world", 7, 5); " / "; FAST LEFT$("hello", 4); " / "; FAST RIGHT$("hello", 3)
PRINT "inserted:    "; INSERT$("abc", 6, "X"); " / "; REPLACE$("hello", 2, 3, "EY")
PRINT "case:        "; FAST UPPER$("Mixed Case"); " / "; FAST LOWER$("Mixed Case")
quoted$ = QUOTE$("text")
PRINT "quoted:      "; quoted$; " -> "; UNQUOTE$(quoted$)
PRINT "compare:     "; COMPARE("apple", "banana"); " "; COMPARE("b", "a"); " "; COMPARE("same", "same")
guid$ = GENERATE GUID$()
PRINT "GUID:        "; guid$; " ("; FAST LEN(guid$); " characters)"
PRINT "random:      "; GENERATE STRING$(12); " / "; GENERATE STRING$("01", 16)
PRINT "environment: "; EXPAND ENVIRONMENT$("windows folder is %WINDIR%")

REM ---- Function pointers (BrenvikUtil_20), in the stand-in's compiled program ----
PRINT
PRINT "== Function pointers"
count = GET FUNCTION COUNT()
PRINT "functions:   "; count
PRINT "  1: "; GET FUNCTION NAME$(1); "  2: "; GET FUNCTION NAME$(2); "  3: "; GET FUNCTION NAME$(3); "  4: "; GET FUNCTION NAME$(4)
CALL FUNCTION NAME "add", 20, 22
PRINT "add(20, 22): "; RETURNED INTEGER()
triple = GET PTR TO FUNCTION("TRIPLE")
PRINT "triple(14):  "; CALL FUNCTION PTR(triple, 14); " (valid pointer: "; FUNCTION PTR IS VALID(triple); ")"
CALL FUNCTION NAME "Half"
PRINT "half():      "; RETURNED DOUBLE FLOAT()

REM ---- Datafiles and directories (BrenvikUtil_22) ----
PRINT
PRINT "== Datafiles"
file$ = EXPAND ENVIRONMENT$("%TEMP%\brenvik-demo.dat")
OPEN DATAFILE TO WRITE 1, file$
WRITE DATAFILE STRING 1, "high scores"
WRITE DATAFILE INTEGER 1, 4200
WRITE DATAFILE DOUBLE FLOAT 1, 0.5
DATAFILE STRING TYPE 1, 6
WRITE DATAFILE STRING 1, "length-prefixed"
PRINT "written:     "; DATAFILE SIZE(1); " bytes, mode "; DATAFILE MODE(1)
CLOSE DATAFILE 1
OPEN DATAFILE TO READ 1, file$
PRINT "read back:   "; DATAFILE STRING$(1); ", "; DATAFILE INTEGER(1); ", "; DATAFILE DOUBLE FLOAT(1)
DATAFILE STRING TYPE 1, 6
PRINT "             "; DATAFILE STRING$(1); " (end of file: "; DATAFILE END(1); ")"
PRINT "next free:   "; FIND FREE DATAFILE()
CLOSE DATAFILE 1
PRINT "opened:      "; OPEN DATAFILE TO READ(2, "no such file.dat"); " (a missing file is no error)"
temp$ = EXPAND ENVIRONMENT$("%TEMP%")
PUSH DIR temp$
PRINT "pushed:      "; EXPAND PATH$("."); " (stack "; DIR STACK SIZE(); ")"
POP DIR
PRINT "popped:      stack "; DIR STACK SIZE()
stamp$ = TIMESTAMP$()
PRINT "timestamp:   "; FAST LEN(stamp$); " digits"

REM ==== The runner's own BASIC: loops, arrays, functions, handlers by name and pointer ====
PRINT
PRINT "== BASIC"
REM Words of a sentence, counted by their length in an array.
SPLIT STRING "the quick brown fox jumps over the lazy dog", " "
DIM lengths(9)
FOR i = 1 TO SPLIT COUNT()
  n = LEN(SPLIT WORD$(i))
  lengths(n) = lengths(n) + 1
NEXT i
PRINT "word lengths:";
FOR n = 1 TO 9
  IF lengths(n) > 0 THEN PRINT " "; lengths(n); " of "; n;
NEXT n
PRINT
REM The fields of CSV records, and a total.
DIM stock$(2)
stock$(0) = "apples, 12, 0.5"
stock$(1) = "'pears, green', 7, 0.75"
stock$(2) = "plums, 30, 0.2"
total# = 0
FOR i = 0 TO 2
  SPLIT CSV STRING stock$(i), ",", "'"
  value# = VAL(SPLIT WORD$(2)) * VAL(SPLIT WORD$(3))
  PRINT "  "; PADRIGHT$(SPLIT WORD$(1), 13); PADLEFT$(SPLIT WORD$(2), 3); " at "; SPLIT WORD$(3); " = "; value#
  total# = total# + value#
NEXT i
PRINT "stock value:  "; total#
REM A datafile written, then read back until its end.
squares$ = EXPAND ENVIRONMENT$("%TEMP%\brenvik-demo-squares.dat")
OPEN DATAFILE TO WRITE 1, squares$
FOR i = 1 TO 6 : WRITE DATAFILE INTEGER 1, i * i : NEXT i
CLOSE DATAFILE 1
OPEN DATAFILE TO READ 1, squares$
count = 0 : sum = 0
DO
  v = DATAFILE INTEGER(1)
  IF DATAFILE END(1) THEN EXIT
  count = count + 1 : sum = sum + v
LOOP
CLOSE DATAFILE 1
PRINT "read back:    "; count; " squares, sum "; sum
REM Script functions: called by name, and by pointer from an array of pointers.
shout$ = CALL FUNCTION NAME("shout", "hello")
PRINT "by name:      "; shout$
DIM operation(3)
operation(0) = GET PTR TO FUNCTION("plus") : operation(1) = GET PTR TO FUNCTION("minus")
operation(2) = GET PTR TO FUNCTION("times") : operation(3) = GET PTR TO FUNCTION("divide")
PRINT "by pointer:  ";
FOR i = 0 TO 3 : PRINT " "; CALL FUNCTION PTR(operation(i), 84, 2); : NEXT i
PRINT
start = TIMER()
PRINT "fib(20):      "; fib(20); " in "; TIMER() - start; " ms (a time value)"

FUNCTION shout(text$)
ENDFUNCTION FAST UPPER$(text$) + "!"

FUNCTION plus(a, b)
ENDFUNCTION a + b
FUNCTION minus(a, b)
ENDFUNCTION a - b
FUNCTION times(a, b)
ENDFUNCTION a * b
FUNCTION divide(a, b)
ENDFUNCTION a / b

FUNCTION fib(n)
  IF n < 2 THEN EXITFUNCTION n
ENDFUNCTION fib(n - 1) + fib(n - 2)
