REM Statements, variables and values through the frame probe
' a comment
` another comment

greeting$ = "Hello"
print greeting$; ", "; TEXT LENGTH(greeting$); " letters"
copy$ = greeting$
greeting$ = "changed"
PRINT copy$; " "; greeting$
rem A string result replacing its own variable's string, which is also the argument.
copy$ = ECHO STRING$(copy$)
copy$ = echo   string$( copy$ )
PRINT "["; copy$; "]"
empty$ = FAIL STRING$()
PRINT "["; empty$; "]["; never$; "]"; never; " "; never#
PRINT TEXT LENGTH(""); " "; TEXT LENGTH("a;b, c")
f# = 2.5
n = f#
g# = -7
PRINT f#; " "; n; " "; g#; " "; 0.1; " "; -0.5; " "; 1.5e20; " "; 3.
PRINT GUARDED DOUBLE(0); " "; 4000000000; " "; -2147483648
PRINT
PRINT "no newline, ";
PRINT "then one"
PRINT FIND FREE PROBE(); " "; FIND FREE PROBE(5, 3)
MAKE PROBE 1
make	probe 2
PRINT FIND FREE PROBE(); " "; FIND FREE PROBE(1, 3); " "; FIND FREE PROBE(1, 2); " "; PROBE RESERVED(2)
DELETE PROBE 1
PRINT FIND FREE PROBE()
