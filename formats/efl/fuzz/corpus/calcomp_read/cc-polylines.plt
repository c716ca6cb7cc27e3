  $!"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*
  "B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*
  "B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*
  "B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*
  "B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*
  "B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*
  "B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*
  "B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*"B!D#]!D*
  "B!D#]!D*$"#D 
                  
