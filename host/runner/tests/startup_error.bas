PRINT "not reached"
