  $!.6'         .6' /_ P    .C  ' * 4 H  .C  %        .C  & > > >  4/H/H.L " B/H@/HA/HC/HD .L   BNX.L #_B/H@/HA/HC/HD .L   #D 
                  
