&&&& COLOR_PEN ^^^^ rest

BEGMF x y ENDMF; rest
  "B/H@/H5'T'T#
  B?0"4/H/H6/H/H##D 
                  
