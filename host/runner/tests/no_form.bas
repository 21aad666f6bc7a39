PRINT "every line is checked before any runs"
PRINT FIND FREE PROBE(1)
