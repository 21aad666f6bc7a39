REM The memory banks plug-in with its dependency, the memblock module, whose commands come along.
MAKE MEMBLOCK 1, 8
WRITE MEMBLOCK BYTE 1, 0, 42
MAP MEMBLOCK TO BANK 1, 1
PRINT "through the bank: "; BANK BYTE(1, 0); ", size "; GET BANK SIZE(1); ", memblock "; GET BANK MEMBLOCK(1)
WRITE BANK BYTE 1, 7, 9
PRINT "in the memblock: "; MEMBLOCK BYTE(1, 7)
DELETE BANK 1
MAP MEMBLOCK TO BANK 2, 1
PRINT "not reached"
