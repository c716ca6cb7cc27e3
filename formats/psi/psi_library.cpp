// VX2_psi: the PostScript and PDF import plug-in. The interpreter lives in interp/.
