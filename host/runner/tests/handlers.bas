REM Event handlers: script functions called by name, and by pointer from an array.
GLOBAL hits
DIM handler(3)
handler(0) = GET PTR TO FUNCTION("on_start")
handler(1) = GET PTR TO FUNCTION("ON_HIT")
handler(2) = GET PTR TO FUNCTION("on_Stop")
handler(3) = GET PTR TO FUNCTION("no_such_handler")
FOR i = 0 TO 3
  PRINT "handler "; i; ": valid "; FUNCTION PTR IS VALID(handler(i));
  n = find_number(handler(i))
  IF n > 0 THEN PRINT ", function "; n; " named "; GET FUNCTION NAME$(n) ELSE PRINT ", no function"
NEXT i

PRINT "-- by pointer"
FOR i = 0 TO 2
  CALL FUNCTION PTR handler(i), 10 * i, "from the array"
NEXT i
PRINT "-- by name"
SPLIT STRING "start hit hit bogus stop", " "
ALLOW NULL FUNCTION PTR 1
FOR i = 1 TO SPLIT COUNT()
  event$ = SPLIT WORD$(i)
  CALL FUNCTION NAME "on_" + event$, i, event$
  IF RETURNED INTEGER() = 0 THEN PRINT "  (no handler for "; event$; ")"
NEXT i
PRINT "hits: "; hits
PRINT "-- a pointer of a value"
total = CALL FUNCTION PTR(GET PTR TO FUNCTION("sum3"), 1, 2, 3) + CALL FUNCTION NAME("sum3", 10, 20, 30)
PRINT "sum3 twice: "; total

FUNCTION on_start(at, from$)
  PRINT "  start at "; at; " ("; from$; ")"
ENDFUNCTION 1

FUNCTION on_hit(at, from$)
  hits = hits + 1
  PRINT "  hit "; hits; " at "; at
ENDFUNCTION 1

FUNCTION on_stop(at, from$)
  PRINT "  stop at "; at; " after "; hits; " hits"
ENDFUNCTION 1

FUNCTION sum3(a, b, c)
ENDFUNCTION a + b + c

REM The number of a function from its pointer; 0 when it has none.
FUNCTION find_number(p)
  FOR n = 1 TO GET FUNCTION COUNT()
    IF GET PTR TO FUNCTION(n) = p THEN EXITFUNCTION n
  NEXT n
ENDFUNCTION 0
