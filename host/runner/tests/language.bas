REM The language, case by case; each PRINT shows one case.
REMSTART
  Nothing in here runs: PRINT "not shown"
REMEND

REM ---- Precedence: ^ binds tightest (to the right), then unary minus, * / MOD, + -,
REM ---- comparisons, NOT, AND, OR
PRINT "precedence: "; 2 + 3 * 4; " "; (2 + 3) * 4; " "; 2 ^ 3 ^ 2; " "; -2 ^ 2; " "; 10 - 4 - 3; " "; 7 MOD 4 * 2
PRINT "integers:   "; 7 / 2; " "; -7 / 2; " "; -7 MOD 3; " "; 2147483647 + 1; " "; 2 ^ -1; " "; 3 * -2
PRINT "floats:     "; 7.0 / 2; " "; 1 / 4.0; " "; 2.5 * 2; " "; 10 MOD 3.5; " "; 2.0 ^ 0.5
PRINT "compare:    "; 1 < 2; 2 < 1; 2 <= 2; 3 >= 4; 5 <> 5; 5 = 5; " "; 1 + 1 = 2
PRINT "logic:      "; NOT 0; NOT 7; " "; 1 AND 0 OR 1; " "; 1 OR 0 AND 0; " "; NOT 1 = 2; " "; 3 AND 4
REM ---- Strings: joined with +, compared byte by byte
a$ = "Hello"
b$ = a$ + ", " + "World" + "!"
PRINT "join:       "; b$; " ("; LEN(b$); ")"
PRINT "compare:    "; "abc" < "abd"; "b" > "abc"; "" < "a"; "Ab" = "ab"; "x" + "y" = "xy"
PRINT "built-ins:  "; LEFT$(b$, 5); "|"; RIGHT$(b$, 6); "|"; UPPER$(a$); "|"; LOWER$(a$); "|"; LEFT$(a$, 0); "|"; RIGHT$(a$, 99)
PRINT "            "; STR$(42) + STR$(-1.5); " "; VAL("12.5") * 2; " "; VAL("  -3x"); " "; VAL("x"); " "; CHR$(65); CHR$(97 + 1); " "; ASC("A"); ASC("")
PRINT "            "; INT(3.9); " "; INT(-3.9); " "; ABS(-7); " "; ABS(-2.5); " "; LEN("")
REM ---- Nested calls, to any depth, inside arguments
SPLIT STRING "alpha beta gamma", " "
PRINT "nested:     "; SPLIT WORD$(SPLIT COUNT()); " "; FAST UPPER$(SPLIT WORD$(SPLIT COUNT() - 1)); " "; LEN(FAST LOWER$(FAST UPPER$(SPLIT WORD$(1))))
PRINT "            "; MID$(SPLIT WORD$(1) + SPLIT WORD$(2), INSTR("..a", "a"), FAST LEN(SPLIT WORD$(3)))
REM ---- Loops: FOR with STEP, WHILE, REPEAT, DO, each left early with EXIT
PRINT "for:        ";
FOR i = 1 TO 10 STEP 3 : PRINT i; " "; : NEXT i
FOR i = 3 TO 1 STEP -1 : PRINT i; : NEXT
FOR i = 1 TO 0 : PRINT "never" : NEXT i
PRINT " after: "; i
PRINT "for exit:   ";
FOR i = 1 TO 100
  IF i * i > 20 THEN EXIT
  PRINT i;
NEXT i
PRINT " at "; i
f# = 0
FOR x# = 0.5 TO 2 STEP 0.5 : f# = f# + x# : NEXT x#
PRINT "float for:  "; f#
n = 0
WHILE n < 100
  n = n + 7
  IF n > 30 THEN EXIT
ENDWHILE
PRINT "while:      "; n
REPEAT
  n = n - 10
  IF n < 0 THEN EXIT
UNTIL n = 5
PRINT "repeat:     "; n
DO
  n = n + 1
  IF n MOD 4 = 0 THEN EXIT
LOOP
PRINT "do:         "; n
PRINT "nested:     ";
FOR i = 1 TO 3
  FOR j = 1 TO 3
    IF j > i THEN EXIT
    PRINT i * 10 + j; " ";
  NEXT j
NEXT i
PRINT
REM ---- IF blocks and one-line IF with ELSE
FOR i = 1 TO 4
  IF i = 1
    PRINT "if:         one";
  ELSEIF i = 2
    PRINT " two";
  ELSEIF i = 3 THEN
    PRINT " three";
  ELSE
    PRINT " other"
  ENDIF
NEXT i
IF 1 THEN PRINT "one-line:   then" ELSE PRINT "else"
IF 0 THEN PRINT "then" ELSE PRINT "one-line:   else" : PRINT "            the rest of the line belongs to ELSE"
IF 0 THEN PRINT "skipped" : PRINT "skipped too"
REM ---- GOSUB, labels, RETURN, GOTO
GOSUB greet
GOSUB greet
GOTO skip
PRINT "never"
skip:
PRINT "goto:       done"
REM ---- Arrays of one to three dimensions, indexes 0 to n
DIM squares(5)
FOR i = 0 TO 5 : squares(i) = i * i : NEXT i
PRINT "array:      "; squares(0); " "; squares(5)
DIM grid$(2, 3)
grid$(2, 3) = "corner"
grid$(0, 0) = "origin"
PRINT "            "; grid$(0, 0); " "; grid$(2, 3); " ["; grid$(1, 1); "]"
DIM cube#(1, 1, 1)
cube#(1, 1, 1) = 0.25
PRINT "            "; cube#(1, 1, 1) * 4
DIM squares(7)
PRINT "re-DIM:     "; squares(5); " "; squares(7)
REM ---- Number conversions: as the compiler converts
n = 2.75
PRINT "to integer: "; n; " "; -2.75 + 0; " "; INT(-0.5)
f# = 7
PRINT "to float:   "; f# / 2; " "; 1 / 3; " "; 1.0 / 3
PRINT "wide:       "; 4000000000; " "; -2147483648; " "; 5000000000 * 2; " "; 1.0e300
PRINT "narrowed:   "; MID$("abcdef", 2.9, 2); " "; PADLEFT$("7", "0", 3.2)
REM ---- Functions: parameters by suffix, the result type from ENDFUNCTION
PRINT "function:   "; twice(21); " "; greeting("Ada"); " "; half(5); " "; fib(15)
PRINT "recursion:  "; fact(12)
counter = 100
bump()
bump()
PRINT "global:     "; total; " (local counter still "; counter; ")"
END
PRINT "never after END"

greet:
  PRINT "gosub:      hello"
RETURN

FUNCTION twice(n)
ENDFUNCTION n * 2

FUNCTION greeting(name$)
  r$ = "Hi " + name$
ENDFUNCTION r$

FUNCTION half(x#)
ENDFUNCTION x# / 2

FUNCTION fib(n)
  IF n < 2 THEN EXITFUNCTION n
ENDFUNCTION fib(n - 1) + fib(n - 2)

FUNCTION fact(n)
  IF n <= 1 THEN EXITFUNCTION 1
ENDFUNCTION n * fact(n - 1)

GLOBAL total
FUNCTION bump()
  counter = counter + 1
  total = total + counter
ENDFUNCTION
