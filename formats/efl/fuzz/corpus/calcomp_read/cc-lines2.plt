  "B/H@/H5'T'T#
  B?0"4/H/H6/H/H##D 
                  
